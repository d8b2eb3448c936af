// A progress callback that records every report and can ask to stop.
//
// The state is per thread, so concurrent calls on different threads each
// keep their own log.
#ifndef QUORVEL_TESTS_ROBUST_PROGRESS_LOG_H
#define QUORVEL_TESTS_ROBUST_PROGRESS_LOG_H

#include <cstdint>
#include <vector>

namespace quorvel_test {

struct Report {
  std::int32_t step;
  std::int32_t total;
  bool operator==(const Report& other) const {
    return step == other.step && total == other.total;
  }
};

// Starts a fresh log. The report with index `cancelAtReport` (0-based)
// answers "stop"; -1 never stops. Room is reserved up front, so recording a
// report never allocates.
void StartReports(std::int64_t cancelAtReport = -1);

// Matches ProgressCallback.
std::uint8_t RecordProgress(std::int32_t step, std::int32_t total);

const std::vector<Report>& RecordedReports();

// The first `count` of `reports`.
std::vector<Report> FirstReports(const std::vector<Report>& reports,
                                 std::int64_t count);

}  // namespace quorvel_test

#endif
