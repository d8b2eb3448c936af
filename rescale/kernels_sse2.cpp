// The kernels four values at a time with SSE2, the x86-64 baseline.
#include "common/simd.h"
#include "rescale/rescale.h"

#if defined(QUORVEL_X86)
#include <emmintrin.h>

#include <cstring>

#include "rescale/kernels.h"

namespace quorvel {

namespace {

void BytesToFloats_Sse2(const uint8_t* bytes, int64_t count, float* values) {
  const __m128i zero = _mm_setzero_si128();
  int64_t i = 0;
  // Runs only while a full 16-byte load stays inside the input: with count 35 it handles 0 to 31,
  // and the loop below converts 32 to 34.
  for (; i + 16 <= count; i += 16) {
    const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    // Interleaving with zero widens without a sign, so byte 200 becomes word 200, not a negative
    // number.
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

RescaleKernels RescaleKernels_Sse2() {
  return KernelsFromBodies<Vector_Sse2, Vector_Sse2, BytesToFloats_Sse2>();
}

}  // namespace quorvel

#else

namespace quorvel {
// Keeps the function defined on other targets, where callers get the scalar table.
RescaleKernels RescaleKernels_Sse2() { return RescaleKernels_Scalar(); }
}  // namespace quorvel

#endif
