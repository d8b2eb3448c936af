#include "support/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "support/progress_bar.h"
#include "support/tool_error.h"

namespace quorvel_hdr {
namespace {

// The whole of text must be a finite number.
bool ReadNumber(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && errno != ERANGE &&
         std::isfinite(value);
}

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
  } else if (arg == "--lib-dir") {
    options.libraryDir = TakeValue(args, index);
  } else if (arg == "--interrupt-after") {
    InterruptAfterReports(ParsePositiveInt(TakeValue(args, index), arg));
  } else {
    return false;
  }
  return true;
}

int ParsePositiveInt(const std::string& text, const std::string& what) {
  double value = 0.0;
  if (!ReadNumber(text, value) || value < 1 || value != std::floor(value) ||
      value > std::numeric_limits<int>::max()) {
    FailUsage(what + " must be a positive whole number, not '" + text + "'");
  }
  return static_cast<int>(value);
}

float ParseFloat(const std::string& text, const std::string& what) {
  double value = 0.0;
  if (!ReadNumber(text, value) || std::fabs(value) > 1e30) {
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

double ParseExposureTime(const std::string& text) {
  const std::size_t slash = text.find('/');
  double numerator = 0.0, denominator = 1.0;
  const bool parsed =
      slash == std::string::npos
          ? ReadNumber(text, numerator)
          : ReadNumber(text.substr(0, slash), numerator) &&
                ReadNumber(text.substr(slash + 1), denominator);
  const double seconds = parsed && denominator > 0.0 ? numerator / denominator : 0.0;
  // The merge uses 1/seconds as a float: keep it a normal positive number.
  if (!(seconds >= 1e-30 && seconds <= 1e30)) {
    FailUsage("an exposure time must be a positive number of seconds such as "
              "2, 0.5 or 1/250, not '" + text + "'");
  }
  return seconds;
}

std::vector<double> ParseExposureTimes(const std::string& text) {
  std::vector<double> times;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    times.push_back(ParseExposureTime(text.substr(start, comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return times;
}

}  // namespace quorvel_hdr
