// The workloads the benchmarks measure: a fixed table, each with a quick
// variant (every side about a fifth) for small machines and CI.
#ifndef QUORVEL_BENCH_WORKLOADS_H
#define QUORVEL_BENCH_WORKLOADS_H

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel_bench {

enum class WorkloadKind { kRescaleBytes, kRescaleRadianceFile, kMerge };

struct Workload {
  std::string
      name;  // e.g. "W1_8bit_6000x4000_to_1500x1000"; quick ones start "quick/"
  WorkloadKind kind;
  int32_t sourceWidth;   // merge: width of every exposure
  int32_t sourceHeight;  // merge: height of every exposure
  int32_t targetWidth;   // rescales only
  int32_t targetHeight;  // rescales only
  int32_t imageCount;    // merges only
  bool quick;
};

// Full workloads first (W1 .. W9), then their quick variants in the same
// order.
std::vector<Workload> AllWorkloads();

// Pixels that the Mpix/s counter counts: the larger image of a rescale (the
// source of a reduction, the result of an enlargement), and one exposure's
// pixel count (the radiance image's) for a merge.
double CountedPixels(const Workload& workload);

// Bytes of a rescale's two-pass intermediate image: sourceHeight rows of
// targetWidth pixels, one byte per sample for 8-bit pictures and one float
// for radiance files. The yardstick for a rescale's working memory; -1 for a
// merge, which has none.
double IntermediateBytes(const Workload& workload);

}  // namespace quorvel_bench

#endif
