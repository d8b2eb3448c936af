// The subcommands of quorvel-hdr; each takes the arguments after its name
// and returns the process exit code, or throws a ToolError.
#ifndef QUORVEL_TOOLS_COMMANDS_H
#define QUORVEL_TOOLS_COMMANDS_H

#include <string>
#include <vector>

namespace quorvel_hdr {

int RunDemoCommand(const std::vector<std::string>& args);
int RunMergeCommand(const std::vector<std::string>& args);
int RunResizeCommand(const std::vector<std::string>& args);

// A resize target: at most one of width and height may be 0 and is then
// derived from the source's aspect ratio.
void FitSize(int sourceWidth, int sourceHeight, int& width, int& height);

}  // namespace quorvel_hdr

#endif
