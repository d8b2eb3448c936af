// A library call in a fault build, under a planned fault and cancel.
#ifndef QUORVEL_TESTS_ROBUST_PLANNED_CALL_H
#define QUORVEL_TESTS_ROBUST_PLANNED_CALL_H

#include <cstdint>

#include "support/progress_recorder.h"
#include "support/fault_controller.h"

namespace quorvel_test {

// A ProgressCallback that records the report (support/progress_recorder.h) and notes it
// (fault_controller.h).
std::uint8_t QUORVEL_CALL RecordNotedProgress(std::int32_t step, std::int32_t total);

// Runs `call` with hit `failAt` of `site` failing (none when failAt is 0;
// with `persistent`, every later hit too), the read that reaches byte
// `shortReadAt` stopping short there (none when -1), and the report with
// index `cancelAtReport` answering stop (-1: none), counting what is called
// behind the seam over the call alone.
template <typename Call>
void RunPlannedCall(std::int64_t cancelAtReport, FaultSite site, std::int64_t failAt,
                    bool persistent, std::int64_t shortReadAt, Call call) {
  ResetFaults();
  if (failAt > 0) PlanFault(site, failAt, persistent);
  if (shortReadAt >= 0) PlanShortRead(shortReadAt);
  StartReports(cancelAtReport);
  CountWrappedCalls(true);
  call();
  CountWrappedCalls(false);
}

template <typename Call>
void RunPlannedCall(std::int64_t cancelAtReport, FaultSite site,
                    std::int64_t failAt, bool persistent, Call call) {
  RunPlannedCall(cancelAtReport, site, failAt, persistent, -1, call);
}

}  // namespace quorvel_test

#endif
