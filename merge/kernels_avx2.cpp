// The merge kernel eight pixels at a time with AVX2: the loop of kernels.h
// over two registers per channel. Pixels 0, 1, 4, 5 share one register and
// 2, 3, 6, 7 the other, so that in-lane shuffles bring the sums back into
// pixel order at the end.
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
//   tables' scratch (kernels.h).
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

#include <cstring>

#include "merge/kernels.h"

namespace quorvel {

namespace {

// The test result of pixels p, q (low half) and r, s (high half) spread over
// 64-bit lanes, each pixel's three bytes repeated: a byte shuffle of the
// comparison of two slots.
__m256i PassShuffle_Avx2(int p, int q, int r, int s) {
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

struct PixelGroup_Avx2 {
  // The codes of one image's group: its slot and three 8-byte words of it,
  // slot bytes 0..7, 8..15 and 24..31 (codes 16..23).
  struct Codes {
    const uint8_t* slot;
    uint64_t word[3];
  };
  using Type = __m256;
  using Mask = __m256;
  static constexpr int64_t kPixels = 8;
  static constexpr int kHalves = 2;
  // One image's group in its slot: bytes 0..15 of the eight pixels, then
  // bytes 8..23; byte k < 16 at k, byte k >= 16 at k + 8.
  static constexpr std::size_t kSlotBytes = 32;

  const __m256i pass0145 = PassShuffle_Avx2(0, 1, 4, 5);
  const __m256i pass2367 = PassShuffle_Avx2(2, 3, 6, 7);

  static Type Zero() { return _mm256_setzero_ps(); }
  static Type Scale(float f) { return _mm256_setr_ps(1.0f, f, 1.0f, f, 1.0f, f, 1.0f, f); }
  static Type Add(Type a, Type b) { return _mm256_add_ps(a, b); }
  static Type Mul(Type a, Type b) { return _mm256_mul_ps(a, b); }
  static Type Keep(Type a, Mask pass) { return _mm256_and_ps(a, pass); }

  static QUORVEL_FORCE_INLINE void FillSlot(uint8_t* slot, const uint8_t* source) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 8));
    _mm256_store_si256(reinterpret_cast<__m256i*>(slot),
                       _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1));
  }

  static QUORVEL_FORCE_INLINE Codes ReadCodes(const uint8_t* slot) {
    Codes codes;
    codes.slot = slot;
    std::memcpy(&codes.word[0], slot, 8);
    std::memcpy(&codes.word[1], slot + 8, 8);
    std::memcpy(&codes.word[2], slot + 24, 8);
    return codes;
  }

  // Code k (0..23) of the group: channel 0 as a byte read, the others by
  // shifts. k is a constant once the loop of kernels.h is unrolled, so
  // every branch folds away and each code is one load or one shift and mask.
  static QUORVEL_FORCE_INLINE unsigned Code(const Codes& codes, int k) {
    if (k % 3 == 0) return codes.slot[k < 16 ? k : k + 8];
    return static_cast<unsigned>((codes.word[k / 8] >> (8 * (k % 8))) & 0xff);
  }

  // The pairs of one channel: pixels 0, 1 | 4, 5 for half 0, 2, 3 | 6, 7
  // for half 1.
  static QUORVEL_FORCE_INLINE Type Pairs(const double* pairs, const Codes& codes, int channel,
                                         int half) {
    const int a = 3 * (2 * half) + channel;
    const __m128d low =
        _mm_loadh_pd(_mm_load_sd(pairs + Code(codes, a)), pairs + Code(codes, a + 3));
    const __m128d high =
        _mm_loadh_pd(_mm_load_sd(pairs + Code(codes, a + 12)), pairs + Code(codes, a + 15));
    return _mm256_castpd_ps(_mm256_insertf128_pd(_mm256_castpd128_pd256(low), high, 1));
  }

  // All ones in each byte where low <= high as unsigned bytes: exactly when
  // max(low, high) is high.
  static QUORVEL_FORCE_INLINE __m256i NotAbove(__m256i low, __m256i high) {
    return _mm256_cmpeq_epi8(_mm256_max_epu8(low, high), high);
  }

  QUORVEL_FORCE_INLINE void PassMasks(const uint8_t* low, const uint8_t* high,
                                      bool both, const uint8_t* brighter,
                                      Mask* pass) const {
    const __m256i highBytes = _mm256_load_si256(reinterpret_cast<const __m256i*>(high));
    __m256i between =
        NotAbove(_mm256_load_si256(reinterpret_cast<const __m256i*>(low)), highBytes);
    if (both) {
      between = _mm256_and_si256(
          between,
          NotAbove(highBytes, _mm256_load_si256(reinterpret_cast<const __m256i*>(brighter))));
    }
    const __m256i allOnes = _mm256_set1_epi64x(-1);
    pass[0] = _mm256_castsi256_ps(
        _mm256_cmpeq_epi64(_mm256_shuffle_epi8(between, pass0145), allOnes));
    pass[1] = _mm256_castsi256_ps(
        _mm256_cmpeq_epi64(_mm256_shuffle_epi8(between, pass2367), allOnes));
  }

  // The record value of one channel of eight pixels from its two registers.
  static QUORVEL_FORCE_INLINE __m256 ChannelValues(Type sums0145, Type sums2367,
                                                   float fallback) {
    const __m256 weightSum = _mm256_shuffle_ps(sums0145, sums2367, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 weightedSum = _mm256_shuffle_ps(sums0145, sums2367, _MM_SHUFFLE(3, 1, 3, 1));
    // Ordered not-equal: false for either zero and for NaN, which is when the
    // fallback applies.
    const __m256 usable = _mm256_cmp_ps(weightSum, _mm256_setzero_ps(), _CMP_NEQ_OQ);
    return _mm256_blendv_ps(_mm256_set1_ps(fallback), _mm256_div_ps(weightedSum, weightSum),
                            usable);
  }

  // Interleaves the three channels' values into 24 floats of eight records.
  static QUORVEL_FORCE_INLINE void StoreRecords(const Type (&sums)[kChannels][kHalves],
                                                const float* fallback, float* out) {
    const __m256 c0 = ChannelValues(sums[0][0], sums[0][1], fallback[0]);
    const __m256 c1 = ChannelValues(sums[1][0], sums[1][1], fallback[1]);
    const __m256 c2 = ChannelValues(sums[2][0], sums[2][1], fallback[2]);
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
};

}  // namespace

MergeKernels MergeKernels_Avx2() { return MergeKernels{MergePixelsBody<PixelGroup_Avx2>}; }

}  // namespace quorvel

#else

namespace quorvel {
MergeKernels MergeKernels_Avx2() { return MergeKernels_Sse2(); }
}  // namespace quorvel

#endif
