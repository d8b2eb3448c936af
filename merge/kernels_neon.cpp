// Four pixels at a time with NEON (Advanced SIMD), which every 64-bit Arm
// CPU has: the SSE2 kernel's scheme. Each register holds the (weightSum,
// weightedSum) pairs of two pixels of one channel, looked up side by side
// from the tables: one multiply by (1, factor) and one add update both sums
// of a pixel at once (w * 1 is w exactly, NaN and signed zeros included).
// An image with neighbours to test compares its 12 bytes with theirs as
// unsigned bytes, and a pixel that fails keeps its sums as they were: the
// updated sums are kept only in the lanes of the pixels that pass. The
// pixels left over at the end go through the scalar kernel.
//
// Every multiply and add is its own rounding (never vfmaq_f32; the build's
// -ffp-contract=off keeps the compiler from fusing them), and the fallback
// is chosen by comparisons that treat NaN as the plain form does.
#include "common/simd.h"
#include "merge/merge.h"

#if defined(QUORVEL_ARM64)
#include <arm_neon.h>

#include <cstring>

#include "common/host_contract.h"

namespace quorvel {

namespace {

// The pairs of pixels a and b of one channel, each pair read as one 8-byte
// element; `codes` points at that channel's byte of pixel 0.
QUORVEL_FORCE_INLINE float32x4_t LoadPairs_Neon(const double* pairs, const uint8_t* codes,
                                                int a, int b) {
  return vcombine_f32(vreinterpret_f32_f64(vld1_f64(pairs + codes[3 * a])),
                      vreinterpret_f32_f64(vld1_f64(pairs + codes[3 * b])));
}

// The 12 bytes of four packed pixels, nothing beyond.
QUORVEL_FORCE_INLINE uint8x16_t LoadPackedPixels_Neon(const uint8_t* source) {
  uint32_t last;
  std::memcpy(&last, source + 8, 4);
  return vcombine_u8(vld1_u8(source), vreinterpret_u8_u32(vdup_n_u32(last)));
}

// For the pass masks of pixels a, b: byte k of each lane's pixel (lanes 0,
// 1 for a, 2, 3 for b) in every byte of the lane, for k = 0, 1, 2.
struct PassGather {
  uint8x16_t byte[3];
};

PassGather PassGatherFor(int a, int b) {
  PassGather gather;
  for (int k = 0; k < 3; ++k) {
    uint8_t index[16];
    for (int i = 0; i < 16; ++i) index[i] = static_cast<uint8_t>(3 * (i < 8 ? a : b) + k);
    gather.byte[k] = vld1q_u8(index);
  }
  return gather;
}

// All ones in each 32-bit lane whose pixel's three bytes all passed: the
// AND of the three bytes, gathered into every byte of the lane.
QUORVEL_FORCE_INLINE uint32x4_t PassMask_Neon(uint8x16_t between, const PassGather& gather) {
  return vreinterpretq_u32_u8(vandq_u8(vandq_u8(vqtbl1q_u8(between, gather.byte[0]),
                                                vqtbl1q_u8(between, gather.byte[1])),
                                       vqtbl1q_u8(between, gather.byte[2])));
}

// The values of one channel of four pixels from their pairs registers
// (pixels 0, 1 and 2, 3), stored to records with a stride of three floats.
QUORVEL_FORCE_INLINE void StoreChannel_Neon(float32x4_t sums01, float32x4_t sums23,
                                            float fallback, float* out) {
  const float32x4_t weightSum = vuzp1q_f32(sums01, sums23);
  const float32x4_t weightedSum = vuzp2q_f32(sums01, sums23);
  // Neither zero nor NaN: not equal to zero (true for NaN) and equal to
  // itself (false for NaN).
  const uint32x4_t usable = vandq_u32(vmvnq_u32(vceqq_f32(weightSum, vdupq_n_f32(0.0f))),
                                      vceqq_f32(weightSum, weightSum));
  const float32x4_t values =
      vbslq_f32(usable, vdivq_f32(weightedSum, weightSum), vdupq_n_f32(fallback));
  out[0] = vgetq_lane_f32(values, 0);
  out[3] = vgetq_lane_f32(values, 1);
  out[6] = vgetq_lane_f32(values, 2);
  out[9] = vgetq_lane_f32(values, 3);
}

}  // namespace

static void MergePixels_Neon(const MergeInputs& inputs, const MergeTables& tables,
                             int64_t first, int64_t count, float* records) {
  const double* pairs0 = reinterpret_cast<const double*>(tables.weightPairs);
  const double* pairs1 = pairs0 + kCodes;
  const double* pairs2 = pairs0 + 2 * kCodes;
  const PassGather gather01 = PassGatherFor(0, 1);
  const PassGather gather23 = PassGatherFor(2, 3);

  const int64_t vectorCount = count - count % 4;
  for (int64_t i = 0; i < vectorCount; i += 4) {
    const int64_t offset = (first + i) * kBytesPerPackedPixel;
    const float32x4_t zero = vdupq_n_f32(0.0f);
    float32x4_t sumsA0 = zero, sumsA1 = zero, sumsA2 = zero;  // pixels 0 1
    float32x4_t sumsB0 = zero, sumsB1 = zero, sumsB2 = zero;  // pixels 2 3
    for (int32_t m = 0; m < inputs.imageCount; ++m) {
      const uint8_t* own = inputs.images[m] + offset;
      const float32x2_t oneAndFactor = vset_lane_f32(tables.factor[m], vdup_n_f32(1.0f), 1);
      const float32x4_t scale = vcombine_f32(oneAndFactor, oneAndFactor);
      const float32x4_t a0 = vmulq_f32(LoadPairs_Neon(pairs0, own, 0, 1), scale);
      const float32x4_t b0 = vmulq_f32(LoadPairs_Neon(pairs0, own, 2, 3), scale);
      const float32x4_t a1 = vmulq_f32(LoadPairs_Neon(pairs1, own + 1, 0, 1), scale);
      const float32x4_t b1 = vmulq_f32(LoadPairs_Neon(pairs1, own + 1, 2, 3), scale);
      const float32x4_t a2 = vmulq_f32(LoadPairs_Neon(pairs2, own + 2, 0, 1), scale);
      const float32x4_t b2 = vmulq_f32(LoadPairs_Neon(pairs2, own + 2, 2, 3), scale);
      const uint8_t tests = tables.needsTest[m];
      if (tests == 0) {
        sumsA0 = vaddq_f32(sumsA0, a0);
        sumsB0 = vaddq_f32(sumsB0, b0);
        sumsA1 = vaddq_f32(sumsA1, a1);
        sumsB1 = vaddq_f32(sumsB1, b1);
        sumsA2 = vaddq_f32(sumsA2, a2);
        sumsB2 = vaddq_f32(sumsB2, b2);
        continue;
      }
      const uint8x16_t packed = LoadPackedPixels_Neon(own);
      uint8x16_t between = vdupq_n_u8(0xFF);
      if (tests & kTestDarker) {
        between = vcleq_u8(
            LoadPackedPixels_Neon(inputs.images[inputs.lowerNeighbour[m]] + offset), packed);
      }
      if (tests & kTestBrighter) {
        between = vandq_u8(
            between,
            vcleq_u8(packed,
                     LoadPackedPixels_Neon(inputs.images[inputs.upperNeighbour[m]] + offset)));
      }
      const uint32x4_t passA = PassMask_Neon(between, gather01);
      const uint32x4_t passB = PassMask_Neon(between, gather23);
      sumsA0 = vbslq_f32(passA, vaddq_f32(sumsA0, a0), sumsA0);
      sumsB0 = vbslq_f32(passB, vaddq_f32(sumsB0, b0), sumsB0);
      sumsA1 = vbslq_f32(passA, vaddq_f32(sumsA1, a1), sumsA1);
      sumsB1 = vbslq_f32(passB, vaddq_f32(sumsB1, b1), sumsB1);
      sumsA2 = vbslq_f32(passA, vaddq_f32(sumsA2, a2), sumsA2);
      sumsB2 = vbslq_f32(passB, vaddq_f32(sumsB2, b2), sumsB2);
    }
    float* out = records + 3 * i;
    StoreChannel_Neon(sumsA0, sumsB0, tables.fallback[0], out);
    StoreChannel_Neon(sumsA1, sumsB1, tables.fallback[1], out + 1);
    StoreChannel_Neon(sumsA2, sumsB2, tables.fallback[2], out + 2);
  }
  MergeKernels_Scalar().mergePixels(inputs, tables, first + vectorCount,
                                    count - vectorCount, records + 3 * vectorCount);
}

MergeKernels MergeKernels_Neon() { return MergeKernels{MergePixels_Neon}; }

}  // namespace quorvel

#else

namespace quorvel {
MergeKernels MergeKernels_Neon() { return MergeKernels_Scalar(); }
}  // namespace quorvel

#endif
