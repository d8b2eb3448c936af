// Built instead of bench_opencv.cpp when OpenCV is not installed: the
// benchmarks then show the project's own figures only.
#include "bench_opencv.h"

namespace quorvel_bench {

void RegisterOpenCvBenchmark(const Workload&) {}
void UseOneOpenCvThread() {}

}  // namespace quorvel_bench
