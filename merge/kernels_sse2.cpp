// The merge kernel four pixels at a time with SSE2, the x86-64 baseline:
// the loop of kernels.h over two registers per channel, pixels 0, 1 and
// 2, 3, each holding two pixels' pairs. The codes are read straight from the
// caller's images, one byte per lookup; the neighbour test compares an
// image's 12 bytes with its neighbour's as unsigned bytes.
#include "common/simd.h"
#include "merge/merge.h"

#if defined(QUORVEL_X86)
#include <emmintrin.h>

#include <cstring>

#include "merge/kernels.h"

namespace quorvel {

namespace {

struct PixelGroup_Sse2 : FourPixelGroup<PixelGroup_Sse2> {
  using Type = __m128;
  using Mask = __m128;

  static Type Zero() { return _mm_setzero_ps(); }
  static Type Scale(float factor) { return _mm_setr_ps(1.0f, factor, 1.0f, factor); }
  static Type Add(Type a, Type b) { return _mm_add_ps(a, b); }
  static Type Mul(Type a, Type b) { return _mm_mul_ps(a, b); }
  static Type Keep(Type a, Mask pass) { return _mm_and_ps(a, pass); }

  // The pairs of pixels 2 * half and 2 * half + 1 of one channel.
  static QUORVEL_FORCE_INLINE Type Pairs(const double* pairs, Codes codes, int channel,
                                         int half) {
    const uint8_t* own = PairCodes(codes, channel, half);
    return _mm_castpd_ps(_mm_loadh_pd(_mm_load_sd(pairs + own[0]), pairs + own[3]));
  }

  // The 12 bytes of four packed pixels, nothing beyond.
  static QUORVEL_FORCE_INLINE __m128i LoadPackedPixels(const uint8_t* source) {
    int32_t last;
    std::memcpy(&last, source + 8, 4);
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(source)),
                              _mm_cvtsi32_si128(last));
  }

  // All ones in each byte where low <= high as unsigned bytes.
  static QUORVEL_FORCE_INLINE __m128i NotAbove(__m128i low, __m128i high) {
    return _mm_cmpeq_epi8(_mm_max_epu8(low, high), high);
  }

  // 64-bit lane masks for pixels a and b from the per-byte test bits.
  static QUORVEL_FORCE_INLINE Mask PassMask(int bits, int a, int b) {
    const long long passA = ((bits >> (3 * a)) & 7) == 7 ? -1 : 0;
    const long long passB = ((bits >> (3 * b)) & 7) == 7 ? -1 : 0;
    return _mm_castsi128_ps(_mm_set_epi64x(passB, passA));
  }

  QUORVEL_FORCE_INLINE void PassMasks(const uint8_t* low, const uint8_t* high,
                                      bool both, const uint8_t* brighter,
                                      Mask* pass) const {
    const __m128i highBytes = LoadPackedPixels(high);
    __m128i between = NotAbove(LoadPackedPixels(low), highBytes);
    if (both) {
      between = _mm_and_si128(between, NotAbove(highBytes, LoadPackedPixels(brighter)));
    }
    const int bits = _mm_movemask_epi8(between);
    pass[0] = PassMask(bits, 0, 1);
    pass[1] = PassMask(bits, 2, 3);
  }

  // The values of one channel of four pixels from its two registers.
  static QUORVEL_FORCE_INLINE Type ChannelValues(Type sums01, Type sums23, float fallback) {
    const __m128 weightSum = _mm_shuffle_ps(sums01, sums23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 weightedSum = _mm_shuffle_ps(sums01, sums23, _MM_SHUFFLE(3, 1, 3, 1));
    // Neither zero nor NaN: not equal (true for NaN) and ordered.
    const __m128 usable = _mm_and_ps(_mm_cmpneq_ps(weightSum, _mm_setzero_ps()),
                                     _mm_cmpord_ps(weightSum, weightSum));
    return _mm_or_ps(_mm_and_ps(usable, _mm_div_ps(weightedSum, weightSum)),
                     _mm_andnot_ps(usable, _mm_set1_ps(fallback)));
  }

  static void StoreValues(float* values, Type v) { _mm_store_ps(values, v); }
};

}  // namespace

MergeKernels MergeKernels_Sse2() { return MergeKernels{MergePixelsBody<PixelGroup_Sse2>}; }

}  // namespace quorvel

#else

namespace quorvel {
MergeKernels MergeKernels_Sse2() { return MergeKernels_Scalar(); }
}  // namespace quorvel

#endif
