#include "support/exposure_time.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "support/tool_error.h"

namespace quorvel_hdr {
namespace {

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::uint32_t GreatestCommonDivisor(std::uint32_t a, std::uint32_t b) {
  while (b != 0) {
    const std::uint32_t rest = a % b;
    a = b;
    b = rest;
  }
  return a;
}

}  // namespace

bool ReadFiniteNumber(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && errno != ERANGE && std::isfinite(value);
}

ExposureTime ParseExposureTime(const std::string& given) {
  const std::string text = Trimmed(given);
  const std::size_t slash = text.find('/');
  double numerator = 0.0, denominator = 1.0;
  const bool parsed =
      slash == std::string::npos
          ? ReadFiniteNumber(text, numerator)
          : ReadFiniteNumber(text.substr(0, slash), numerator) &&
                ReadFiniteNumber(text.substr(slash + 1), denominator);
  const double seconds = parsed && denominator > 0.0 ? numerator / denominator : 0.0;
  // The merge uses 1/seconds as a float: keep it a normal positive number.
  if (!(seconds >= 1e-30 && seconds <= 1e30)) {
    FailUsage("an exposure time must be a positive number of seconds such as "
              "2, 0.5 or 1/250, not '" + given + "'");
  }
  return {seconds, text};
}

std::vector<ExposureTime> ParseExposureTimes(const std::string& text) {
  std::vector<ExposureTime> times;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    times.push_back(ParseExposureTime(text.substr(start, comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return times;
}

ExposureTime ExposureTimeFromFraction(std::uint32_t numerator, std::uint32_t denominator) {
  const std::uint32_t common = GreatestCommonDivisor(numerator, denominator);
  const std::uint32_t top = numerator / common, bottom = denominator / common;
  ExposureTime time;
  time.seconds = static_cast<double>(numerator) / denominator;
  time.text = std::to_string(top);
  if (bottom != 1) time.text += "/" + std::to_string(bottom);
  return time;
}

std::string Describe(const ExposureTime& time) { return time.text + " s"; }

}  // namespace quorvel_hdr
