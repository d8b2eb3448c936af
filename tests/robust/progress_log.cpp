#include "progress_log.h"

namespace quorvel_test {
namespace {

constexpr std::size_t kReservedReports = 1 << 16;

struct Log {
  std::vector<Report> reports;
  std::int64_t cancelAt = -1;
};

thread_local Log t_log;

}  // namespace

void StartReports(std::int64_t cancelAtReport) {
  t_log.reports.clear();
  t_log.reports.reserve(kReservedReports);
  t_log.cancelAt = cancelAtReport;
}

std::uint8_t RecordProgress(std::int32_t step, std::int32_t total) {
  const std::int64_t index = static_cast<std::int64_t>(t_log.reports.size());
  if (t_log.reports.size() < kReservedReports) {
    t_log.reports.push_back(Report{step, total});
  }
  return index == t_log.cancelAt ? 1 : 0;
}

const std::vector<Report>& RecordedReports() { return t_log.reports; }

std::vector<Report> FirstReports(const std::vector<Report>& reports,
                                 std::int64_t count) {
  return std::vector<Report>(reports.begin(), reports.begin() + count);
}

}  // namespace quorvel_test
