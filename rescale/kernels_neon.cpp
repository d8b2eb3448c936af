// The kernels four values at a time with NEON (Advanced SIMD), which every
// 64-bit Arm CPU has: the loops of kernels.h over one vector type that
// plays both roles, as the SSE2 set does.
//
// What differs from x86 and is kept here: vmulq_f32 and vaddq_f32 stay two
// roundings (never vfmaq_f32; the build's -ffp-contract=off keeps the
// compiler from fusing them); the store rules use compare and select, not
// vmaxq_f32/vminq_f32, which would turn NaN into NaN instead of +0.0 and
// -0.0 into +0.0; vminq_f32 is used only on values already cleared of NaN;
// and a float reaches vcvtq_s32_f32, which saturates where x86 gives
// 0x80000000, only once it lies in 0..255, where both truncate alike.
#include "common/simd.h"
#include "rescale/rescale.h"

#if defined(QUORVEL_ARM64)
#include <arm_neon.h>

#include <cstring>

#include "rescale/kernels.h"

namespace quorvel {

namespace {

// Float store rule: v >= 0 keeps v (-0.0 and +infinity included); NaN and
// negatives become +0.0.
QUORVEL_FORCE_INLINE float32x4_t StoreRadiance_Neon(float32x4_t v) {
  return vreinterpretq_f32_u32(
      vandq_u32(vreinterpretq_u32_f32(v), vcgeq_f32(v, vdupq_n_f32(0.0f))));
}

// 8-bit store rule: the mask first, then the upper clamp on what is left
// (no NaN), then truncation of values in 0..255.
QUORVEL_FORCE_INLINE uint16x4_t ByteWords_Neon(float32x4_t v) {
  const float32x4_t clamped = vminq_f32(StoreRadiance_Neon(v), vdupq_n_f32(kByteMax));
  return vmovn_u32(vreinterpretq_u32_s32(vcvtq_s32_f32(clamped)));
}

QUORVEL_FORCE_INLINE float32x4_t BytesToFloats4_Neon(uint8x8_t eight) {
  return vcvtq_f32_u32(vmovl_u16(vget_low_u16(vmovl_u8(eight))));
}

struct Vector_Neon {
  using Type = float32x4_t;
  static constexpr int64_t kLanes = 4;
  static Type Zero() { return vdupq_n_f32(0.0f); }
  static Type Splat(float v) { return vdupq_n_f32(v); }
  static Type Add(Type a, Type b) { return vaddq_f32(a, b); }
  static Type Mul(Type a, Type b) { return vmulq_f32(a, b); }
  static Type Load(const float* values) { return vld1q_f32(values); }
  static Type Load(const uint8_t* bytes) {
    uint32_t four;
    std::memcpy(&four, bytes, sizeof four);
    return BytesToFloats4_Neon(vreinterpret_u8_u32(vdup_n_u32(four)));
  }
  static void Store(float* out, Type v) { vst1q_f32(out, StoreRadiance_Neon(v)); }
  static void StoreRaw(float* out, Type v) { vst1q_f32(out, v); }
  static void Store(uint8_t* out, Type v) {
    const uint8x8_t bytes = vmovn_u16(vcombine_u16(ByteWords_Neon(v), vdup_n_u16(0)));
    const uint32_t four = vget_lane_u32(vreinterpret_u32_u8(bytes), 0);
    std::memcpy(out, &four, sizeof four);
  }
  static void StorePair(uint8_t* out, Type a, Type b) {
    vst1_u8(out, vmovn_u16(vcombine_u16(ByteWords_Neon(a), ByteWords_Neon(b))));
  }
};

void BytesToFloats_Neon(const uint8_t* bytes, int64_t count, float* values) {
  int64_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const uint8x16_t packed = vld1q_u8(bytes + i);
    const uint16x8_t low = vmovl_u8(vget_low_u8(packed));
    const uint16x8_t high = vmovl_u8(vget_high_u8(packed));
    vst1q_f32(values + i, vcvtq_f32_u32(vmovl_u16(vget_low_u16(low))));
    vst1q_f32(values + i + 4, vcvtq_f32_u32(vmovl_u16(vget_high_u16(low))));
    vst1q_f32(values + i + 8, vcvtq_f32_u32(vmovl_u16(vget_low_u16(high))));
    vst1q_f32(values + i + 12, vcvtq_f32_u32(vmovl_u16(vget_high_u16(high))));
  }
  for (; i < count; ++i) values[i] = static_cast<float>(bytes[i]);
}

}  // namespace

RescaleKernels RescaleKernels_Neon() {
  return KernelsFromBodies<Vector_Neon, Vector_Neon, BytesToFloats_Neon>();
}

}  // namespace quorvel

#else

namespace quorvel {
RescaleKernels RescaleKernels_Neon() { return RescaleKernels_Scalar(); }
}  // namespace quorvel

#endif
