// Running the built quorvel-hdr and looking at what it left behind.
#ifndef QUORVEL_TESTS_TOOL_TOOL_RUNNER_H
#define QUORVEL_TESTS_TOOL_TOOL_RUNNER_H

#include <set>
#include <string>
#include <vector>

#include "imaging/image_types.h"

namespace quorvel_test {

struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs quorvel-hdr with args in folder (its working directory); stdout and
// stderr are captured through files in that folder, which are then removed.
// environment, when given, is a list of NAME=value settings for the run.
ToolRun RunTool(const std::string& folder, const std::vector<std::string>& args,
                const std::vector<std::string>& environment = {});

// The same with the size of any file the run writes limited to blocks of
// 512 bytes (the shell's ulimit -f), as a full disk would stop it.
ToolRun RunToolWithFileSizeLimit(const std::string& folder, const std::vector<std::string>& args,
                                 int blocks);

// The same, sent SIGINT (a Ctrl-C) after seconds.
ToolRun RunToolInterrupted(const std::string& folder, const std::vector<std::string>& args,
                           double seconds);

// Every file below folder, as paths relative to it.
std::set<std::string> FilesBelow(const std::string& folder);

// A picture of random codes, the same for the same seed.
quorvel_hdr::RgbImage RandomPicture(int width, int height, unsigned seed);
quorvel_hdr::RgbImage UniformPicture(int width, int height, int code);
// A smooth picture with an edge, such as a JPEG keeps well.
quorvel_hdr::RgbImage GradientPicture(int width, int height);

}  // namespace quorvel_test

#endif
