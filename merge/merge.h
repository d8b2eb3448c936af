// The exposure merge behind the export Run: what one call derives before the
// pass over the pixels, the per-call tables of the fast form, and the table
// of pixel kernels per SIMD level.
//
// The words of this library, used the same way in its code and tests:
//   image         one exposure of the series: PackedRgb8, imageCount of them.
//   code          one byte of an image (0..255): the index into the
//                 weighting table and the response curves.
//   record        the three floats the merge writes per pixel.
//   exposure      1 / inverseExposures[m], one division per image.
//   neighbours    an image's nearest exposures on its side of image 0's
//                 (FindExposureNeighbours); the neighbour test lets an image
//                 weigh a pixel only when its codes lie between theirs.
//   usable code range  the first to the last code of positive or NaN
//                 weight (FindUsableCodeRange).
//   fallback      the record value of a channel no image weighted.
//   set-up        the above, derived once per call (merge_setup.cpp; also
//                 built into the sample host, which judges pixels by it).
//   tables        MergeTables: the weight pairs (w, w * response) per code,
//                 the factors and the fallbacks, for the fast form.
//   group         the pixels a kernel works on at once (1, 4 or 8).
//   slot          where the AVX2 kernel copies one image's group.
//
// The forms of the merge, each with one name in code, tests, fuzzers and
// docs (the same four as the rescale's, rescale/rescale.h):
//   plain form    merge_plain.cpp: MergePixel, MergePixelsPlain and
//                 RunMergePlain, one pixel at a time step by step as
//                 written; what every kernel must reproduce to the bit.
//   fast form     RunMerge: the tables and the kernels of one SIMD level;
//                 the export's.
//   kernels       the pixel loop of the fast form, one set per level
//                 (MergeKernels), written once in kernels.h over a pixel
//                 group type: the scalar kernels (kernels_scalar.cpp, one
//                 pixel at a time; also the tail of the others) and the
//                 vector kernels (kernels_sse2.cpp and kernels_neon.cpp four
//                 pixels at a time, kernels_avx2.cpp eight).
//   the fuzzers' independent reference
//                 fuzz/reference_merge.cpp: the merge written again, apart
//                 from the library, for the fuzzers alone. "Reference" names
//                 nothing else.
//
// This header holds only plain data and declarations: the AVX2 file
// includes it, and an inline function compiled there could be picked by the
// linker for callers on any CPU.
#ifndef QUORVEL_MERGE_MERGE_H
#define QUORVEL_MERGE_MERGE_H

#include <cstddef>
#include <cstdint>

#include "common/simd.h"
#include "quorvel/quorvel_common.h"

namespace quorvel {

// Codes of an 8-bit channel: the length of a weighting table and of each
// response curve the merge reads.
constexpr int kCodes = 256;

// The fixed factor every weight is scaled by: 255/256, exact in binary.
constexpr float kWeightScale = 0.99609375f;

// Starting values of the exposure extremes.
constexpr float kMinExposureStart = 1e6f;
constexpr float kMaxExposureStart = -1e6f;

// The usable code range of a weighting table: the lowest and the highest code
// whose weight is positive or NaN. The merge falls back on the response values
// at these codes for a channel that no image weighted.
struct UsableCodeRange {
  int32_t firstUsableCode;  // 0 when no entry is usable
  int32_t lastUsableCode;   // weightCount - 1 when no entry is usable
};

// Reads at most weights[0 .. weightCount - 1], nothing when weightCount < 1.
UsableCodeRange FindUsableCodeRange(const float* weights, int32_t weightCount);

// Returns a new array of imageCount exposures, exposure[m] =
// 1 / inverseExposures[m] (one single-precision division, no entry tested),
// to be freed with Release; nullptr when memory cannot be had.
float* ComputeExposures(const float* inverseExposures, int32_t imageCount);

// Each image's neighbours in exposure order, searched only on the same side
// of image 0's exposure: the merge lets image m contribute to a pixel only
// when its codes lie between those of its neighbours.
//
// Fills two new arrays of imageCount indices (freed with Release): for image
// m, lowerNeighbour[m] is the image whose exposure is the largest value
// strictly between exposure[0] and exposure[m] from below, upperNeighbour[m]
// the smallest strictly between exposure[m] and exposure[0] from above
// (lowest index among equals), m itself where there is none. Returns false,
// with nothing left allocated, when memory cannot be had.
bool FindExposureNeighbours(const float* exposure, int32_t imageCount,
                            int32_t** lowerNeighbour, int32_t** upperNeighbour);

// Everything the merge of one pixel reads: the caller's tables and images and
// the per-call results derived from them before the file is opened.
struct MergeInputs {
  const float* weights;                // at least kCodes entries
  const float* const* responseCurves;  // channels 0, 1, 2; kCodes entries each
  const uint8_t* const* images;        // imageCount PackedRgb8 buffers
  int32_t imageCount;
  UsableCodeRange codeRange;
  const float* exposure;               // imageCount entries
  const int32_t* lowerNeighbour;       // imageCount entries
  const int32_t* upperNeighbour;       // imageCount entries
};

// The plain form, written out step by step. Merges pixel `pixel` of every
// image into record[0..2]; codeTriples is working space of 3 * imageCount
// bytes.
void MergePixel(const MergeInputs& inputs, int64_t pixel, uint8_t* codeTriples,
                float* record);

// The value of a channel that no image weighted, given the exposure extremes.
float FallbackValue(const MergeInputs& inputs, int channel, float minExposure,
                    float maxExposure);

// Pixels first .. first + count - 1 by the plain form, into their records
// (three floats each, in pixel order).
void MergePixelsPlain(const MergeInputs& inputs, int64_t first, int64_t count,
                      uint8_t* codeTriples, float* records);

// Per-image flags of MergeTables::needsTest.
constexpr uint8_t kTestDarker = 1;
constexpr uint8_t kTestBrighter = 2;

// Per-call tables of the fast form. Every value the plain form computes per
// pixel from the code alone (the scaled weight and its product with the
// response) is looked up instead, and everything that depends only on the
// exposures (the factors, the exposure extremes and with them the fallback
// values) is computed once. Each table entry is the very value the plain
// form would compute, by the same operations.
struct MergeTables {
  // For channel c and code k, at [(c * kCodes + k) * 2]: w = weights[k] *
  // kWeightScale and then w * responseCurves[c][k]. Side by side so that one
  // 8-byte load serves both. 32-byte aligned.
  float* weightPairs;
  float* factor;       // per image: 1 / exposure[m]
  // Per image, which neighbour tests can fail: kTestDarker when it has a
  // lower neighbour, kTestBrighter when it has an upper one (comparing an
  // image with itself always passes).
  uint8_t* needsTest;
  float fallback[3];   // per channel: the value when no image weighted it
  // kMergeScratchBytesPerImage per image, 32-byte aligned: where a kernel
  // lays out what it needs of each image during one call.
  uint8_t* scratch;
};

constexpr std::size_t kMergeScratchBytesPerImage = 128;

// False when memory cannot be had; nothing is then left allocated.
bool BuildMergeTables(const MergeInputs& inputs, MergeTables* tables);
void ReleaseMergeTables(MergeTables* tables);

// The pixel kernels of one SIMD level: pixels first .. first + count - 1
// through the tables, into their records.
struct MergeKernels {
  void (*mergePixels)(const MergeInputs& inputs, const MergeTables& tables,
                      int64_t first, int64_t count, float* records);
};

MergeKernels MergeKernels_Scalar();  // kernels_scalar.cpp
MergeKernels MergeKernels_Sse2();    // kernels_sse2.cpp
MergeKernels MergeKernels_Avx2();    // kernels_avx2.cpp
MergeKernels MergeKernels_Neon();    // kernels_neon.cpp

// The set for `level`, or for the best level below it that this CPU runs.
MergeKernels MergeKernelsFor(SimdLevel level);

// The whole call behind the export: argument checks, per-call set-up, the
// pass over the pixels with its progress reports, cancellation and the
// release of everything on every way out. The export passes
// DetectSimdLevel(); tests force each level in turn and compare it with
// RunMergePlain, the same call through the plain form.
void RunMerge(const float* weights, const float* const* responseCurves,
              int32_t weightCount, int32_t width, int32_t height,
              const float* inverseExposures, const char* outputPath,
              int32_t imageCount, const uint8_t* const* images,
              ProgressCallback progress, SimdLevel level);

void RunMergePlain(const float* weights, const float* const* responseCurves,
                   int32_t weightCount, int32_t width, int32_t height,
                   const float* inverseExposures, const char* outputPath,
                   int32_t imageCount, const uint8_t* const* images,
                   ProgressCallback progress);

}  // namespace quorvel

#endif
