// Eight pixels at a time. Each lane does exactly the operations of the
// one-pixel form in the same order: the sums start at +0.0 and take the
// images in order, an image that fails the neighbour test leaves the pixel's
// sums as they were, and the fallback is chosen pixel by pixel.
//
// The looked-up pairs (w, w * response) stay side by side in the registers:
// one multiply by (1, factor) and one add update both sums of a pixel at
// once (w * 1 is w exactly, NaN and signed zeros included). Pixels 0, 1, 4, 5
// share one register and 2, 3, 6, 7 the other, so that in-lane shuffles
// bring the sums back into pixel order at the end.
//
// This file is compiled for AVX2 and only ever called after the CPU was
// found to have it, so it defines nothing but its kernel table: an inline
// function of a shared header compiled here could be picked by the linker
// for callers on any CPU.
#include "common/simd.h"
#include "merge/merge.h"

#if defined(QUORVEL_X86)
QUORVEL_AVX2_SOURCE
#include <immintrin.h>

namespace quorvel {

namespace {

// Loads the pairs of pixels a, b (low half) and c, d (high half) of one
// channel; `codes` points at that channel's byte of pixel 0.
QUORVEL_FORCE_INLINE __m256 LoadPairs(const double* pairs, const uint8_t* codes,
                                      int a, int b, int c, int d) {
  const __m128d low =
      _mm_loadh_pd(_mm_load_sd(pairs + codes[3 * a]), pairs + codes[3 * b]);
  const __m128d high =
      _mm_loadh_pd(_mm_load_sd(pairs + codes[3 * c]), pairs + codes[3 * d]);
  return _mm256_castpd_ps(
      _mm256_insertf128_pd(_mm256_castpd128_pd256(low), high, 1));
}

// Bytes 0..15 of eight packed pixels in the low half, bytes 8..23 in the
// high half: exactly the 24 bytes, nothing beyond.
QUORVEL_FORCE_INLINE __m256i LoadPackedPixels(const uint8_t* source) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
  const __m128i high =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 8));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// Byte shuffle that spreads the test result of pixels p, q (low half) and
// r, s (high half) over 64-bit lanes, each pixel's three bytes repeated.
__m256i PassShuffle(int p, int q, int r, int s) {
  alignas(32) int8_t mask[32];
  const int pixels[4] = {p, q, r, s};
  for (int lane = 0; lane < 4; ++lane) {
    // The high half starts at byte 8 of the pixels.
    const int start = 3 * pixels[lane] - (lane >= 2 ? 8 : 0);
    for (int i = 0; i < 8; ++i) {
      mask[8 * lane + i] = static_cast<int8_t>(start + (i % 4 == 3 ? 2 : i % 4));
    }
  }
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(mask));
}

// All ones in each byte where low <= high as unsigned bytes: exactly when
// max(low, high) is high.
QUORVEL_FORCE_INLINE __m256i NotAbove(__m256i low, __m256i high) {
  return _mm256_cmpeq_epi8(_mm256_max_epu8(low, high), high);
}

// Interleaves three channel vectors into 24 floats of eight records.
QUORVEL_FORCE_INLINE void StoreRecords(__m256 c0, __m256 c1, __m256 c2,
                                       float* out) {
  const __m256 t0 = _mm256_unpacklo_ps(c0, c1);  // a0 b0 a1 b1
  const __m256 t1 = _mm256_unpackhi_ps(c0, c1);  // a2 b2 a3 b3
  const __m256 u = _mm256_shuffle_ps(c2, t0, _MM_SHUFFLE(3, 2, 0, 0));
  const __m256 out0 = _mm256_shuffle_ps(t0, u, _MM_SHUFFLE(2, 0, 1, 0));
  const __m256 v = _mm256_shuffle_ps(t0, c2, _MM_SHUFFLE(1, 1, 3, 3));
  const __m256 out1 = _mm256_shuffle_ps(v, t1, _MM_SHUFFLE(1, 0, 2, 0));
  const __m256 y = _mm256_shuffle_ps(t1, c2, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256 out2 = _mm256_shuffle_ps(y, y, _MM_SHUFFLE(3, 1, 0, 2));
  _mm256_storeu_ps(out, _mm256_permute2f128_ps(out0, out1, 0x20));
  _mm256_storeu_ps(out + 8, _mm256_permute2f128_ps(out2, out0, 0x30));
  _mm256_storeu_ps(out + 16, _mm256_permute2f128_ps(out1, out2, 0x31));
}

// The record value of one channel of eight pixels from their two registers
// of (weightSum, weightedSum) pairs.
QUORVEL_FORCE_INLINE __m256 ChannelValues(__m256 sums0145, __m256 sums2367,
                                          float fallback) {
  const __m256 weightSum =
      _mm256_shuffle_ps(sums0145, sums2367, _MM_SHUFFLE(2, 0, 2, 0));
  const __m256 weightedSum =
      _mm256_shuffle_ps(sums0145, sums2367, _MM_SHUFFLE(3, 1, 3, 1));
  // Ordered not-equal: false for either zero and for NaN, which is when the
  // fallback applies.
  const __m256 usable =
      _mm256_cmp_ps(weightSum, _mm256_setzero_ps(), _CMP_NEQ_OQ);
  return _mm256_blendv_ps(_mm256_set1_ps(fallback),
                          _mm256_div_ps(weightedSum, weightSum), usable);
}

}  // namespace

static void MergePixelsAvx2(const MergeInputs& inputs, const MergeTables& tables,
                     int64_t first, int64_t count, float* records) {
  const __m256i pass0145 = PassShuffle(0, 1, 4, 5);
  const __m256i pass2367 = PassShuffle(2, 3, 6, 7);
  const __m256i allOnes = _mm256_set1_epi64x(-1);
  const double* pairs0 = reinterpret_cast<const double*>(tables.weightPairs);
  const double* pairs1 = pairs0 + kCodes;
  const double* pairs2 = pairs0 + 2 * kCodes;

  const int64_t vectorCount = count - count % 8;
  for (int64_t i = 0; i < vectorCount; i += 8) {
    const int64_t offset = (first + i) * 3;
    const __m256 zero = _mm256_setzero_ps();
    __m256 sumsA0 = zero, sumsA1 = zero, sumsA2 = zero;  // pixels 0 1 4 5
    __m256 sumsB0 = zero, sumsB1 = zero, sumsB2 = zero;  // pixels 2 3 6 7
    for (int32_t m = 0; m < inputs.imageCount; ++m) {
      const uint8_t* own = inputs.images[m] + offset;
      // (1, factor) per pixel: weights pass unchanged, weighted responses
      // are multiplied by the factor.
      const float f = tables.factor[m];
      const __m256 scale = _mm256_setr_ps(1.0f, f, 1.0f, f, 1.0f, f, 1.0f, f);
      const __m256 a0 = _mm256_mul_ps(LoadPairs(pairs0, own, 0, 1, 4, 5), scale);
      const __m256 b0 = _mm256_mul_ps(LoadPairs(pairs0, own, 2, 3, 6, 7), scale);
      const __m256 a1 =
          _mm256_mul_ps(LoadPairs(pairs1, own + 1, 0, 1, 4, 5), scale);
      const __m256 b1 =
          _mm256_mul_ps(LoadPairs(pairs1, own + 1, 2, 3, 6, 7), scale);
      const __m256 a2 =
          _mm256_mul_ps(LoadPairs(pairs2, own + 2, 0, 1, 4, 5), scale);
      const __m256 b2 =
          _mm256_mul_ps(LoadPairs(pairs2, own + 2, 2, 3, 6, 7), scale);
      const uint8_t tests = tables.needsTest[m];
      if (tests == 0) {
        sumsA0 = _mm256_add_ps(sumsA0, a0);
        sumsB0 = _mm256_add_ps(sumsB0, b0);
        sumsA1 = _mm256_add_ps(sumsA1, a1);
        sumsB1 = _mm256_add_ps(sumsB1, b1);
        sumsA2 = _mm256_add_ps(sumsA2, a2);
        sumsB2 = _mm256_add_ps(sumsB2, b2);
        continue;
      }
      // Only the comparisons that can fail: an image is its own neighbour
      // where it has none.
      const __m256i packed = LoadPackedPixels(own);
      __m256i between = allOnes;
      if (tests & kTestDarker) {
        between = NotAbove(
            LoadPackedPixels(inputs.images[inputs.lowerNeighbour[m]] + offset),
            packed);
      }
      if (tests & kTestBrighter) {
        between = _mm256_and_si256(
            between,
            NotAbove(packed, LoadPackedPixels(
                                 inputs.images[inputs.upperNeighbour[m]] + offset)));
      }
      const __m256 passA = _mm256_castsi256_ps(
          _mm256_cmpeq_epi64(_mm256_shuffle_epi8(between, pass0145), allOnes));
      const __m256 passB = _mm256_castsi256_ps(
          _mm256_cmpeq_epi64(_mm256_shuffle_epi8(between, pass2367), allOnes));
      sumsA0 = _mm256_blendv_ps(sumsA0, _mm256_add_ps(sumsA0, a0), passA);
      sumsB0 = _mm256_blendv_ps(sumsB0, _mm256_add_ps(sumsB0, b0), passB);
      sumsA1 = _mm256_blendv_ps(sumsA1, _mm256_add_ps(sumsA1, a1), passA);
      sumsB1 = _mm256_blendv_ps(sumsB1, _mm256_add_ps(sumsB1, b1), passB);
      sumsA2 = _mm256_blendv_ps(sumsA2, _mm256_add_ps(sumsA2, a2), passA);
      sumsB2 = _mm256_blendv_ps(sumsB2, _mm256_add_ps(sumsB2, b2), passB);
    }
    StoreRecords(ChannelValues(sumsA0, sumsB0, tables.fallback[0]),
                 ChannelValues(sumsA1, sumsB1, tables.fallback[1]),
                 ChannelValues(sumsA2, sumsB2, tables.fallback[2]),
                 records + 3 * i);
  }
  ScalarMergeKernels().mergePixels(inputs, tables, first + vectorCount,
                                   count - vectorCount, records + 3 * vectorCount);
}

MergeKernels Avx2MergeKernels() { return MergeKernels{MergePixelsAvx2}; }

}  // namespace quorvel

#else

namespace quorvel {
MergeKernels Avx2MergeKernels() { return Sse2MergeKernels(); }
}  // namespace quorvel

#endif
