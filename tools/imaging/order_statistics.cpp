#include "imaging/order_statistics.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "support/worker_threads.h"

namespace quorvel_hdr {
namespace {

constexpr int kBucketBits = 16;
constexpr std::size_t kBuckets = std::size_t{1} << kBucketBits;

// Non-negative doubles, +infinity included, are ordered as their bit
// patterns; so are the patterns' top bits, bucket by bucket.
std::uint32_t BucketOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return static_cast<std::uint32_t>(bits >> (64 - kBucketBits));
}

// A NaN's pattern lies above +infinity's; a negative value's has its sign
// bit set. Both would be misplaced by the bucket order.
bool Orderable(std::uint32_t bucket) { return bucket <= BucketOf(HUGE_VAL); }

double NthByCopy(const double* values, std::size_t count, std::size_t index) {
  std::vector<double> copy(values, values + count);
  std::nth_element(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(index), copy.end());
  return copy[index];
}

}  // namespace

double NthSmallest(const double* values, std::size_t valueCount, std::size_t index) {
  const std::int64_t count = static_cast<std::int64_t>(valueCount);
  // A few blocks per thread: the counts are exact whatever the split.
  const std::int64_t blockSize =
      std::max<std::int64_t>(kPixelsPerBlock, count / (4 * WorkerCount()) + 1);
  const std::int64_t blocks = (count + blockSize - 1) / blockSize;
  std::vector<std::uint32_t> counts(static_cast<std::size_t>(blocks) * kBuckets, 0);
  std::atomic<bool> orderable{true};
  ParallelFor(count, blockSize, [&](std::int64_t begin, std::int64_t end) {
    std::uint32_t* blockCounts = &counts[static_cast<std::size_t>(begin / blockSize) * kBuckets];
    for (std::int64_t i = begin; i < end; ++i) {
      const std::uint32_t bucket = BucketOf(values[i]);
      if (!Orderable(bucket)) {
        orderable = false;
        return;
      }
      ++blockCounts[bucket];
    }
  });
  if (!orderable) return NthByCopy(values, valueCount, index);

  // The bucket that holds the answer, and how many values lie below it.
  std::size_t below = 0, bucket = 0;
  for (;; ++bucket) {
    std::size_t inBucket = 0;
    for (std::int64_t b = 0; b < blocks; ++b) {
      inBucket += counts[static_cast<std::size_t>(b) * kBuckets + bucket];
    }
    if (below + inBucket > index) break;
    below += inBucket;
  }
  // Each block gathers its own share of the bucket; their order does not
  // matter to the selection.
  std::vector<std::vector<double>> shares(static_cast<std::size_t>(blocks));
  ParallelFor(count, blockSize, [&](std::int64_t begin, std::int64_t end) {
    std::vector<double>& share = shares[static_cast<std::size_t>(begin / blockSize)];
    for (std::int64_t i = begin; i < end; ++i) {
      if (BucketOf(values[i]) == bucket) share.push_back(values[i]);
    }
  });
  std::vector<double> candidates;
  for (const std::vector<double>& share : shares) {
    candidates.insert(candidates.end(), share.begin(), share.end());
  }
  const std::size_t within = index - below;
  std::nth_element(candidates.begin(),
                   candidates.begin() + static_cast<std::ptrdiff_t>(within), candidates.end());
  return candidates[within];
}

}  // namespace quorvel_hdr
