// The kernels four values at a time with SSE2, the x86-64 baseline.
#include "rescale/resample_kernels.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>

#include <cstring>

#include "rescale/kernel_bodies.h"
#include "rescale/kernel_vector4.h"

namespace quorvel {

namespace {

void BytesToFloats(const uint8_t* bytes, int64_t count, float* values) {
  // Interleaving with zero widens without sign: byte 200 stays 200 in 16 and then 32 bits, which a
  // float holds exactly.
  const __m128i zero = _mm_setzero_si128();
  int64_t i = 0;
  // Needs 16 whole bytes left, so no load or store passes count: with count 20, one round runs and
  // the last loop converts 4.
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
  // Starts uninitialised, so a pointer added to ResampleKernels must be assigned here too.
  ResampleKernels kernels;
  kernels.bytesToFloats = BytesToFloats;
  kernels.rowBytes = RowBytesBody<Vector4>;
  kernels.rowFloats = RowFloatsBody<Vector4>;
  // The converter is a template argument, fixed at compile time rather than called through
  // kernels.bytesToFloats.
  kernels.rowBlockBytes = RowBlockBytesBody<Vector4, BytesToFloats>;
  kernels.rowBlockFloats = RowBlockFloatsBody<Vector4>;
  kernels.columnBytes = ColumnBytesBody<Vector4, BytesToFloats>;
  kernels.columnFloats = ColumnBody<Vector4, float>;
  kernels.combineBytes = CombineRowsBody<Vector4, uint8_t>;
  kernels.combineFloats = CombineRowsBody<Vector4, float>;
  return kernels;
}

}  // namespace quorvel

#else

namespace quorvel {
// Keeps the function defined on targets without SSE2; results stay the same because every set
// gives equal bits.
ResampleKernels Sse2Kernels() { return ScalarKernels(); }
}  // namespace quorvel

#endif
