#ifndef QUORVEL_BENCH_BENCH_OPENCV_H
#define QUORVEL_BENCH_BENCH_OPENCV_H

#include "workloads.h"

namespace quorvel_bench {

// "<workload>/opencv": the same work done by OpenCV on one thread, for the
// side-by-side figures, and "<workload>/opencv_default_threads" at OpenCV's
// default thread count. Registers nothing when built without OpenCV.
void RegisterOpenCvBenchmark(const Workload& workload);

// Puts OpenCV on one thread; does nothing without OpenCV.
void UseOneOpenCvThread();

}  // namespace quorvel_bench

#endif
