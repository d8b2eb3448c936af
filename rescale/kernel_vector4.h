// Four floats in an SSE register: the row pass's pixel vector in both
// vector kernel files, and the baseline's column-pass vector. Built into
// each file with that file's instruction set; internal linkage, as
// kernel_bodies.h explains.
#ifndef QUORVEL_RESCALE_KERNEL_VECTOR4_H
#define QUORVEL_RESCALE_KERNEL_VECTOR4_H

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace quorvel {
namespace {

// Float store rule as compare-and-mask: v >= 0 keeps v (-0.0 and +inf
// included), NaN and negatives become +0.0. A max would lose -0.0.
inline __m128 StoreRadiance4(__m128 v) {
  return _mm_and_ps(v, _mm_cmpge_ps(v, _mm_setzero_ps()));
}

// 8-bit store rule: the mask first (NaN and negatives to +0.0), then the
// upper clamp; what is left lies in 0..255 and truncates exactly.
inline __m128i ByteWords4(__m128 v) {
  return _mm_cvttps_epi32(_mm_min_ps(StoreRadiance4(v), _mm_set1_ps(255.0f)));
}

inline void StoreBytes4(uint8_t* out, __m128 v) {
  const __m128i words = ByteWords4(v);
  const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(words, words), words);
  const int32_t four = _mm_cvtsi128_si32(packed);
  std::memcpy(out, &four, sizeof four);
}

struct Vector4 {
  using Type = __m128;
  static constexpr int64_t kLanes = 4;
  static Type Zero() { return _mm_setzero_ps(); }
  static Type Splat(float v) { return _mm_set1_ps(v); }
  static Type Add(Type a, Type b) { return _mm_add_ps(a, b); }
  static Type Mul(Type a, Type b) { return _mm_mul_ps(a, b); }
  static Type Load(const float* values) { return _mm_loadu_ps(values); }
  static Type Load(const uint8_t* bytes) {
    int32_t four;
    std::memcpy(&four, bytes, sizeof four);
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero);
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
  }
  static void Store(float* out, Type v) { _mm_storeu_ps(out, StoreRadiance4(v)); }
  static void Store(uint8_t* out, Type v) { StoreBytes4(out, v); }
  static void StoreFloats(float* out, Type v) { Store(out, v); }
  static void StoreBytes(uint8_t* out, Type v) { StoreBytes4(out, v); }
  static void StorePair(uint8_t* out, Type a, Type b) {
    const __m128i words = _mm_packs_epi32(ByteWords4(a), ByteWords4(b));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
  }
};

}  // namespace
}  // namespace quorvel

#endif
