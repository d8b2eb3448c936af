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
// The loop is bound at once by its loads (about two a cycle here) and by how
// many instructions it issues, above all for the 24 table lookups per image
// and group, each of which needs its code in an integer register first. So:
// - each image's 24 bytes of the group are loaded once into a slot of our
//   own, where the neighbour tests and the lookups read them. The caller's
//   line is then touched by two loads per group instead of more than a
//   dozen, which also keeps the loop from stalling when every image sits at
//   the same offset from a page boundary: nine or more such streams share
//   one set of the 8-way L1 cache and would evict each other;
// - the codes of channel 0 are read as bytes, the others are taken out of
//   three 8-byte reads with shifts. All as byte reads, the loop waits on its
//   loads; all by shifts, it issues that many more instructions;
// - what depends only on the image (its slot, its neighbour's slot, the
//   (1, factor) vector) is laid out once per call of the kernel, in the
//   tables' scratch;
// - an image that fails the test adds +0.0 instead of being blended out.
//   That gives the same bits: the sums never hold -0.0 (they start at +0.0,
//   and a sum is -0.0 only when both addends are), x + 0.0 is x for every
//   other value including infinities and denormals, and a NaN sum stays
//   that very NaN.
//
// This file is compiled for AVX2 and only ever called after the CPU was
// found to have it, so it defines nothing but its kernel table: an inline
// function of a shared header compiled here could be picked by the linker
// for callers on any CPU.
#include "common/simd.h"
#include "common/host_contract.h"
#include "merge/merge.h"

#if defined(QUORVEL_X86)
QUORVEL_AVX2_SOURCE
#include <immintrin.h>

#include <cstring>

namespace quorvel {

namespace {

// The pairs of codes a, b (low half) and c, d (high half) of one channel.
QUORVEL_FORCE_INLINE __m256 LoadPairs(const double* pairs, unsigned a,
                                      unsigned b, unsigned c, unsigned d) {
  const __m128d low = _mm_loadh_pd(_mm_load_sd(pairs + a), pairs + b);
  const __m128d high = _mm_loadh_pd(_mm_load_sd(pairs + c), pairs + d);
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

// What the loop needs of image m, laid out at the start of each call.
struct alignas(32) ImageStep {
  __m256 scale;          // (1, factor) for each of four pixels
  const uint8_t* own;    // the image at the call's first pixel
  // The test D <= P <= B: an image has at most one neighbour, so it is one
  // comparison low <= high of two slots (D, P or P, B); `brighter` is the
  // second one in case an image ever had both.
  const uint8_t* low;
  const uint8_t* high;
  const uint8_t* brighter;
  uint32_t tests;        // MergeTables::needsTest
};

// One image's group in its slot: bytes 0..15 of the eight pixels, then
// bytes 8..23 (LoadPackedPixels); byte k < 16 at k, byte k >= 16 at k + 8.
constexpr int kSlotBytes = 32;
static_assert(sizeof(ImageStep) + kSlotBytes <= kMergeScratchBytesPerImage,
              "the tables' scratch holds each image's step and slot");

// Code k (0..23) of the group, from the slot and its three 8-byte words:
// channel 0 as a byte read, the others by shifts. k is a template argument
// so that every branch folds away and each code is one load or one shift
// and mask.
struct GroupPieces {
  const uint8_t* slot;
  uint64_t word[3];  // slot bytes 0..7, 8..15 and 24..31 (codes 16..23)
};

template <int k>
QUORVEL_FORCE_INLINE unsigned GroupCode(const GroupPieces& group) {
  static_assert(k >= 0 && k < 24, "a group holds 24 codes");
  if constexpr (k % 3 == 0) {
    return group.slot[k < 16 ? k : k + 8];
  } else {
    return static_cast<unsigned>((group.word[k / 8] >> (8 * (k % 8))) & 0xff);
  }
}

// The pairs of codes a, b, c, d of one channel, as LoadPairs takes them.
template <int a, int b, int c, int d>
QUORVEL_FORCE_INLINE __m256 GroupPairs(const double* pairs, const GroupPieces& group) {
  return LoadPairs(pairs, GroupCode<a>(group), GroupCode<b>(group), GroupCode<c>(group),
                   GroupCode<d>(group));
}

}  // namespace

static void MergePixels_Avx2(const MergeInputs& inputs, const MergeTables& tables,
                            int64_t first, int64_t count, float* records) {
  const __m256i pass0145 = PassShuffle(0, 1, 4, 5);
  const __m256i pass2367 = PassShuffle(2, 3, 6, 7);
  const __m256i allOnes = _mm256_set1_epi64x(-1);
  const double* pairs0 = reinterpret_cast<const double*>(tables.weightPairs);
  const double* pairs1 = pairs0 + kCodes;
  const double* pairs2 = pairs0 + 2 * kCodes;

  const int32_t imageCount = inputs.imageCount;
  ImageStep* steps = reinterpret_cast<ImageStep*>(tables.scratch);
  uint8_t* slots =
      tables.scratch + sizeof(ImageStep) * static_cast<std::size_t>(imageCount);
  for (int32_t m = 0; m < imageCount; ++m) {
    const float f = tables.factor[m];
    const int32_t lower = inputs.lowerNeighbour[m];
    const int32_t upper = inputs.upperNeighbour[m];
    const uint8_t tests = tables.needsTest[m];
    ImageStep& step = steps[m];
    step.scale = _mm256_setr_ps(1.0f, f, 1.0f, f, 1.0f, f, 1.0f, f);
    step.own = inputs.images[m] + first * kBytesPerPackedPixel;
    step.low = slots + kSlotBytes * ((tests & kTestDarker) ? lower : m);
    step.high = slots + kSlotBytes * ((tests & kTestDarker) ? m : upper);
    step.brighter = slots + kSlotBytes * upper;
    step.tests = tests;
  }

  const int64_t vectorCount = count - count % 8;
  for (int64_t i = 0; i < vectorCount; i += 8) {
    const int64_t offset = i * kBytesPerPackedPixel;
    for (int32_t m = 0; m < imageCount; ++m) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(slots + kSlotBytes * m),
                         LoadPackedPixels(steps[m].own + offset));
    }
    const __m256 zero = _mm256_setzero_ps();
    __m256 sumsA0 = zero, sumsA1 = zero, sumsA2 = zero;  // pixels 0 1 4 5
    __m256 sumsB0 = zero, sumsB1 = zero, sumsB2 = zero;  // pixels 2 3 6 7
    // Two images per turn give the scheduler a longer stretch without a
    // branch (measured: about 2 % faster).
#if defined(__GNUC__)
#pragma GCC unroll 2
#endif
    for (int32_t m = 0; m < imageCount; ++m) {
      const ImageStep& step = steps[m];
      const uint8_t* slot = slots + kSlotBytes * m;
      GroupPieces group;
      group.slot = slot;
      std::memcpy(&group.word[0], slot, 8);
      std::memcpy(&group.word[1], slot + 8, 8);
      std::memcpy(&group.word[2], slot + 24, 8);
      __m256 a0 = _mm256_mul_ps(GroupPairs<0, 3, 12, 15>(pairs0, group), step.scale);
      __m256 b0 = _mm256_mul_ps(GroupPairs<6, 9, 18, 21>(pairs0, group), step.scale);
      __m256 a1 = _mm256_mul_ps(GroupPairs<1, 4, 13, 16>(pairs1, group), step.scale);
      __m256 b1 = _mm256_mul_ps(GroupPairs<7, 10, 19, 22>(pairs1, group), step.scale);
      __m256 a2 = _mm256_mul_ps(GroupPairs<2, 5, 14, 17>(pairs2, group), step.scale);
      __m256 b2 = _mm256_mul_ps(GroupPairs<8, 11, 20, 23>(pairs2, group), step.scale);
      if (step.tests != 0) {
        const __m256i high =
            _mm256_load_si256(reinterpret_cast<const __m256i*>(step.high));
        __m256i between = NotAbove(
            _mm256_load_si256(reinterpret_cast<const __m256i*>(step.low)), high);
        if (step.tests == (kTestDarker | kTestBrighter)) {
          between = _mm256_and_si256(
              between, NotAbove(high, _mm256_load_si256(reinterpret_cast<const __m256i*>(
                                          step.brighter))));
        }
        const __m256 passA = _mm256_castsi256_ps(
            _mm256_cmpeq_epi64(_mm256_shuffle_epi8(between, pass0145), allOnes));
        const __m256 passB = _mm256_castsi256_ps(
            _mm256_cmpeq_epi64(_mm256_shuffle_epi8(between, pass2367), allOnes));
        a0 = _mm256_and_ps(a0, passA);
        b0 = _mm256_and_ps(b0, passB);
        a1 = _mm256_and_ps(a1, passA);
        b1 = _mm256_and_ps(b1, passB);
        a2 = _mm256_and_ps(a2, passA);
        b2 = _mm256_and_ps(b2, passB);
      }
      sumsA0 = _mm256_add_ps(sumsA0, a0);
      sumsB0 = _mm256_add_ps(sumsB0, b0);
      sumsA1 = _mm256_add_ps(sumsA1, a1);
      sumsB1 = _mm256_add_ps(sumsB1, b1);
      sumsA2 = _mm256_add_ps(sumsA2, a2);
      sumsB2 = _mm256_add_ps(sumsB2, b2);
    }
    StoreRecords(ChannelValues(sumsA0, sumsB0, tables.fallback[0]),
                 ChannelValues(sumsA1, sumsB1, tables.fallback[1]),
                 ChannelValues(sumsA2, sumsB2, tables.fallback[2]),
                 records + 3 * i);
  }
  MergeKernels_Scalar().mergePixels(inputs, tables, first + vectorCount,
                                   count - vectorCount, records + 3 * vectorCount);
}

MergeKernels MergeKernels_Avx2() { return MergeKernels{MergePixels_Avx2}; }

}  // namespace quorvel

#else

namespace quorvel {
MergeKernels MergeKernels_Avx2() { return MergeKernels_Sse2(); }
}  // namespace quorvel

#endif
