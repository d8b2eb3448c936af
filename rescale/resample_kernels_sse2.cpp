// The kernels four values at a time with SSE2, the x86-64 baseline.
#include "rescale/resample_kernels.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>

#include <cstring>

#include "rescale/kernel_bodies.h"

namespace quorvel {

namespace {

// Float store rule as compare-and-mask: v >= 0 keeps v (-0.0 and +inf
// included), NaN and negatives become +0.0. A max would lose -0.0.
inline __m128 StoreRadiance4(__m128 v) {
  return _mm_and_ps(v, _mm_cmpge_ps(v, _mm_setzero_ps()));
}

// 8-bit store rule: the mask first (NaN and negatives to +0.0), then the
// upper clamp; what is left lies in 0..255 and truncates exactly.
inline void StoreBytes4(uint8_t* out, __m128 v) {
  const __m128i words =
      _mm_cvttps_epi32(_mm_min_ps(StoreRadiance4(v), _mm_set1_ps(255.0f)));
  const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(words, words), words);
  const int32_t four = _mm_cvtsi128_si32(packed);
  std::memcpy(out, &four, sizeof four);
}

struct Sse2 {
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
};

void BytesToFloats(const uint8_t* bytes, int64_t count, float* values) {
  const __m128i zero = _mm_setzero_si128();
  int64_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const __m128i low = _mm_unpacklo_epi8(packed, zero);
    const __m128i high = _mm_unpackhi_epi8(packed, zero);
    _mm_storeu_ps(values + i, _mm_cvtepi32_ps(_mm_unpacklo_epi16(low, zero)));
    _mm_storeu_ps(values + i + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(low, zero)));
    _mm_storeu_ps(values + i + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(high, zero)));
    _mm_storeu_ps(values + i + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(high, zero)));
  }
  for (; i < count; ++i) values[i] = static_cast<float>(bytes[i]);
}

}  // namespace

ResampleKernels Sse2Kernels() {
  ResampleKernels kernels;
  kernels.bytesToFloats = BytesToFloats;
  kernels.rowBytes = RowBytesBody<Sse2>;
  kernels.rowFloats = RowFloatsBody<Sse2>;
  kernels.columnBytes = ColumnBody<Sse2, uint8_t>;
  kernels.columnFloats = ColumnBody<Sse2, float>;
  kernels.combineBytes = CombineRowsBody<Sse2, uint8_t>;
  kernels.combineFloats = CombineRowsBody<Sse2, float>;
  return kernels;
}

}  // namespace quorvel

#else

namespace quorvel {
ResampleKernels Sse2Kernels() { return ScalarKernels(); }
}  // namespace quorvel

#endif
