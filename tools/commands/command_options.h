// Option values that several subcommands read alike.
#ifndef QUORVEL_TOOLS_COMMANDS_COMMAND_OPTIONS_H
#define QUORVEL_TOOLS_COMMANDS_COMMAND_OPTIONS_H

#include <string>
#include <vector>

#include "support/exposure_time.h"

namespace quorvel_hdr {

// The exposure times given with --times (timesText) for fileCount files, one
// each; none when timesText is empty. A usage error names the command.
std::vector<ExposureTime> TimesGiven(const std::string& command, const std::string& timesText,
                                     std::size_t fileCount);

// --jpeg-quality's value, 1 to 100; a usage error of `command` otherwise.
int ParseJpegQuality(const std::string& command, const std::string& text);

}  // namespace quorvel_hdr

#endif
