// Four pixels at a time with the baseline vector instructions of every
// x86-64 CPU. Each register holds the (weightSum, weightedSum) pairs of two
// pixels of one channel, looked up side by side from the tables: one
// multiply by (1, factor) and one add update both sums of a pixel at once
// (w * 1 is w exactly, NaN and signed zeros included). The codes are read
// straight from the caller's images, one byte per lookup. An image with
// neighbours to test compares its 12 bytes with theirs as unsigned bytes,
// and a pixel that fails keeps its sums as they were: the updated sums are
// kept only in the lanes of the pixels that pass. The pixels left over at
// the end go through the scalar kernel.
#include "common/simd.h"
#include "merge/merge.h"

#if defined(QUORVEL_X86)
#include <emmintrin.h>

#include <cstring>

#include "common/host_contract.h"

namespace quorvel {

namespace {

// The pairs of pixels a and b of one channel; `codes` points at that
// channel's byte of pixel 0.
QUORVEL_FORCE_INLINE __m128 LoadPairs(const double* pairs, const uint8_t* codes,
                                      int a, int b) {
  return _mm_castpd_ps(
      _mm_loadh_pd(_mm_load_sd(pairs + codes[3 * a]), pairs + codes[3 * b]));
}

// The 12 bytes of four packed pixels, nothing beyond.
QUORVEL_FORCE_INLINE __m128i LoadPackedPixels(const uint8_t* source) {
  int32_t last;
  std::memcpy(&last, source + 8, 4);
  return _mm_unpacklo_epi64(
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source)),
      _mm_cvtsi32_si128(last));
}

// All ones in each byte where low <= high as unsigned bytes.
QUORVEL_FORCE_INLINE __m128i NotAbove(__m128i low, __m128i high) {
  return _mm_cmpeq_epi8(_mm_max_epu8(low, high), high);
}

// 64-bit lane masks for pixels a and b from the per-byte test bits.
QUORVEL_FORCE_INLINE __m128 PassMask(int bits, int a, int b) {
  const long long passA = ((bits >> (3 * a)) & 7) == 7 ? -1 : 0;
  const long long passB = ((bits >> (3 * b)) & 7) == 7 ? -1 : 0;
  return _mm_castsi128_ps(_mm_set_epi64x(passB, passA));
}

QUORVEL_FORCE_INLINE __m128 Select(__m128 mask, __m128 chosen, __m128 other) {
  return _mm_or_ps(_mm_and_ps(mask, chosen), _mm_andnot_ps(mask, other));
}

// The values of one channel of four pixels from their pairs registers
// (pixels 0, 1 and 2, 3), stored to records with a stride of three floats.
QUORVEL_FORCE_INLINE void StoreChannel(__m128 sums01, __m128 sums23,
                                       float fallback, float* out) {
  const __m128 weightSum = _mm_shuffle_ps(sums01, sums23, _MM_SHUFFLE(2, 0, 2, 0));
  const __m128 weightedSum =
      _mm_shuffle_ps(sums01, sums23, _MM_SHUFFLE(3, 1, 3, 1));
  // Neither zero nor NaN: not equal (true for NaN) and ordered.
  const __m128 usable =
      _mm_and_ps(_mm_cmpneq_ps(weightSum, _mm_setzero_ps()),
                 _mm_cmpord_ps(weightSum, weightSum));
  alignas(16) float values[4];
  _mm_store_ps(values, Select(usable, _mm_div_ps(weightedSum, weightSum),
                              _mm_set1_ps(fallback)));
  out[0] = values[0];
  out[3] = values[1];
  out[6] = values[2];
  out[9] = values[3];
}

}  // namespace

static void MergePixels_Sse2(const MergeInputs& inputs, const MergeTables& tables,
                     int64_t first, int64_t count, float* records) {
  const double* pairs0 = reinterpret_cast<const double*>(tables.weightPairs);
  const double* pairs1 = pairs0 + kCodes;
  const double* pairs2 = pairs0 + 2 * kCodes;

  const int64_t vectorCount = count - count % 4;
  for (int64_t i = 0; i < vectorCount; i += 4) {
    const int64_t offset = (first + i) * kBytesPerPackedPixel;
    const __m128 zero = _mm_setzero_ps();
    __m128 sumsA0 = zero, sumsA1 = zero, sumsA2 = zero;  // pixels 0 1
    __m128 sumsB0 = zero, sumsB1 = zero, sumsB2 = zero;  // pixels 2 3
    for (int32_t m = 0; m < inputs.imageCount; ++m) {
      const uint8_t* own = inputs.images[m] + offset;
      const float f = tables.factor[m];
      const __m128 scale = _mm_setr_ps(1.0f, f, 1.0f, f);
      const __m128 a0 = _mm_mul_ps(LoadPairs(pairs0, own, 0, 1), scale);
      const __m128 b0 = _mm_mul_ps(LoadPairs(pairs0, own, 2, 3), scale);
      const __m128 a1 = _mm_mul_ps(LoadPairs(pairs1, own + 1, 0, 1), scale);
      const __m128 b1 = _mm_mul_ps(LoadPairs(pairs1, own + 1, 2, 3), scale);
      const __m128 a2 = _mm_mul_ps(LoadPairs(pairs2, own + 2, 0, 1), scale);
      const __m128 b2 = _mm_mul_ps(LoadPairs(pairs2, own + 2, 2, 3), scale);
      const uint8_t tests = tables.needsTest[m];
      if (tests == 0) {
        sumsA0 = _mm_add_ps(sumsA0, a0);
        sumsB0 = _mm_add_ps(sumsB0, b0);
        sumsA1 = _mm_add_ps(sumsA1, a1);
        sumsB1 = _mm_add_ps(sumsB1, b1);
        sumsA2 = _mm_add_ps(sumsA2, a2);
        sumsB2 = _mm_add_ps(sumsB2, b2);
        continue;
      }
      const __m128i packed = LoadPackedPixels(own);
      __m128i between = _mm_set1_epi8(-1);
      if (tests & kTestDarker) {
        between = NotAbove(
            LoadPackedPixels(inputs.images[inputs.lowerNeighbour[m]] + offset),
            packed);
      }
      if (tests & kTestBrighter) {
        between = _mm_and_si128(
            between,
            NotAbove(packed, LoadPackedPixels(
                                 inputs.images[inputs.upperNeighbour[m]] + offset)));
      }
      const int bits = _mm_movemask_epi8(between);
      const __m128 passA = PassMask(bits, 0, 1);
      const __m128 passB = PassMask(bits, 2, 3);
      sumsA0 = Select(passA, _mm_add_ps(sumsA0, a0), sumsA0);
      sumsB0 = Select(passB, _mm_add_ps(sumsB0, b0), sumsB0);
      sumsA1 = Select(passA, _mm_add_ps(sumsA1, a1), sumsA1);
      sumsB1 = Select(passB, _mm_add_ps(sumsB1, b1), sumsB1);
      sumsA2 = Select(passA, _mm_add_ps(sumsA2, a2), sumsA2);
      sumsB2 = Select(passB, _mm_add_ps(sumsB2, b2), sumsB2);
    }
    float* out = records + 3 * i;
    StoreChannel(sumsA0, sumsB0, tables.fallback[0], out);
    StoreChannel(sumsA1, sumsB1, tables.fallback[1], out + 1);
    StoreChannel(sumsA2, sumsB2, tables.fallback[2], out + 2);
  }
  MergeKernels_Scalar().mergePixels(inputs, tables, first + vectorCount,
                                   count - vectorCount, records + 3 * vectorCount);
}

MergeKernels MergeKernels_Sse2() { return MergeKernels{MergePixels_Sse2}; }

}  // namespace quorvel

#else

namespace quorvel {
MergeKernels MergeKernels_Sse2() { return MergeKernels_Scalar(); }
}  // namespace quorvel

#endif
