// The loop of the merge kernels, written once over a pixel group type and
// compiled into each instruction-set file (kernels_scalar.cpp,
// kernels_sse2.cpp, kernels_avx2.cpp, kernels_neon.cpp).
//
// Everything here has internal linkage (an unnamed namespace): each file
// gets its own copy built for its own instruction set, and the linker can
// never hand a baseline caller the AVX2 copy. Include only from the kernel
// files.
//
// Each lane does exactly the operations of the plain form in the same order:
// the sums start at +0.0 and take the images in order, and the fallback is
// chosen pixel by pixel. The looked-up pairs (w, w * response) stay side by
// side: one multiply by (1, factor) and one add update both sums of a pixel
// at once (w * 1 is w exactly, NaN and signed zeros included). An image that
// fails the neighbour test adds +0.0 instead of being left out. That gives
// the same bits: the sums never hold -0.0 (they start at +0.0, and a sum is
// -0.0 only when both addends are), x + 0.0 is x for every other value
// including infinities and denormals, and a NaN sum stays that very NaN.
//
// The group type G (PixelGroup_Scalar, _Sse2, _Avx2, _Neon) holds what
// differs per instruction set:
//   kPixels     pixels per group (1, 4 or 8); kHalves registers of pairs per
//               channel (each holds kPixels / kHalves pixels' pairs).
//   kSlotBytes  0 when the loop reads the caller's images where they are;
//               otherwise the bytes of one image's slot, where each group of
//               each image is copied once (FillSlot) and read from then on.
//   Type        a register of pairs; Zero, Add, Mul, Scale(factor) = (1,
//               factor) per pair.
//   Codes       the codes of one image's group (ReadCodes), and Pairs(table,
//               codes, channel, half): the register of that channel's pairs.
//   Mask        which pixels of a half pass the neighbour test: PassMasks
//               (low <= high, and high <= brighter when `both`, from the
//               group's bytes of the images compared) and Keep.
//   StoreRecords  the records of the group from its sums, with the fallback
//               where a weight sum is zero or NaN.
// The SSE2 and NEON groups take what they share from FourPixelGroup.
#ifndef QUORVEL_MERGE_KERNELS_H
#define QUORVEL_MERGE_KERNELS_H

#include <cstddef>
#include <cstdint>

#include "common/host_contract.h"
#include "common/simd.h"
#include "merge/merge.h"

// For the loops over channels and halves, which must become straight code so
// that every index the group type sees is a constant.
#if defined(__GNUC__)
#define QUORVEL_MERGE_UNROLLED _Pragma("GCC unroll 8")
#define QUORVEL_MERGE_UNROLLED_IMAGES _Pragma("GCC unroll 2")
#define QUORVEL_MERGE_OFTEN(condition) __builtin_expect(!!(condition), 1)
#else
#define QUORVEL_MERGE_OFTEN(condition) (condition)
#define QUORVEL_MERGE_UNROLLED
#define QUORVEL_MERGE_UNROLLED_IMAGES
#endif

namespace quorvel {
namespace {

// What the loop needs of image m, laid out in the tables' scratch at the
// start of each call.
template <typename G>
struct ImageStep {
  typename G::Type scale;  // (1, factor) for each pair of a register
  const uint8_t* own;      // the image at the call's first pixel
  // The test D <= P <= B: an image has at most one neighbour, so it is one
  // comparison low <= high of two sources (D, P or P, B); `brighter` is the
  // second one in case an image ever had both. Each is a slot, or an image
  // at the call's first pixel.
  const uint8_t* low;
  const uint8_t* high;
  const uint8_t* brighter;
  uint32_t tests;  // MergeTables::needsTest
};

// What the SSE2 and NEON groups share: four pixels, two registers of two
// pixels' pairs per channel (pixels 0, 1 and 2, 3), the codes read straight
// from the caller's images, and the records stored from each channel's four
// values (G::ChannelValues, put in memory by G::StoreValues).
template <typename G>
struct FourPixelGroup {
  using Codes = const uint8_t*;  // the group's 12 codes in the image
  static constexpr int64_t kPixels = 4;
  static constexpr int kHalves = 2;
  static constexpr std::size_t kSlotBytes = 0;

  static Codes ReadCodes(const uint8_t* source) { return source; }
  static void FillSlot(uint8_t*, const uint8_t*) {}
  // The codes of pixels 2 * half and 2 * half + 1 of one channel are
  // PairCodes(...)[0] and [3].
  static const uint8_t* PairCodes(Codes codes, int channel, int half) {
    return codes + channel + 6 * half;
  }

  // A template only so that G (incomplete here) names the register type.
  template <typename Type>
  static QUORVEL_FORCE_INLINE void StoreRecords(const Type (&sums)[kChannels][kHalves],
                                                const float* fallback, float* out) {
    for (int c = 0; c < kChannels; ++c) {
      alignas(16) float values[4];
      G::StoreValues(values, G::ChannelValues(sums[c][0], sums[c][1], fallback[c]));
      for (int p = 0; p < 4; ++p) out[3 * p + c] = values[p];
    }
  }
};

template <typename G>
void MergePixelsBody(const MergeInputs& inputs, const MergeTables& tables, int64_t first,
                     int64_t count, float* records) {
  static_assert(sizeof(ImageStep<G>) + G::kSlotBytes <= kMergeScratchBytesPerImage,
                "the tables' scratch holds each image's step and slot");
  constexpr bool kSlots = G::kSlotBytes > 0;
  const G group;
  // Each channel's pairs, side by side as one 8-byte element per code.
  const double* pairs0 = reinterpret_cast<const double*>(tables.weightPairs);
  const double* const pairs[kChannels] = {pairs0, pairs0 + kCodes, pairs0 + 2 * kCodes};

  const int32_t imageCount = inputs.imageCount;
  ImageStep<G>* steps = reinterpret_cast<ImageStep<G>*>(tables.scratch);
  // The slots follow the steps rather than sit inside them: with each slot
  // in its step the loop needs one instruction less per image, but ran 3 %
  // slower at nine images (measured).
  uint8_t* slots = tables.scratch + sizeof(ImageStep<G>) * static_cast<std::size_t>(imageCount);
  const int64_t firstByte = first * kBytesPerPackedPixel;
  for (int32_t m = 0; m < imageCount; ++m) {
    const uint8_t tests = tables.needsTest[m];
    const int32_t lower = (tests & kTestDarker) ? inputs.lowerNeighbour[m] : m;
    const int32_t upper = inputs.upperNeighbour[m];
    const int32_t high = (tests & kTestDarker) ? m : upper;
    ImageStep<G>& step = steps[m];
    step.scale = G::Scale(tables.factor[m]);
    step.own = inputs.images[m] + firstByte;
    if (kSlots) {
      step.low = slots + G::kSlotBytes * lower;
      step.high = slots + G::kSlotBytes * high;
      step.brighter = slots + G::kSlotBytes * upper;
    } else {
      step.low = inputs.images[lower] + firstByte;
      step.high = inputs.images[high] + firstByte;
      step.brighter = inputs.images[upper] + firstByte;
    }
    step.tests = tests;
  }

  const int64_t groupedCount = count - count % G::kPixels;
  for (int64_t i = 0; i < groupedCount; i += G::kPixels) {
    const int64_t offset = i * kBytesPerPackedPixel;
    if (kSlots) {
      for (int32_t m = 0; m < imageCount; ++m) {
        G::FillSlot(slots + G::kSlotBytes * m, steps[m].own + offset);
      }
    }
    // Where the neighbour tests read: the slots, or the images themselves.
    const int64_t testOffset = kSlots ? 0 : offset;
    typename G::Type sums[kChannels][G::kHalves];
    QUORVEL_MERGE_UNROLLED
    for (int c = 0; c < kChannels; ++c) {
      QUORVEL_MERGE_UNROLLED
      for (int h = 0; h < G::kHalves; ++h) sums[c][h] = G::Zero();
    }
    QUORVEL_MERGE_UNROLLED_IMAGES
    for (int32_t m = 0; m < imageCount; ++m) {
      const ImageStep<G>& step = steps[m];
      const typename G::Codes codes =
          G::ReadCodes(kSlots ? slots + G::kSlotBytes * m : step.own + offset);
      typename G::Type terms[kChannels][G::kHalves];
      QUORVEL_MERGE_UNROLLED
      for (int c = 0; c < kChannels; ++c) {
        QUORVEL_MERGE_UNROLLED
        for (int h = 0; h < G::kHalves; ++h) {
          terms[c][h] = G::Mul(G::Pairs(pairs[c], codes, c, h), step.scale);
        }
      }
      if (QUORVEL_MERGE_OFTEN(step.tests != 0)) {
        typename G::Mask pass[G::kHalves];
        group.PassMasks(step.low + testOffset, step.high + testOffset,
                        step.tests == (kTestDarker | kTestBrighter), step.brighter + testOffset,
                        pass);
        QUORVEL_MERGE_UNROLLED
        for (int c = 0; c < kChannels; ++c) {
          QUORVEL_MERGE_UNROLLED
          for (int h = 0; h < G::kHalves; ++h) terms[c][h] = G::Keep(terms[c][h], pass[h]);
        }
      }
      QUORVEL_MERGE_UNROLLED
      for (int c = 0; c < kChannels; ++c) {
        QUORVEL_MERGE_UNROLLED
        for (int h = 0; h < G::kHalves; ++h) sums[c][h] = G::Add(sums[c][h], terms[c][h]);
      }
    }
    G::StoreRecords(sums, tables.fallback, records + 3 * i);
  }
  if (G::kPixels > 1 && groupedCount < count) {
    MergeKernels_Scalar().mergePixels(inputs, tables, first + groupedCount,
                                      count - groupedCount, records + 3 * groupedCount);
  }
}

}  // namespace
}  // namespace quorvel

#endif
