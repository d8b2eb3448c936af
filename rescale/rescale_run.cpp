// The fast forms of both rescales and the two exports over them.
//
// One two-pass driver (with progress reports) and one interleaved driver
// (without), each a template over a row source: the caller's PackedRgb8
// buffer or the radiance file reader. Both run the tap tables through the
// kernels of the chosen SIMD level, and give the plain forms' bits.
#include "common/host_contract.h"
#include "common/memory.h"
#include "common/platform_file.h"
#include "quorvel/rescale.h"
#include "rescale/cubic.h"
#include "rescale/radiance_reader.h"
#include "rescale/rescale.h"

namespace quorvel {

static float StepBetween(int32_t sourceSize, int32_t targetSize) {
  // With no output samples the step is never used; skipping the division
  // keeps a division by zero out of the program.
  if (targetSize == 0) return 0.0f;
  return static_cast<float>(sourceSize) / static_cast<float>(targetSize);
}

bool PrepareRescale(const void* source, const void* target, float cubicParameter,
                    int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth,
                    int32_t targetHeight, RescaleSetup* setup) {
  if (source == nullptr || target == nullptr) return false;
  setup->coefficients = DeriveCubicCoefficients(cubicParameter);
  if (sourceWidth < 0 || sourceHeight < 0 || targetWidth < 0 ||
      targetHeight < 0) {
    return false;
  }
  const int64_t sizeSum = static_cast<int64_t>(sourceWidth) + sourceHeight;
  const int64_t stepCount = static_cast<int64_t>(sourceHeight) + targetWidth;
  if (sizeSum > INT32_MAX || stepCount > INT32_MAX) return false;
  setup->stepX = StepBetween(sourceWidth, targetWidth);
  setup->stepY = StepBetween(sourceHeight, targetHeight);
  setup->progressTotal = sizeSum > 100 ? static_cast<int32_t>(sizeSum) : 100;
  setup->progressInterval = setup->progressTotal / 100;
  setup->sourceWidth = sourceWidth;
  setup->sourceHeight = sourceHeight;
  setup->targetWidth = targetWidth;
  setup->targetHeight = targetHeight;
  return true;
}

RescaleKernels RescaleKernelsFor(SimdLevel level) {
  return KernelsForLevel(level, ScalarRescaleKernels, Sse2RescaleKernels,
                         Avx2RescaleKernels);
}

namespace {

// The kernels by element type: bytes for PackedRgb8, floats for radiance.
void RowPass(const RescaleKernels& k, const float* row, const CubicTap* taps,
             int64_t outputs, uint8_t* out) {
  k.rowBytes(row, taps, outputs, out);
}
void RowPass(const RescaleKernels& k, const float* row, const CubicTap* taps,
             int64_t outputs, float* out) {
  k.rowFloats(row, taps, outputs, out);
}
void ColumnPass(const RescaleKernels& k, const uint8_t* intermediate, int64_t stride,
                const CubicTap* taps, int64_t rows, int64_t begin, int64_t end,
                uint8_t* target) {
  k.columnBytes(intermediate, stride, taps, rows, begin, end, target);
}
void ColumnPass(const RescaleKernels& k, const float* intermediate, int64_t stride,
                const CubicTap* taps, int64_t rows, int64_t begin, int64_t end,
                float* target) {
  k.columnFloats(intermediate, stride, taps, rows, begin, end, target);
}
void Combine(const RescaleKernels& k, const uint8_t* const* rows, const CubicTap& tap,
             int64_t length, uint8_t* out) {
  k.combineBytes(rows, tap, length, out);
}
void Combine(const RescaleKernels& k, const float* const* rows, const CubicTap& tap,
             int64_t length, float* out) {
  k.combineFloats(rows, tap, length, out);
}

// Row sources. Each gives the source rows in order as interleaved floats
// with kRowSlack readable floats after them: Allocate/Release its buffer
// (before any work, so that a failure leaves target untouched), Open/Close
// the source, Next(i) for row i, Skip() for a row that is never resampled.
struct ByteRows {
  using Element = uint8_t;
  const uint8_t* source;
  const RescaleKernels* kernels;
  int64_t sourceElements;
  float* row;  // one source row as floats, with slack (zeroed)

  bool Allocate(const RescaleSetup& setup) {
    sourceElements = setup.sourceWidth * kChannels;
    row = static_cast<float*>(AllocateWorking(sourceElements + kRowSlack, sizeof(float)));
    if (row == nullptr) return false;
    for (int64_t i = 0; i < kRowSlack; ++i) row[sourceElements + i] = 0.0f;
    return true;
  }
  void Release() { ReleaseAligned(row); row = nullptr; }
  bool Open() { return true; }
  void Close() {}
  const float* Next(int64_t i) {
    kernels->bytesToFloats(source + i * sourceElements, sourceElements, row);
    return row;
  }
  void Skip() {}
};

struct RadianceRows {
  using Element = float;
  const char* path;
  RadianceRowReader reader;

  bool Allocate(const RescaleSetup& setup) {
    const int64_t rowBytes = setup.sourceWidth * kRadianceBytesPerPixel;
    // Saturates: sizes past the 32-bit contract must not overflow here.
    const int64_t imageBytes =
        setup.sourceHeight != 0 && rowBytes > INT64_MAX / setup.sourceHeight
            ? INT64_MAX
            : rowBytes * setup.sourceHeight;
    return AllocateRadianceRowReader(rowBytes, imageBytes, &reader);
  }
  void Release() { ReleaseRadianceRowReader(&reader); }
  bool Open() {
    reader.stream = OpenSharedForReading(path);
    return reader.stream != nullptr;
  }
  void Close() { CloseStream(reader.stream); }
  const float* Next(int64_t) { return NextRadianceRow(&reader); }
  // The file is read front to back, so a row no output needs is still read.
  void Skip() { NextRadianceRow(&reader); }
};

// The working memory of one call: intermediate lines (the whole intermediate
// image, or the ring of a few rows), the source's row buffer and the tap
// tables. Everything at once, so that a failure leaves nothing held (and,
// since it comes before any work, target untouched and no report made).
template <typename Source>
struct Work {
  typename Source::Element* lines;  // lineCount lines, lineStride apart, with slack
  RescaleTapTables taps;
};

template <typename Source>
void ReleaseWork(Source& source, Work<Source>* work) {
  ReleaseAligned(work->lines);
  source.Release();
  ReleaseRescaleTapTables(&work->taps);
}

template <typename Source>
bool AllocateWork(const RescaleSetup& setup, int64_t lineCount, int64_t lineStride,
                  Source& source, Work<Source>* work) {
  using Element = typename Source::Element;
  work->lines = static_cast<Element*>(
      AllocateWorking(lineCount * lineStride + kRowSlack, sizeof(Element)));
  const bool rows = source.Allocate(setup);
  const bool taps = BuildRescaleTapTables(setup, &work->taps);
  if (work->lines == nullptr || !rows || !taps) {
    ReleaseWork(source, work);
    return false;
  }
  return true;
}

// The column pass runs in blocks of columns that end where a report is due,
// so that at each report columns 0..j are complete and the rest untouched.
// Returns one past the last column of the block that starts at `column`.
int64_t ColumnBlockEnd(int64_t column, int64_t sourceHeight,
                       int32_t progressInterval, int64_t targetWidth) {
  const int64_t remainder = (sourceHeight + column) % progressInterval;
  const int64_t reportColumn =
      remainder == 0 ? column : column + (progressInterval - remainder);
  return reportColumn < targetWidth ? reportColumn + 1 : targetWidth;
}

// With a progress callback: the whole intermediate image, row pass then
// column pass, with the plain form's reports and target states.
template <typename Source>
void TwoPasses(const RescaleSetup& setup, Source& source,
               typename Source::Element* target, const RescaleKernels& kernels,
               ProgressCallback progress) {
  const int64_t rowElements = setup.targetWidth * kChannels;
  Work<Source> work;
  if (!AllocateWork(setup, setup.sourceHeight, rowElements, source, &work)) return;
  if (!source.Open()) {
    ReleaseWork(source, &work);
    return;
  }
  bool cancelled = false;
  for (int64_t i = 0; i < setup.sourceHeight && !cancelled; ++i) {
    RowPass(kernels, source.Next(i), work.taps.row, setup.targetWidth,
            work.lines + i * rowElements);
    cancelled = IsReportStep(i, setup.progressInterval) &&
                ProgressAsksToStop(progress, static_cast<int32_t>(i), setup.progressTotal);
  }
  for (int64_t column = 0; column < setup.targetWidth && !cancelled;) {
    const int64_t end = ColumnBlockEnd(column, setup.sourceHeight,
                                       setup.progressInterval, setup.targetWidth);
    ColumnPass(kernels, work.lines, rowElements, work.taps.column, setup.targetHeight,
               column * kChannels, end * kChannels, target);
    const int64_t step = setup.sourceHeight + end - 1;
    cancelled = IsReportStep(step, setup.progressInterval) &&
                ProgressAsksToStop(progress, static_cast<int32_t>(step), setup.progressTotal);
    column = end;
  }
  ReleaseWork(source, &work);
  source.Close();
}

// Without a progress callback nothing between the start and the end of a
// call can be observed, so the two passes are interleaved: each output row
// is made as soon as the rows of its taps are resampled, and only the last
// kRingRows of them are kept. The values are the two-pass values: the same
// tables, kernels and store rules, applied in another order.
//
// The rows an output row needs only move forward: its first tap never lies
// before the first tap of the row above it (positions grow, and tap
// indices convert to float in increasing order), and it needs at most five
// consecutive rows. So rows skipped once are never needed again, and a row
// lives in slot (row mod kRingRows) until a row five further on replaces it.
constexpr int64_t kRingRows = 5;

// The source rows [*first, *last] that `tap` reads; false when it reads none.
bool RowsOfTap(const CubicTap& tap, int64_t* first, int64_t* last) {
  if (tap.count == kBorderTap) {
    *first = *last = tap.first;
    return true;
  }
  if (tap.count <= 0) return false;
  *first = tap.first;
  *last = static_cast<int64_t>(tap.first) + tap.count - 1;
  return true;
}

template <typename Source>
void Interleaved(const RescaleSetup& setup, Source& source,
                 typename Source::Element* target, const RescaleKernels& kernels) {
  using Element = typename Source::Element;
  const int64_t rowElements = setup.targetWidth * kChannels;
  // Ring rows are kept a little apart, each with the row kernels' slack.
  const int64_t ringStride = rowElements + kRowSlack;
  Work<Source> work;
  if (!AllocateWork(setup, kRingRows, ringStride, source, &work)) return;
  if (!source.Open()) {
    ReleaseWork(source, &work);
    return;
  }
  int64_t nextRow = 0;  // rows below this are taken from the source
  for (int64_t r = 0; r < setup.targetHeight; ++r) {
    const CubicTap& tap = work.taps.column[r];
    int64_t first = 0, last = -1;
    const bool reads = RowsOfTap(tap, &first, &last);
    for (; nextRow <= last; ++nextRow) {
      if (nextRow < first) {
        source.Skip();  // never needed
        continue;
      }
      RowPass(kernels, source.Next(nextRow), work.taps.row, setup.targetWidth,
              work.lines + (nextRow % kRingRows) * ringStride);
    }
    const Element* tapRows[kRingRows] = {};
    for (int64_t i = first; reads && i <= last; ++i) {
      tapRows[i - first] = work.lines + (i % kRingRows) * ringStride;
    }
    Combine(kernels, tapRows, tap, rowElements, target + r * rowElements);
  }
  // The rest of the source is taken as the two-pass form takes it, though no
  // output needs it.
  for (; nextRow < setup.sourceHeight; ++nextRow) source.Skip();
  ReleaseWork(source, &work);
  source.Close();
}

template <typename Source>
void RescaleFrom(const RescaleSetup& setup, Source& source,
                 typename Source::Element* target, const RescaleKernels& kernels,
                 ProgressCallback progress) {
  if (progress == nullptr) {
    Interleaved(setup, source, target, kernels);
  } else {
    TwoPasses(setup, source, target, kernels, progress);
  }
}

}  // namespace

void RescaleBytes(float cubicParameter, const uint8_t* source, uint8_t* target,
                  int32_t sourceWidth, int32_t sourceHeight,
                  int32_t targetWidth, int32_t targetHeight,
                  ProgressCallback progress, SimdLevel level) {
  RescaleSetup setup;
  if (!PrepareRescale(source, target, cubicParameter, sourceWidth, sourceHeight,
                      targetWidth, targetHeight, &setup)) return;
  const RescaleKernels kernels = RescaleKernelsFor(level);
  ByteRows rows{source, &kernels, 0, nullptr};
  RescaleFrom(setup, rows, target, kernels, progress);
}

void RescaleRadiance(float cubicParameter, const char* sourcePath,
                     float* target, int32_t sourceWidth, int32_t sourceHeight,
                     int32_t targetWidth, int32_t targetHeight,
                     ProgressCallback progress, SimdLevel level) {
  RescaleSetup setup;
  if (!PrepareRescale(sourcePath, target, cubicParameter, sourceWidth, sourceHeight,
                      targetWidth, targetHeight, &setup)) return;
  const RescaleKernels kernels = RescaleKernelsFor(level);
  RadianceRows rows{sourcePath, RadianceRowReader{}};
  RescaleFrom(setup, rows, target, kernels, progress);
}

}  // namespace quorvel

// The test-linked build of the library leaves the exports out, so that a
// test linking it beside the shipped library calls the shipped exports.
#if defined(QUORVEL_WITH_EXPORTS)
extern "C" QUORVEL_API void RunRescale_Byte(
    float cubicParameter, const uint8_t* source, uint8_t* target,
    int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth,
    int32_t targetHeight, ProgressCallback progress) {
  quorvel::RescaleBytes(cubicParameter, source, target, sourceWidth,
                        sourceHeight, targetWidth, targetHeight, progress,
                        quorvel::DetectSimdLevel());
}

extern "C" QUORVEL_API void RunRescale_Single(
    float cubicParameter, const char* sourcePath, float* target,
    int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth,
    int32_t targetHeight, ProgressCallback progress) {
  quorvel::RescaleRadiance(cubicParameter, sourcePath, target, sourceWidth,
                           sourceHeight, targetWidth, targetHeight, progress,
                           quorvel::DetectSimdLevel());
}
#endif
