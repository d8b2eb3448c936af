// The kernels with AVX2: the column pass eight values at a time, the row
// pass one pixel per vector as in the baseline but with single-instruction
// broadcasts. Never FMA: every multiply and add stays a separate rounding.
// Built with -mavx2 and only called when the CPU and the operating system
// offer AVX2; see kernels.h for why nothing built here can stand in for
// baseline code.
#include "common/simd.h"
#include "rescale/rescale.h"

#if defined(QUORVEL_X86)
QUORVEL_AVX2_SOURCE
#include <immintrin.h>

#include <cstring>

#include "rescale/kernels.h"

namespace quorvel {

namespace {

inline __m256 StoreRadiance8(__m256 v) {
  return _mm256_and_ps(v, _mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_GE_OQ));
}

struct Avx2RunVector {
  using Type = __m256;
  static constexpr int64_t kLanes = 8;
  static Type Zero() { return _mm256_setzero_ps(); }
  static Type Splat(float v) { return _mm256_set1_ps(v); }
  static Type Add(Type a, Type b) { return _mm256_add_ps(a, b); }
  static Type Mul(Type a, Type b) { return _mm256_mul_ps(a, b); }
  static Type Load(const float* values) { return _mm256_loadu_ps(values); }
  static Type Load(const uint8_t* bytes) {
    const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes));
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(eight));
  }
  static void Store(float* out, Type v) { _mm256_storeu_ps(out, StoreRadiance8(v)); }
  static void Store(uint8_t* out, Type v) {
    const __m256i words = _mm256_cvttps_epi32(
        _mm256_min_ps(StoreRadiance8(v), _mm256_set1_ps(kByteMax)));
    const __m128i halves = _mm_packs_epi32(_mm256_castsi256_si128(words),
                                           _mm256_extracti128_si256(words, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(halves, halves));
  }
};

void BytesToFloats(const uint8_t* bytes, int64_t count, float* values) {
  int64_t i = 0;
  for (; i + 8 <= count; i += 8) {
    _mm256_storeu_ps(values + i, Avx2RunVector::Load(bytes + i));
  }
  for (; i < count; ++i) values[i] = static_cast<float>(bytes[i]);
}

}  // namespace

RescaleKernels Avx2RescaleKernels() {
  RescaleKernels kernels;
  kernels.bytesToFloats = BytesToFloats;
  kernels.rowBytes = RowBody<Sse2Vector, uint8_t>;
  kernels.rowFloats = RowBody<Sse2Vector, float>;
  kernels.columnBytes = ColumnBody<Avx2RunVector, uint8_t>;
  kernels.columnFloats = ColumnBody<Avx2RunVector, float>;
  kernels.combineBytes = CombineRowsBody<Avx2RunVector, uint8_t>;
  kernels.combineFloats = CombineRowsBody<Avx2RunVector, float>;
  return kernels;
}

}  // namespace quorvel

#else

namespace quorvel {
RescaleKernels Avx2RescaleKernels() { return Sse2RescaleKernels(); }
}  // namespace quorvel

#endif
