// Eight pixels at a time, one pixel per vector lane. Each lane does exactly
// the operations of the one-pixel form in the same order: the sums start at
// +0.0 and take the images in order, an image that fails the neighbour test
// leaves the lane's sums as they were (the sum is kept, not added +0.0 to),
// and the fallback is chosen lane by lane.
//
// This file is compiled for AVX2 and is only ever called after the CPU was
// found to have it, so it defines nothing inline that other files could end
// up sharing.
#include <immintrin.h>

#include "merge/merge_pixels.h"

namespace quorvel {

namespace {

#if defined(_MSC_VER)
#define QUORVEL_FORCE_INLINE __forceinline
#else
#define QUORVEL_FORCE_INLINE inline __attribute__((always_inline))
#endif

constexpr int kCodes = 256;

// Byte shuffles that turn 8 packed pixels into the codes of one channel as
// eight 32-bit lanes. The low half of the source holds bytes 0..15 of the
// pixels, the high half bytes 8..23, so pixels 4..7 start at byte 4 there.
__m256i ChannelShuffle(int channel) {
  alignas(32) int8_t mask[32];
  for (int i = 0; i < 32; ++i) mask[i] = -128;
  for (int pixel = 0; pixel < 4; ++pixel) {
    mask[4 * pixel] = static_cast<int8_t>(3 * pixel + channel);
    mask[16 + 4 * pixel] = static_cast<int8_t>(4 + 3 * pixel + channel);
  }
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(mask));
}

// Looks up the (w, w * response) pairs of the codes of one channel of eight
// packed pixels and splits them into a vector of weights and a vector of
// weighted responses, in pixel order. Eight plain 8-byte loads: on the CPUs
// measured they beat a gather, which costs about one cycle per element.
QUORVEL_FORCE_INLINE void LookUpPairs(const float* pairs, const uint8_t* codes, __m256* weight,
                 __m256* weighted) {
  const double* base = reinterpret_cast<const double*>(pairs);
  const __m128d p01 = _mm_loadh_pd(_mm_load_sd(base + codes[0]), base + codes[3]);
  const __m128d p23 = _mm_loadh_pd(_mm_load_sd(base + codes[6]), base + codes[9]);
  const __m128d p45 =
      _mm_loadh_pd(_mm_load_sd(base + codes[12]), base + codes[15]);
  const __m128d p67 =
      _mm_loadh_pd(_mm_load_sd(base + codes[18]), base + codes[21]);
  // Pixels 0, 1, 4, 5 in one register and 2, 3, 6, 7 in the other, so that
  // the in-lane shuffles below give the pixel order.
  const __m256 a = _mm256_castpd_ps(
      _mm256_insertf128_pd(_mm256_castpd128_pd256(p01), p45, 1));
  const __m256 b = _mm256_castpd_ps(
      _mm256_insertf128_pd(_mm256_castpd128_pd256(p23), p67, 1));
  *weight = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
  *weighted = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}

// Interleaves three channel vectors into 24 floats of eight records.
QUORVEL_FORCE_INLINE void StoreRecords(__m256 c0, __m256 c1, __m256 c2, float* out) {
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

}  // namespace

void MergePixelsAvx2(const MergeInputs& inputs, const MergeTables& tables,
                     int64_t first, int64_t count, void* codeVectors,
                     float* records) {
  const __m256i shuffle0 = ChannelShuffle(0);
  const __m256i shuffle1 = ChannelShuffle(1);
  const __m256i shuffle2 = ChannelShuffle(2);
  const float* pairs0 = tables.weightPairs;
  const float* pairs1 = tables.weightPairs + 2 * kCodes;
  const float* pairs2 = tables.weightPairs + 4 * kCodes;
  const __m256 fallback0 = _mm256_set1_ps(tables.fallback[0]);
  const __m256 fallback1 = _mm256_set1_ps(tables.fallback[1]);
  const __m256 fallback2 = _mm256_set1_ps(tables.fallback[2]);
  const __m256 zero = _mm256_setzero_ps();
  __m256i* codes = static_cast<__m256i*>(codeVectors);

  const int64_t vectorCount = count - count % 8;
  for (int64_t i = 0; i < vectorCount; i += 8) {
    const int64_t offset = (first + i) * 3;
    for (int32_t m = 0; m < inputs.imageCount; ++m) {
      // Bytes 0..23 of the eight pixels, nothing beyond.
      const uint8_t* source = inputs.images[m] + offset;
      const __m128i low =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
      const __m128i high =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 8));
      const __m256i both =
          _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
      codes[3 * m] = _mm256_shuffle_epi8(both, shuffle0);
      codes[3 * m + 1] = _mm256_shuffle_epi8(both, shuffle1);
      codes[3 * m + 2] = _mm256_shuffle_epi8(both, shuffle2);
    }

    __m256 weightSum0 = zero, weightSum1 = zero, weightSum2 = zero;
    __m256 weightedSum0 = zero, weightedSum1 = zero, weightedSum2 = zero;
    for (int32_t m = 0; m < inputs.imageCount; ++m) {
      const __m256i own0 = codes[3 * m];
      const __m256i own1 = codes[3 * m + 1];
      const __m256i own2 = codes[3 * m + 2];
      const __m256 factor = _mm256_set1_ps(tables.factor[m]);
      __m256 w0, w1, w2, r0, r1, r2;
      const uint8_t* source = inputs.images[m] + offset;
      LookUpPairs(pairs0, source, &w0, &r0);
      LookUpPairs(pairs1, source + 1, &w1, &r1);
      LookUpPairs(pairs2, source + 2, &w2, &r2);
      const __m256 s0 = _mm256_add_ps(weightSum0, w0);
      const __m256 s1 = _mm256_add_ps(weightSum1, w1);
      const __m256 s2 = _mm256_add_ps(weightSum2, w2);
      const __m256 q0 = _mm256_add_ps(weightedSum0, _mm256_mul_ps(r0, factor));
      const __m256 q1 = _mm256_add_ps(weightedSum1, _mm256_mul_ps(r1, factor));
      const __m256 q2 = _mm256_add_ps(weightedSum2, _mm256_mul_ps(r2, factor));
      if (!tables.needsTest[m]) {
        weightSum0 = s0, weightSum1 = s1, weightSum2 = s2;
        weightedSum0 = q0, weightedSum1 = q1, weightedSum2 = q2;
        continue;
      }
      // Codes are 0..255, so signed 32-bit comparisons order them as
      // unsigned bytes.
      const __m256i* darker = codes + 3 * inputs.lowerNeighbour[m];
      const __m256i* brighter = codes + 3 * inputs.upperNeighbour[m];
      __m256i fail = _mm256_cmpgt_epi32(darker[0], own0);
      fail = _mm256_or_si256(fail, _mm256_cmpgt_epi32(darker[1], own1));
      fail = _mm256_or_si256(fail, _mm256_cmpgt_epi32(darker[2], own2));
      fail = _mm256_or_si256(fail, _mm256_cmpgt_epi32(own0, brighter[0]));
      fail = _mm256_or_si256(fail, _mm256_cmpgt_epi32(own1, brighter[1]));
      fail = _mm256_or_si256(fail, _mm256_cmpgt_epi32(own2, brighter[2]));
      const __m256 keep = _mm256_castsi256_ps(fail);
      weightSum0 = _mm256_blendv_ps(s0, weightSum0, keep);
      weightSum1 = _mm256_blendv_ps(s1, weightSum1, keep);
      weightSum2 = _mm256_blendv_ps(s2, weightSum2, keep);
      weightedSum0 = _mm256_blendv_ps(q0, weightedSum0, keep);
      weightedSum1 = _mm256_blendv_ps(q1, weightedSum1, keep);
      weightedSum2 = _mm256_blendv_ps(q2, weightedSum2, keep);
    }

    // Ordered not-equal: false for either zero and for NaN, which is when
    // the fallback applies.
    const __m256 mean0 = _mm256_blendv_ps(
        fallback0, _mm256_div_ps(weightedSum0, weightSum0),
        _mm256_cmp_ps(weightSum0, zero, _CMP_NEQ_OQ));
    const __m256 mean1 = _mm256_blendv_ps(
        fallback1, _mm256_div_ps(weightedSum1, weightSum1),
        _mm256_cmp_ps(weightSum1, zero, _CMP_NEQ_OQ));
    const __m256 mean2 = _mm256_blendv_ps(
        fallback2, _mm256_div_ps(weightedSum2, weightSum2),
        _mm256_cmp_ps(weightSum2, zero, _CMP_NEQ_OQ));
    StoreRecords(mean0, mean1, mean2, records + 3 * i);
  }
  MergePixelsWithTables(inputs, tables, first + vectorCount,
                        count - vectorCount, records + 3 * vectorCount);
}

}  // namespace quorvel
