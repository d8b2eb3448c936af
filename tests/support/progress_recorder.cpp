/*
 * Keeps progress reports in a thread_local recorder: StartReports resets it, RecordProgress fills
 * it and answers from its stop settings, and a test reads it back on the same thread.
 */
#include "support/progress_recorder.h"

namespace quorvel_test {
namespace {

constexpr std::size_t kReservedReports = 1 << 16;

thread_local ProgressRecorder t_recorder;

}  // namespace

ProgressRecorder& StartReports(std::int64_t stopAtReport) {
  t_recorder.reports.clear();
  t_recorder.reports.reserve(kReservedReports);
  t_recorder.stopAtReport = stopAtReport;
  t_recorder.stopAtStep = -1;
  t_recorder.stopAnswer = 1;
  t_recorder.onReport = nullptr;
  return t_recorder;
}

ProgressRecorder& Recorder() { return t_recorder; }

std::uint8_t QUORVEL_CALL RecordProgress(std::int32_t step, std::int32_t total) {
  ProgressRecorder& recorder = t_recorder;
  const std::int64_t index = static_cast<std::int64_t>(recorder.reports.size());
  // Past 65536 reports nothing more is stored, since growing would allocate; onReport and the stop
  // at a step still work.
  if (recorder.reports.size() < kReservedReports) {
    recorder.reports.push_back(Report{step, total});
  }
  if (recorder.onReport) recorder.onReport(step);
  const bool stop = index == recorder.stopAtReport ||
                    (recorder.stopAtStep >= 0 && step == recorder.stopAtStep);
  return stop ? recorder.stopAnswer : 0;
}

const std::vector<Report>& RecordedReports() { return t_recorder.reports; }

std::vector<Report> FirstReports(const std::vector<Report>& reports,
                                 std::int64_t count) {
  // `count` must lie between 0 and the number of reports.
  return std::vector<Report>(reports.begin(), reports.begin() + count);
}

std::vector<Report> SteppedReports(std::int32_t start, std::int32_t stride,
                                   std::int32_t last, std::int32_t total) {
  std::vector<Report> reports;
  // `stride` must be positive, or the loop would not advance. Start 2, stride 3 and last 9 give
  // steps 2, 5 and 8.
  for (std::int32_t step = start; step <= last; step += stride) {
    reports.push_back({step, total});
  }
  return reports;
}

}  // namespace quorvel_test
