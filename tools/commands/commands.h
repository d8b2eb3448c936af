// The subcommands of quorvel-hdr. Each file of this room defines one, with
// the help that `quorvel-hdr help NAME` and `NAME --help` print (and the
// manual page is made from); main.cpp lists them and dispatches.
#ifndef QUORVEL_TOOLS_COMMANDS_COMMANDS_H
#define QUORVEL_TOOLS_COMMANDS_COMMANDS_H

#include <string>
#include <vector>

namespace quorvel_hdr {

struct Command {
  const char* name;
  // One line of the overview, after the name.
  const char* summary;
  // The command's own help, "Usage: ..." first; the options every command
  // takes follow it when printed.
  const char* usage;
  // Takes the arguments after the name; returns the exit code or throws a
  // ToolError.
  int (*run)(const std::vector<std::string>& args);
};

extern const Command kBatchCommand;
extern const Command kCalibrateCommand;
extern const Command kDemoCommand;
extern const Command kFuseCommand;
extern const Command kMergeCommand;
extern const Command kResizeCommand;
extern const Command kTonemapCommand;

}  // namespace quorvel_hdr

#endif
