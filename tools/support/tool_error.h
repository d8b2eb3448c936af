// How the sample host fails: one message for the user and an exit code.
#ifndef QUORVEL_TOOLS_SUPPORT_TOOL_ERROR_H
#define QUORVEL_TOOLS_SUPPORT_TOOL_ERROR_H

#include <stdexcept>
#include <string>

namespace quorvel_hdr {

// Exit codes: scripts tell a mistake on the command line from a failure of
// the work itself, and a user's Ctrl-C from both.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitCancelled = 130;

struct ToolError : std::runtime_error {
  ToolError(const std::string& message, int exitCode)
      : std::runtime_error(message), exitCode(exitCode) {}
  int exitCode;
};

[[noreturn]] inline void Fail(const std::string& message) {
  throw ToolError(message, kExitFailure);
}

[[noreturn]] inline void FailUsage(const std::string& message) {
  throw ToolError(message, kExitUsage);
}

[[noreturn]] inline void FailCancelled() {
  throw ToolError("cancelled", kExitCancelled);
}

}  // namespace quorvel_hdr

#endif
