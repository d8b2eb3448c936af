#include "support/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "support/exposure_time.h"
#include "support/messages.h"
#include "support/progress_bar.h"
#include "support/tool_error.h"

namespace quorvel_hdr {
namespace {

}  // namespace

std::string TakeValue(const std::vector<std::string>& args, std::size_t& index) {
  if (index + 1 >= args.size()) FailUsage(args[index] + " needs a value");
  ++index;
  return args[index];
}

bool TakeCommonOption(const std::vector<std::string>& args, std::size_t& index,
                      CommonOptions& options) {
  const std::string& arg = args[index];
  if (arg == "--force" || arg == "-f") {
    options.force = true;
  } else if (arg == "--verbose" || arg == "-v") {
    options.verbose = true;
  } else if (arg == "--quiet" || arg == "-q") {
    options.quiet = true;
  } else if (arg == "--lenient") {
    options.lenient = true;
  } else if (arg == "--lib-dir") {
    options.libraryDir = TakeValue(args, index);
  } else if (arg == "--interrupt-after") {
    InterruptAfterReports(ParsePositiveInt(TakeValue(args, index), arg));
  } else {
    return false;
  }
  return true;
}

void ApplyCommonOptions(const CommonOptions& options) {
  if (options.quiet && options.verbose) {
    FailUsage("--quiet and --verbose contradict each other; give one");
  }
  SetQuiet(options.quiet);
}

int ParsePositiveInt(const std::string& text, const std::string& what) {
  double value = 0.0;
  if (!ReadFiniteNumber(text, value) || value < 1 || value != std::floor(value) ||
      value > std::numeric_limits<int>::max()) {
    FailUsage(what + " must be a positive whole number, not '" + text + "'");
  }
  return static_cast<int>(value);
}

float ParseFloat(const std::string& text, const std::string& what) {
  double value = 0.0;
  if (!ReadFiniteNumber(text, value) || std::fabs(value) > 1e30) {
    FailUsage(what + " must be a number, not '" + text + "'");
  }
  return static_cast<float>(value);
}

void ParseSize(const std::string& text, const std::string& what, int& width,
               int& height) {
  const std::size_t cross = text.find_first_of("xX");
  if (cross == std::string::npos) {
    FailUsage(what + " must look like WIDTHxHEIGHT, not '" + text + "'");
  }
  width = ParsePositiveInt(text.substr(0, cross), what + " width");
  height = ParsePositiveInt(text.substr(cross + 1), what + " height");
}

}  // namespace quorvel_hdr
