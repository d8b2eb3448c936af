// Small helpers for reading the command line of each subcommand.
#ifndef QUORVEL_TOOLS_SUPPORT_COMMAND_LINE_H
#define QUORVEL_TOOLS_SUPPORT_COMMAND_LINE_H

#include <string>
#include <vector>

namespace quorvel_hdr {

// Options every subcommand accepts (commands/main.cpp documents them).
struct CommonOptions {
  std::string libraryDir;
  bool force = false;
  // Print where the time went (decode, library calls, tone map, encode).
  bool verbose = false;
  // Notes and progress silenced; warnings and errors still shown.
  bool quiet = false;
  // Read a damaged PNG or JPEG input (cut short, checksums wrong) as far as
  // it goes, with a warning, instead of refusing it.
  bool lenient = false;
};

// The value after the option at args[index]; index moves onto it.
std::string TakeValue(const std::vector<std::string>& args, std::size_t& index);

// Consumes args[index] (and its value) when it is a common option.
bool TakeCommonOption(const std::vector<std::string>& args, std::size_t& index,
                      CommonOptions& options);

// Once a command has read its arguments: refuses options that contradict
// each other and puts --quiet into effect.
void ApplyCommonOptions(const CommonOptions& options);

int ParsePositiveInt(const std::string& text, const std::string& what);
float ParseFloat(const std::string& text, const std::string& what);
// "WxH", both positive.
void ParseSize(const std::string& text, const std::string& what, int& width,
               int& height);

}  // namespace quorvel_hdr

#endif
