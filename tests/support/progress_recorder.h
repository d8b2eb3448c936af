// The progress callback of the tests: records every report and can ask to
// stop, at a report's index or at a step.
//
// The state is per thread, so concurrent calls on different threads each
// keep their own record. Room is reserved up front, so recording a report
// never allocates (the fault tests count every allocation of a call).
#ifndef QUORVEL_TESTS_SUPPORT_PROGRESS_RECORDER_H
#define QUORVEL_TESTS_SUPPORT_PROGRESS_RECORDER_H

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "quorvel/quorvel_common.h"

namespace quorvel_test {

struct Report {
  std::int32_t step;
  std::int32_t total;
  bool operator==(const Report& other) const {
    return step == other.step && total == other.total;
  }
};

inline std::ostream& operator<<(std::ostream& out, const Report& report) {
  return out << "(" << report.step << ", " << report.total << ")";
}

// What the recorder of this thread holds and how it answers.
struct ProgressRecorder {
  std::vector<Report> reports;
  std::int64_t stopAtReport = -1;  // index of the report answered with stop
  std::int32_t stopAtStep = -1;    // step answered with stop
  std::uint8_t stopAnswer = 1;     // the byte that asks to stop
  // Runs before the answer, so a test can look at the output as it stands
  // at each report.
  std::function<void(std::int32_t step)> onReport;
};

// Starts a fresh record; the report with index `stopAtReport` (0-based)
// answers stop, -1 none. Returns the recorder for further settings.
ProgressRecorder& StartReports(std::int64_t stopAtReport = -1);

// This thread's recorder, as the last StartReports left it.
ProgressRecorder& Recorder();

// Matches ProgressCallback.
std::uint8_t QUORVEL_CALL RecordProgress(std::int32_t step, std::int32_t total);

const std::vector<Report>& RecordedReports();

// The first `count` of `reports`.
std::vector<Report> FirstReports(const std::vector<Report>& reports,
                                 std::int64_t count);

// Reports start, start + stride, ... up to and including last, all with
// `total`.
std::vector<Report> SteppedReports(std::int32_t start, std::int32_t stride,
                                   std::int32_t last, std::int32_t total);

}  // namespace quorvel_test

#endif
