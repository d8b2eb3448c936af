// The scalar kernels of the merge, one pixel at a time: the level for CPUs
// without vector instructions, and the tail of the vector kernels. The loop of kernels.h
// over "registers" of one pair of plain floats.
#include "merge/kernels.h"
#include "merge/merge.h"

namespace quorvel {

namespace {

// One pixel's (weightSum, weightedSum) of one channel, or the pair looked up
// for its code.
struct Pair {
  float weight;
  float weighted;
};

struct PixelGroup_Scalar {
  using Type = Pair;
  using Codes = const uint8_t*;  // the pixel's three codes in the image
  using Mask = bool;
  static constexpr int64_t kPixels = 1;
  static constexpr int kHalves = 1;
  static constexpr std::size_t kSlotBytes = 0;

  static Type Zero() { return Pair{0.0f, 0.0f}; }
  static Type Scale(float factor) { return Pair{1.0f, factor}; }
  static Type Add(Type a, Type b) { return Pair{a.weight + b.weight, a.weighted + b.weighted}; }
  static Type Mul(Type a, Type b) { return Pair{a.weight * b.weight, a.weighted * b.weighted}; }
  static Type Keep(Type a, Mask pass) { return pass ? a : Zero(); }
  static Codes ReadCodes(const uint8_t* source) { return source; }
  static Type Pairs(const double* pairs, Codes codes, int channel, int) {
    const float* pair = reinterpret_cast<const float*>(pairs + codes[channel]);
    return Pair{pair[0], pair[1]};
  }
  static void FillSlot(uint8_t*, const uint8_t*) {}
  void PassMasks(const uint8_t* low, const uint8_t* high, bool both, const uint8_t* brighter,
                 Mask* pass) const {
    bool between = true;
    for (int c = 0; c < kChannels; ++c) {
      between = between && low[c] <= high[c];
      if (both) between = between && high[c] <= brighter[c];
    }
    pass[0] = between;
  }
  static void StoreRecords(const Type (&sums)[kChannels][kHalves], const float* fallback,
                           float* out) {
    for (int c = 0; c < kChannels; ++c) {
      const float weightSum = sums[c][0].weight;
      out[c] = (weightSum != 0.0f && weightSum == weightSum) ? sums[c][0].weighted / weightSum
                                                             : fallback[c];
    }
  }
};

}  // namespace

MergeKernels MergeKernels_Scalar() {
  return MergeKernels{MergePixelsBody<PixelGroup_Scalar>};
}

}  // namespace quorvel
