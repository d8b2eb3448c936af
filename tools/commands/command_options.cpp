#include "commands/command_options.h"

#include <cstdlib>

#include "pictures/picture_codecs.h"
#include "support/tool_error.h"

namespace quorvel_hdr {

std::vector<ExposureTime> TimesGiven(const std::string& command, const std::string& timesText,
                                     std::size_t fileCount) {
  if (timesText.empty()) return {};
  std::vector<ExposureTime> times = ParseExposureTimes(timesText);
  if (times.size() != fileCount) {
    FailUsage(command + ": " + std::to_string(times.size()) + " exposure times for " +
              std::to_string(fileCount) + " images; give one per image");
  }
  return times;
}

int ParseJpegQuality(const std::string& command, const std::string& text) {
  char* end = nullptr;
  const long quality = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || quality < kLeastJpegQuality || quality > kMostJpegQuality) {
    FailUsage(command + ": --jpeg-quality takes a whole number from " +
              std::to_string(kLeastJpegQuality) + " to " + std::to_string(kMostJpegQuality) +
              ", not '" + text + "'");
  }
  return static_cast<int>(quality);
}

}  // namespace quorvel_hdr
