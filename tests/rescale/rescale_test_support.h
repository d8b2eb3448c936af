// Shared pieces of the resize tests: a recording progress callback, the
// implementations under test, and radiance files on disk.
#ifndef QUORVEL_TESTS_RESCALE_TEST_SUPPORT_H
#define QUORVEL_TESTS_RESCALE_TEST_SUPPORT_H

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "quorvel/quorvel_common.h"

namespace rescale_test {

using ByteResize = void (*)(float, const uint8_t*, uint8_t*, int32_t, int32_t,
                            int32_t, int32_t, ProgressCallback);
using RadianceResize = void (*)(float, const char*, float*, int32_t, int32_t,
                                int32_t, int32_t, ProgressCallback);

struct Report {
  int32_t step;
  int32_t total;
  bool operator==(const Report& other) const {
    return step == other.step && total == other.total;
  }
};

// The callback records every report; it asks to stop at `stopAtStep` (when
// not negative) and runs `onReport` first, so a test can look at the target
// as it stands at each report. Only one recording at a time.
struct ProgressRecording {
  ProgressRecording();
  ~ProgressRecording();
  std::vector<Report> reports;
  int32_t stopAtStep = -1;
  uint8_t stopAnswer = 1;  // what is returned to stop
  std::function<void(int32_t step)> onReport;
  static ProgressCallback Callback();
};

// Reports start, start + stride, ... up to and including last, all with
// `total`.
std::vector<Report> SteppedReports(int32_t start, int32_t stride, int32_t last,
                                   int32_t total);

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed);

// Writes width x height x 3 floats, little-endian, as a radiance file.
void WriteRadianceFile(const std::string& path, const std::vector<float>& values);

}  // namespace rescale_test

#endif
