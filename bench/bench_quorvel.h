#ifndef QUORVEL_BENCH_BENCH_QUORVEL_H
#define QUORVEL_BENCH_BENCH_QUORVEL_H

#include "workloads.h"

namespace quorvel_bench {

// "<workload>/quorvel": the export that does the workload, with a progress
// callback that never cancels; "<workload>/quorvel_no_callback": the same
// without a callback.
void RegisterQuorvelBenchmark(const Workload& workload);

}  // namespace quorvel_bench

#endif
