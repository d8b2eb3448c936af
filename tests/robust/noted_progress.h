// A progress callback for the fault builds: records each report in the log
// and tells the fault controller about it.
#ifndef QUORVEL_TESTS_ROBUST_NOTED_PROGRESS_H
#define QUORVEL_TESTS_ROBUST_NOTED_PROGRESS_H

#include <cstdint>

namespace quorvel_test {

// A ProgressCallback that records the report (progress_log.h) and notes it
// (fault_controller.h).
std::uint8_t RecordNotedProgress(std::int32_t step, std::int32_t total);

}  // namespace quorvel_test

#endif
