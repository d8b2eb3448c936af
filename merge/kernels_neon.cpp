// The merge kernel four pixels at a time with NEON (Advanced SIMD), which
// every 64-bit Arm CPU has: the loop of kernels.h over two registers per
// channel, pixels 0, 1 and 2, 3, as the SSE2 kernel does. Each pair is read
// as one 8-byte element; the neighbour test compares an image's 12 bytes
// with its neighbour's as unsigned bytes.
//
// Every multiply and add is its own rounding (never vfmaq_f32; the build's
// -ffp-contract=off keeps the compiler from fusing them), and the fallback
// is chosen by comparisons that treat NaN as the plain form does.
#include "common/simd.h"
#include "merge/merge.h"

#if defined(QUORVEL_ARM64)
#include <arm_neon.h>

#include <cstring>

#include "merge/kernels.h"

namespace quorvel {

namespace {

// For the pass masks of pixels a, b: byte k of each lane's pixel (lanes 0,
// 1 for a, 2, 3 for b) in every byte of the lane, for k = 0, 1, 2.
struct PassGather_Neon {
  uint8x16_t byte[3];
};

PassGather_Neon PassGatherFor_Neon(int a, int b) {
  PassGather_Neon gather;
  for (int k = 0; k < 3; ++k) {
    uint8_t index[16];
    for (int i = 0; i < 16; ++i) index[i] = static_cast<uint8_t>(3 * (i < 8 ? a : b) + k);
    gather.byte[k] = vld1q_u8(index);
  }
  return gather;
}

struct PixelGroup_Neon : FourPixelGroup<PixelGroup_Neon> {
  using Type = float32x4_t;
  using Mask = uint32x4_t;

  const PassGather_Neon gather01 = PassGatherFor_Neon(0, 1);
  const PassGather_Neon gather23 = PassGatherFor_Neon(2, 3);

  static Type Zero() { return vdupq_n_f32(0.0f); }
  static Type Scale(float factor) {
    const float32x2_t oneAndFactor = vset_lane_f32(factor, vdup_n_f32(1.0f), 1);
    return vcombine_f32(oneAndFactor, oneAndFactor);
  }
  static Type Add(Type a, Type b) { return vaddq_f32(a, b); }
  static Type Mul(Type a, Type b) { return vmulq_f32(a, b); }
  static Type Keep(Type a, Mask pass) {
    return vreinterpretq_f32_u32(vandq_u32(vreinterpretq_u32_f32(a), pass));
  }

  // The pairs of pixels 2 * half and 2 * half + 1 of one channel.
  static QUORVEL_FORCE_INLINE Type Pairs(const double* pairs, Codes codes, int channel,
                                         int half) {
    const uint8_t* own = PairCodes(codes, channel, half);
    return vcombine_f32(vreinterpret_f32_f64(vld1_f64(pairs + own[0])),
                        vreinterpret_f32_f64(vld1_f64(pairs + own[3])));
  }

  // The 12 bytes of four packed pixels, nothing beyond.
  static QUORVEL_FORCE_INLINE uint8x16_t LoadPackedPixels(const uint8_t* source) {
    uint32_t last;
    std::memcpy(&last, source + 8, 4);
    return vcombine_u8(vld1_u8(source), vreinterpret_u8_u32(vdup_n_u32(last)));
  }

  // All ones in each 32-bit lane whose pixel's three bytes all passed: the
  // AND of the three bytes, gathered into every byte of the lane.
  static QUORVEL_FORCE_INLINE Mask PassMask(uint8x16_t between, const PassGather_Neon& gather) {
    return vreinterpretq_u32_u8(vandq_u8(
        vandq_u8(vqtbl1q_u8(between, gather.byte[0]), vqtbl1q_u8(between, gather.byte[1])),
        vqtbl1q_u8(between, gather.byte[2])));
  }

  QUORVEL_FORCE_INLINE void PassMasks(const uint8_t* low, const uint8_t* high,
                                      bool both, const uint8_t* brighter,
                                      Mask* pass) const {
    const uint8x16_t highBytes = LoadPackedPixels(high);
    uint8x16_t between = vcleq_u8(LoadPackedPixels(low), highBytes);
    if (both) {
      between = vandq_u8(between, vcleq_u8(highBytes, LoadPackedPixels(brighter)));
    }
    pass[0] = PassMask(between, gather01);
    pass[1] = PassMask(between, gather23);
  }

  // The values of one channel of four pixels from its two registers.
  static QUORVEL_FORCE_INLINE Type ChannelValues(Type sums01, Type sums23, float fallback) {
    const float32x4_t weightSum = vuzp1q_f32(sums01, sums23);
    const float32x4_t weightedSum = vuzp2q_f32(sums01, sums23);
    // Neither zero nor NaN: not equal to zero (true for NaN) and equal to
    // itself (false for NaN).
    const uint32x4_t usable = vandq_u32(vmvnq_u32(vceqq_f32(weightSum, vdupq_n_f32(0.0f))),
                                        vceqq_f32(weightSum, weightSum));
    return vbslq_f32(usable, vdivq_f32(weightedSum, weightSum), vdupq_n_f32(fallback));
  }

  static void StoreValues(float* values, Type v) { vst1q_f32(values, v); }
};

}  // namespace

MergeKernels MergeKernels_Neon() { return MergeKernels{MergePixelsBody<PixelGroup_Neon>}; }

}  // namespace quorvel

#else

namespace quorvel {
MergeKernels MergeKernels_Neon() { return MergeKernels_Scalar(); }
}  // namespace quorvel

#endif
