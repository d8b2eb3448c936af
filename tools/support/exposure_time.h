// An exposure time, kept as it was given (on the command line or as the
// camera's EXIF fraction) so that the tool shows "1/2048 s" and not
// "0.000488281 s".
#ifndef QUORVEL_TOOLS_SUPPORT_EXPOSURE_TIME_H
#define QUORVEL_TOOLS_SUPPORT_EXPOSURE_TIME_H

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel_hdr {

struct ExposureTime {
  double seconds = 0.0;
  // How it is shown, without the unit: "1/250", "0.5", "2".
  std::string text;
};

// Whether the whole of text is a finite number (strtod's syntax), and
// which; the parsing of every number the command lines take.
bool ReadFiniteNumber(const std::string& text, double& value);

// Seconds: "2", "0.5" or a fraction such as "1/250"; a usage error for
// anything else. The text is kept as written, blanks around it trimmed.
ExposureTime ParseExposureTime(const std::string& text);
// A comma-separated list of exposure times.
std::vector<ExposureTime> ParseExposureTimes(const std::string& text);

// A fraction of seconds, shown in lowest terms: a camera's 10/300 is
// "1/30", its 20/10 is "2". Both parts must be positive.
ExposureTime ExposureTimeFromFraction(std::uint32_t numerator, std::uint32_t denominator);

// "1/250 s".
std::string Describe(const ExposureTime& time);

}  // namespace quorvel_hdr

#endif
