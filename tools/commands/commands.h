// The subcommands of quorvel-hdr; each takes the arguments after its name
// and returns the process exit code, or throws a ToolError.
#ifndef QUORVEL_TOOLS_COMMANDS_COMMANDS_H
#define QUORVEL_TOOLS_COMMANDS_COMMANDS_H

#include <string>
#include <vector>

namespace quorvel_hdr {

int RunDemoCommand(const std::vector<std::string>& args);
int RunMergeCommand(const std::vector<std::string>& args);
int RunResizeCommand(const std::vector<std::string>& args);

}  // namespace quorvel_hdr

#endif
