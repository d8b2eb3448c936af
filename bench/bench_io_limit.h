#ifndef QUORVEL_BENCH_BENCH_IO_LIMIT_H
#define QUORVEL_BENCH_BENCH_IO_LIMIT_H

#include "workloads.h"

namespace quorvel_bench {

// "<merge workload>/io_limit": the least any merge must do, reading every
// input byte from memory and writing a radiance file of the same size
// through the page cache, with no arithmetic in between.
void RegisterIoLimitBenchmark(const Workload& workload);

}  // namespace quorvel_bench

#endif
