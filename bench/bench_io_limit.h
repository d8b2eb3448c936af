#ifndef QUORVEL_BENCH_BENCH_IO_LIMIT_H
#define QUORVEL_BENCH_BENCH_IO_LIMIT_H

#include "workloads.h"

namespace quorvel_bench {

// "<merge workload>/io_limit": the least any merge must do, reading every
// input byte from memory and writing a radiance file of the same size
// through the page cache, with no arithmetic in between.
// "<rescale workload>/io_limit" and "/io_limit_no_callback": the least any
// rescale must do with a progress callback and without one: read the source
// once (the buffer, or the file through a stream) and write every element
// of the result once, with a callback in the order its reports impose.
void RegisterIoLimitBenchmark(const Workload& workload);

}  // namespace quorvel_bench

#endif
