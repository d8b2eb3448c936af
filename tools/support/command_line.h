// Small helpers for reading the command line of each subcommand.
#ifndef QUORVEL_TOOLS_SUPPORT_COMMAND_LINE_H
#define QUORVEL_TOOLS_SUPPORT_COMMAND_LINE_H

#include <string>
#include <vector>

namespace quorvel_hdr {

// Options every subcommand accepts.
struct CommonOptions {
  std::string libraryDir;
  bool force = false;
  // Print where the time went (decode, library calls, tone map, encode).
  bool verbose = false;
};

// The value after the option at args[index]; index moves onto it.
std::string TakeValue(const std::vector<std::string>& args, std::size_t& index);

// Consumes args[index] (and its value) when it is a common option.
bool TakeCommonOption(const std::vector<std::string>& args, std::size_t& index,
                      CommonOptions& options);

int ParsePositiveInt(const std::string& text, const std::string& what);
float ParseFloat(const std::string& text, const std::string& what);
// "WxH", both positive.
void ParseSize(const std::string& text, const std::string& what, int& width,
               int& height);
// Seconds: "2", "0.5" or a fraction such as "1/250".
double ParseExposureTime(const std::string& text);
// A comma-separated list of exposure times.
std::vector<double> ParseExposureTimes(const std::string& text);

}  // namespace quorvel_hdr

#endif
