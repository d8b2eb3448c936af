// The export Run and the call behind it: argument checks, the set-up
// (merge_setup.cpp), and the pass over the pixels with its reports, which
// hands each block to the plain form or to the kernel of the chosen SIMD
// level.
#include "common/host_contract.h"
#include "common/memory.h"
#include "merge/merge.h"
#include "merge/record_stream.h"
#include "quorvel/apply_response.h"

namespace quorvel {

MergeKernels MergeKernelsFor(SimdLevel level) {
  return KernelsForLevel(level, MergeKernels_Scalar, MergeKernels_Sse2, MergeKernels_Avx2,
                         MergeKernels_Neon);
}

// Arguments outside the contract that would make the call read through a
// null pointer or size its arrays negatively: such a call does nothing at
// all. Checked in a fixed order; pixelCount is computed on the way.
static bool AcceptArguments(const float* weights,
                            const float* const* responseCurves, int32_t width,
                            int32_t height, const float* inverseExposures,
                            int32_t imageCount, const uint8_t* const* images,
                            int32_t* pixelCount) {
  if (imageCount < 0) return false;
  // A negative dimension is an empty image, whatever the other one is.
  int64_t product = 0;
  if (width >= 0 && height >= 0) {
    product = static_cast<int64_t>(width) * static_cast<int64_t>(height);
    if (product > INT32_MAX) return false;
  }
  *pixelCount = static_cast<int32_t>(product);
  if (weights == nullptr || responseCurves == nullptr) return false;
  for (int c = 0; c < kChannels; ++c) {
    if (responseCurves[c] == nullptr) return false;
  }
  if (imageCount > 0 && inverseExposures == nullptr) return false;
  if (imageCount > 0 && *pixelCount > 0) {
    if (images == nullptr) return false;
    for (int32_t m = 0; m < imageCount; ++m) {
      if (images[m] == nullptr) return false;
    }
  }
  return true;
}

// What the pass over the pixels needs: the plain form's working space, or
// the tables and the kernel of the chosen level.
struct PassWork {
  bool plain;
  uint8_t* codeTriples;   // plain form
  MergeTables tables;     // kernels
  MergeKernels kernels;
};

static void ReleasePassWork(PassWork* work) {
  Release(work->codeTriples);
  ReleaseMergeTables(&work->tables);
}

// `kernels` is nullptr for the plain form.
static bool AllocatePassWork(const MergeInputs& inputs,
                             const MergeKernels* kernels, PassWork* work) {
  work->plain = kernels == nullptr;
  work->codeTriples = nullptr;
  work->tables =
      MergeTables{nullptr, nullptr, nullptr, {0.0f, 0.0f, 0.0f}, nullptr};
  work->kernels = MergeKernels{nullptr};
  const std::size_t images = static_cast<std::size_t>(inputs.imageCount);
  if (work->plain) {
    work->codeTriples = AllocateArray<uint8_t>(images * kBytesPerPackedPixel);
    return work->codeTriples != nullptr;
  }
  work->kernels = *kernels;
  return BuildMergeTables(inputs, &work->tables);
}

static void MergeBlock(const MergeInputs& inputs, const PassWork& work,
                       int64_t first, int64_t count, float* records) {
  if (work.plain) {
    MergePixelsPlain(inputs, first, count, work.codeTriples, records);
  } else {
    work.kernels.mergePixels(inputs, work.tables, first, count, records);
  }
}

// The pass over the pixels. Blocks end at every report point and whenever
// the record buffer is full, so that at each report the file has been handed
// exactly the records of pixels 0 to p. Returns false when the host asked to
// stop.
static bool MergeAllPixels(const MergeInputs& inputs, int32_t pixelCount,
                           int32_t progressInterval, ProgressCallback progress,
                           const PassWork& work, RecordStream* stream) {
  int64_t p = 0;
  while (p < pixelCount) {
    // The first report point at or after p: the smallest multiple of the
    // interval that is not below p.
    const int64_t report =
        (p + progressInterval - 1) / progressInterval * progressInterval;
    int64_t end = report + 1 < pixelCount ? report + 1 : pixelCount;
    const int64_t room = static_cast<int64_t>(stream->capacity - stream->pending);
    if (end - p > room) end = p + room;

    MergeBlock(inputs, work, p, end - p, FreeRecordSlots(stream));
    stream->pending += static_cast<std::size_t>(end - p);
    p = end;

    if (end - 1 == report) {
      HandOverRecords(stream);
      if (ProgressAsksToStop(progress, static_cast<int32_t>(report),
                             inputs.imageCount)) {
        return false;
      }
    } else if (stream->pending == stream->capacity) {
      HandOverRecords(stream);
    }
  }
  return true;
}

// RunMerge and RunMergePlain; `kernels` is nullptr for the plain form.
static void MergeCall(const float* weights, const float* const* responseCurves,
                      int32_t weightCount, int32_t width, int32_t height,
                      const float* inverseExposures, const char* outputPath,
                      int32_t imageCount, const uint8_t* const* images,
                      ProgressCallback progress, const MergeKernels* kernels) {
  int32_t pixelCount = 0;
  if (!AcceptArguments(weights, responseCurves, width, height,
                       inverseExposures, imageCount, images, &pixelCount)) {
    return;
  }
  const int32_t progressInterval =
      pixelCount / 100 == 0 ? 1 : pixelCount / 100;

  MergeInputs inputs;
  inputs.weights = weights;
  inputs.responseCurves = responseCurves;
  inputs.images = images;
  inputs.imageCount = imageCount;
  inputs.codeRange = FindUsableCodeRange(weights, weightCount);
  float* exposure = ComputeExposures(inverseExposures, imageCount);
  if (exposure == nullptr) return;
  int32_t* lowerNeighbour = nullptr;
  int32_t* upperNeighbour = nullptr;
  if (!FindExposureNeighbours(exposure, imageCount, &lowerNeighbour,
                              &upperNeighbour)) {
    Release(exposure);
    return;
  }
  inputs.exposure = exposure;
  inputs.lowerNeighbour = lowerNeighbour;
  inputs.upperNeighbour = upperNeighbour;

  if (outputPath != nullptr) {
    RecordStream stream;
    if (OpenRecordStream(&stream, outputPath)) {
      PassWork work;
      if (!AllocatePassWork(inputs, kernels, &work)) {
        CloseRecordStream(&stream, outputPath, false);
      } else {
        const bool finished = MergeAllPixels(
            inputs, pixelCount, progressInterval, progress, work, &stream);
        CloseRecordStream(&stream, outputPath, finished);
        ReleasePassWork(&work);
      }
    }
  }

  Release(upperNeighbour);
  Release(lowerNeighbour);
  Release(exposure);
}

void RunMerge(const float* weights, const float* const* responseCurves,
              int32_t weightCount, int32_t width, int32_t height,
              const float* inverseExposures, const char* outputPath,
              int32_t imageCount, const uint8_t* const* images,
              ProgressCallback progress, SimdLevel level) {
  const MergeKernels kernels = MergeKernelsFor(level);
  MergeCall(weights, responseCurves, weightCount, width, height,
            inverseExposures, outputPath, imageCount, images, progress,
            &kernels);
}

void RunMergePlain(const float* weights, const float* const* responseCurves,
                   int32_t weightCount, int32_t width, int32_t height,
                   const float* inverseExposures, const char* outputPath,
                   int32_t imageCount, const uint8_t* const* images,
                   ProgressCallback progress) {
  MergeCall(weights, responseCurves, weightCount, width, height,
            inverseExposures, outputPath, imageCount, images, progress,
            nullptr);
}

}  // namespace quorvel

// The test-linked build of the library leaves the export out, so that a test
// linking it beside the shipped library calls the shipped export.
#if defined(QUORVEL_WITH_EXPORTS)
extern "C" QUORVEL_API void QUORVEL_CALL Run(const float* weights,
                                const float* const* responseCurves,
                                int32_t weightCount, int32_t width,
                                int32_t height, const float* inverseExposures,
                                const char* outputPath, int32_t imageCount,
                                const uint8_t* const* images,
                                ProgressCallback progress) {
  quorvel::RunMerge(weights, responseCurves, weightCount, width, height,
                    inverseExposures, outputPath, imageCount, images, progress,
                    quorvel::DetectSimdLevel());
}
#endif
