// The fast forms of both rescales and the two exports over them.
//
// One two-pass driver (with progress reports) and one interleaved driver
// (without), each a template over a row source: the caller's PackedRgb8
// buffer or the radiance file reader. Both run the tap tables through the
// kernels of the chosen SIMD level, and give the plain forms' bits.
#include <cstring>
#include <type_traits>

#include "common/host_contract.h"
#include "common/memory.h"
#include "common/platform_file.h"
#include "quorvel/rescale.h"
#include "rescale/radiance_reader.h"
#include "rescale/rescale.h"
#include "rescale/rescale_setup.h"
#include "rescale/running_sums.h"

namespace quorvel {

RescaleKernels RescaleKernelsFor(SimdLevel level) {
  return KernelsForLevel(level, RescaleKernels_Scalar, RescaleKernels_Sse2,
                         RescaleKernels_Avx2, RescaleKernels_Neon);
}

namespace {

// The kernels by element type: bytes for PackedRgb8, floats for radiance.
void RowBlockPass(const RescaleKernels& k, const uint8_t* const* rows, int32_t count,
                  int64_t sourceElements, const CubicTap* taps, int64_t outputs,
                  uint8_t* const* out, float* scratch) {
  k.rowBlockBytes(rows, count, sourceElements, taps, outputs, out, scratch);
}
void RowBlockPass(const RescaleKernels& k, const float* const* rows, int32_t count,
                  int64_t sourceElements, const CubicTap* taps, int64_t outputs,
                  float* const* out, float* scratch) {
  k.rowBlockFloats(rows, count, sourceElements, taps, outputs, out, scratch);
}
void ColumnPass(const RescaleKernels& k, const uint8_t* intermediate, int64_t stride,
                const CubicTap* taps, int64_t rows, int64_t begin, int64_t end,
                uint8_t* target, float* scratch) {
  k.columnBytes(intermediate, stride, taps, rows, begin, end, target, scratch);
}
void ColumnPass(const RescaleKernels& k, const float* intermediate, int64_t stride,
                const CubicTap* taps, int64_t rows, int64_t begin, int64_t end,
                float* target, float*) {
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

// Row sources: the caller's buffer or the radiance file, each taken front
// to back in chunks of rows as they are (bytes or floats). Allocate/Release
// its buffer (before any work, so that a failure leaves target untouched;
// mostChunkRows is the most rows one Chunk asks for), Open/Close the source;
// Chunk(first, count) gives rows first .. first+count-1 one after another,
// valid until the next Chunk, and ChunkRows() how many rows one Chunk may
// cover. A file's rows that no output needs are still read.
struct ByteRows {
  using Element = uint8_t;
  const uint8_t* source;
  int64_t sourceElements;
  int64_t sourceRows;

  bool Allocate(const RescaleSetup& setup, int32_t) {
    sourceElements = setup.sourceWidth * kChannels;
    sourceRows = setup.sourceHeight;
    return true;
  }
  void Release() {}
  bool Open() { return true; }
  void Close() {}
  // The caller's buffer holds every row at once.
  int64_t ChunkRows() const { return sourceRows > 0 ? sourceRows : 1; }
  const uint8_t* Chunk(int64_t first, int64_t) const { return source + first * sourceElements; }
};

// A chunk of rows of the radiance file is held twice over (the read area
// and the room for joining), so chunks of wide rows are kept to about this
// many bytes, though never under a block.
constexpr int64_t kChunkBytes = int64_t{5} << 19;

struct RadianceRows {
  using Element = float;
  const char* path;
  RadianceRowReader reader;
  int64_t chunkRows;

  bool Allocate(const RescaleSetup& setup, int32_t mostChunkRows) {
    const int64_t rowBytes = setup.sourceWidth * kRadianceBytesPerPixel;
    // Saturates: sizes past the 32-bit contract must not overflow here.
    const int64_t imageBytes =
        setup.sourceHeight != 0 && rowBytes > INT64_MAX / setup.sourceHeight
            ? INT64_MAX
            : rowBytes * setup.sourceHeight;
    chunkRows = mostChunkRows;
    if (rowBytes > 0 && chunkRows * rowBytes > kChunkBytes) {
      chunkRows = kChunkBytes / rowBytes > kBlockRows ? kChunkBytes / rowBytes : kBlockRows;
      if (chunkRows > mostChunkRows) chunkRows = mostChunkRows;
    }
    if (chunkRows > setup.sourceHeight) chunkRows = setup.sourceHeight > 0 ? setup.sourceHeight : 1;
    return AllocateRadianceRowReader(rowBytes, static_cast<int32_t>(chunkRows), imageBytes,
                                     &reader);
  }
  void Release() { ReleaseRadianceRowReader(&reader); }
  bool Open() {
    reader.stream = OpenSharedForReading(path);
    return reader.stream != nullptr;
  }
  void Close() { CloseStream(reader.stream); }
  // Read straight into the reader's buffer, a few blocks at a time.
  int64_t ChunkRows() const { return chunkRows; }
  const float* Chunk(int64_t, int64_t count) {
    return NextRadianceRows(&reader, static_cast<int32_t>(count));
  }
};

// Lines of the ring of the driver without a callback (see Interleaved).
constexpr int64_t kRingLines = 2 * kBlockRows;

// What the intermediate lines of a call hold.
enum class LineLayout {
  // A ring of kRingLines lines (the driver without a callback).
  kRing,
  // One line for each source row the column pass reads (NumberReadRows):
  // the intermediate image, less the rows no output needs.
  kReadRows,
  // The running column sums of the result, one line per result row,
  // followed by one block of intermediate lines (KeepsRunningSums). Asked
  // for as kReadRows; the tables decide.
  kRunningSums,
};

// The working memory of one call: intermediate lines, the source's row
// buffer and the tap tables. Everything at once, so that a failure leaves
// nothing held (and, since it comes before any work, target untouched and
// no report made).
template <typename Source>
struct Work {
  typename Source::Element* lines;  // laid out as `layout` says, with slack
  LineLayout layout;
  RescaleTapTables taps;
  int32_t* rowSlot;  // each source row's number among the rows read, or -1
  float* scratch;    // KernelScratchFloats floats
};

template <typename Source>
void ReleaseWork(Source& source, Work<Source>* work) {
  ReleaseAligned(work->lines);
  ReleaseAligned(work->rowSlot);
  ReleaseAligned(work->scratch);
  source.Release();
  ReleaseRescaleTapTables(&work->taps);
}

// The tables come first: how many lines there are can depend on them.
// `layout` is kRing or kReadRows; with kReadRows a radiance reduction may
// get kRunningSums instead.
template <typename Source>
bool AllocateWork(const RescaleSetup& setup, LineLayout layout, int64_t lineStride,
                  int32_t mostChunkRows, Source& source, Work<Source>* work) {
  using Element = typename Source::Element;
  work->lines = nullptr;
  work->layout = layout;
  work->rowSlot = nullptr;
  work->scratch = nullptr;
  const bool rows = source.Allocate(setup, mostChunkRows);
  bool taps = BuildRescaleTapTables(setup, &work->taps);
  if (taps) {
    work->rowSlot = static_cast<int32_t*>(AllocateWorking(setup.sourceHeight, sizeof(int32_t)));
    work->scratch = static_cast<float*>(AllocateWorking(
        KernelScratchFloats(setup.sourceWidth * kChannels), sizeof(float)));
    taps = work->rowSlot != nullptr && work->scratch != nullptr;
  }
  int64_t lineCount = kRingLines;
  if (taps) {
    const int64_t readRows = NumberReadRows(work->taps.column, setup.targetHeight,
                                            setup.sourceHeight, work->rowSlot);
    if (layout == LineLayout::kReadRows) {
      lineCount = readRows;
      if (std::is_same<Element, float>::value &&
          KeepsRunningSums(setup.targetHeight, readRows)) {
        work->layout = LineLayout::kRunningSums;
        lineCount = setup.targetHeight + kBlockRows;
      }
    }
  }
  if (taps) {
    work->lines = static_cast<Element*>(
        AllocateWorking(lineCount * lineStride + kRowSlack, sizeof(Element)));
  }
  if (work->lines == nullptr || !rows || !taps) {
    ReleaseWork(source, work);
    return false;
  }
  return true;
}

// The row pass's reports for steps *next .. last, in order, once rows 0 ..
// last are made; true when the host asks to stop (at the step just
// reported, so *next is then one past it).
bool ReportRowSteps(const RescaleSetup& setup, ProgressCallback progress, int64_t last,
                    int64_t* next) {
  for (; *next <= last; ++*next) {
    if (IsReportStep(*next, setup.progressInterval) &&
        ProgressAsksToStop(progress, static_cast<int32_t>(*next), setup.progressTotal)) {
      ++*next;
      return true;
    }
  }
  return false;
}

// The column pass runs in report blocks, columns that end where a report is
// due, so that at each report columns 0..j are complete and the rest
// untouched. Returns one past the last column of the block that starts at
// `column`.
int64_t ReportBlockEnd(int64_t column, int64_t sourceHeight,
                       int32_t progressInterval, int64_t targetWidth) {
  const int64_t remainder = (sourceHeight + column) % progressInterval;
  const int64_t reportColumn =
      remainder == 0 ? column : column + (progressInterval - remainder);
  return reportColumn < targetWidth ? reportColumn + 1 : targetWidth;
}

// The row pass of both drivers: the source rows that the column taps read
// (a reduction skips the rest), chunk by chunk, gathered into blocks of
// kBlockRows for the block kernels. lineFor(n, k) is where read row n, the
// block's k-th, is made; made(n, count, lines) follows each block (read
// rows n .. n+count-1 at lines[0 .. count-1]); rowsDone(i), called once all
// source rows up to i are made or known to be never needed, returns true to
// stop. Returns true when stopped so.
template <typename Source, typename LineFor, typename Made, typename RowsDone>
bool MakeRowsInBlocks(const RescaleSetup& setup, Source& source, const RescaleKernels& kernels,
                      const Work<Source>& work, LineFor lineFor, Made made, RowsDone rowsDone) {
  using Element = typename Source::Element;
  const int64_t sourceElements = setup.sourceWidth * kChannels;
  const int64_t chunkRows = source.ChunkRows();
  int64_t readRows = 0;
  for (int64_t chunk = 0; chunk < setup.sourceHeight; chunk += chunkRows) {
    const int64_t rowsLeft = setup.sourceHeight - chunk;
    const int64_t chunkEnd = chunk + (rowsLeft < chunkRows ? rowsLeft : chunkRows);
    const Element* read = source.Chunk(chunk, chunkEnd - chunk);
    // A block is made when full, and at the end of a chunk, whose rows are
    // gone after the next.
    const Element* rows[kBlockRows];
    Element* out[kBlockRows];
    int32_t count = 0;
    for (int64_t i = chunk; i <= chunkEnd; ++i) {
      const bool last = i == chunkEnd;
      if (!last && work.rowSlot[i] >= 0) {
        rows[count] = read + (i - chunk) * sourceElements;
        out[count] = lineFor(work.rowSlot[i], count);
        ++count;
      }
      if (count == kBlockRows || (last && count > 0)) {
        for (int32_t r = count; r < kBlockRows; ++r) rows[r] = rows[count - 1];
        RowBlockPass(kernels, rows, count, sourceElements, work.taps.row, setup.targetWidth,
                     out, work.scratch);
        made(readRows, count, out);
        readRows += count;
        count = 0;
      }
      if (count == 0 && rowsDone(last ? i - 1 : i)) return true;
    }
  }
  return false;
}

// With a progress callback: the intermediate image, row pass then column
// pass, with the plain form's reports and target states.
//
// The intermediate holds just the rows the column pass reads, or, for a
// radiance reduction to about half the rows or fewer, each block is added
// into the result rows' running sums at once (running_sums.h) and the
// column pass copies them. Each row's report comes, in order, once it and every
// row before it are made or known to be never needed, and a cancel stops
// right there: target is untouched until the column pass.
template <typename Source>
void TwoPasses(const RescaleSetup& setup, Source& source,
               typename Source::Element* target, const RescaleKernels& kernels,
               ProgressCallback progress) {
  using Element = typename Source::Element;
  const int64_t rowElements = setup.targetWidth * kChannels;
  Work<Source> work;
  if (!AllocateWork(setup, LineLayout::kReadRows, rowElements, kChunkRows, source, &work)) return;
  if (!source.Open()) {
    ReleaseWork(source, &work);
    return;
  }
  int64_t nextStep = 0;
  const bool sums = work.layout == LineLayout::kRunningSums;
  // With sums: the block's intermediate lines, and the first result row
  // still taking terms.
  Element* const blockLines = work.lines + setup.targetHeight * rowElements;
  int64_t lowestSum = 0;
  bool cancelled = MakeRowsInBlocks(
      setup, source, kernels, work,
      [&](int64_t n, int32_t k) {
        return sums ? blockLines + k * rowElements : work.lines + n * rowElements;
      },
      [&](int64_t n, int32_t count, Element* const* lines) {
        if constexpr (std::is_same<Element, float>::value) {
          if (sums) {
            AddBlockToSums(kernels, work.taps.column, setup.targetHeight, n, count, lines,
                           rowElements, work.lines, &lowestSum);
          }
        }
      },
      [&](int64_t i) { return ReportRowSteps(setup, progress, i, &nextStep); });
  // Finished sums are result rows already: the column pass copies them.
  if (sums) SumsAsRows(work.taps.column, setup.targetHeight);
  for (int64_t column = 0; column < setup.targetWidth && !cancelled;) {
    const int64_t end = ReportBlockEnd(column, setup.sourceHeight,
                                       setup.progressInterval, setup.targetWidth);
    ColumnPass(kernels, work.lines, rowElements, work.taps.column, setup.targetHeight,
               column * kChannels, end * kChannels, target, work.scratch);
    const int64_t step = setup.sourceHeight + end - 1;
    cancelled = IsReportStep(step, setup.progressInterval) &&
                ProgressAsksToStop(progress, static_cast<int32_t>(step), setup.progressTotal);
    column = end;
  }
  ReleaseWork(source, &work);
  source.Close();
}

// Without a progress callback nothing between the start and the end of a
// call can be observed, so the two passes are interleaved: the rows are
// made in blocks as above, into a ring of kRingLines lines, and each output
// row is made as soon as the rows of its taps are. The values are the
// two-pass values: the same tables, kernels and store rules, applied in
// another order.
//
// The read rows an output row needs only move forward: its first tap never
// lies before the first tap of the row above it (positions grow, and tap
// indices convert to float in increasing order), and it needs at most five
// consecutive rows. Every output row that is still waiting needs no row
// more than four before the rows made so far, so a block of kBlockRows
// more, written over the rows kRingLines before them, never replaces a row
// still needed.

template <typename Source>
void Interleaved(const RescaleSetup& setup, Source& source,
                 typename Source::Element* target, const RescaleKernels& kernels) {
  using Element = typename Source::Element;
  const int64_t rowElements = setup.targetWidth * kChannels;
  // Ring lines are kept a little apart, each with the row kernels' slack.
  const int64_t ringStride = rowElements + kRowSlack;
  Work<Source> work;
  if (!AllocateWork(setup, LineLayout::kRing, ringStride, kChunkRows, source, &work)) return;
  if (!source.Open()) {
    ReleaseWork(source, &work);
    return;
  }
  auto line = [&](int64_t n) { return work.lines + (n % kRingLines) * ringStride; };
  // Makes every output row from `next` on whose taps read only rows below
  // `made` (or none).
  int64_t next = 0;
  auto combineUpTo = [&](int64_t made) {
    for (; next < setup.targetHeight; ++next) {
      const CubicTap& tap = work.taps.column[next];
      int64_t first = 0, last = -1;
      const bool reads = RowsOfTap(tap, &first, &last);
      if (reads && last >= made) return;
      const Element* tapRows[5] = {};
      for (int64_t i = first; reads && i <= last; ++i) tapRows[i - first] = line(i);
      Combine(kernels, tapRows, tap, rowElements, target + next * rowElements);
    }
  };
  MakeRowsInBlocks(
      setup, source, kernels, work, [&](int64_t n, int32_t) { return line(n); },
      [&](int64_t n, int32_t count, Element* const*) { combineUpTo(n + count); },
      [](int64_t) { return false; });
  combineUpTo(INT64_MAX);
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
  ByteRows rows{source, 0, 0};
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
  RadianceRows rows{sourcePath, RadianceRowReader{}, 1};
  RescaleFrom(setup, rows, target, kernels, progress);
}

}  // namespace quorvel

// The test-linked build of the library leaves the exports out, so that a
// test linking it beside the shipped library calls the shipped exports.
#if defined(QUORVEL_WITH_EXPORTS)
extern "C" QUORVEL_API void QUORVEL_CALL RunRescale_Byte(
    float cubicParameter, const uint8_t* source, uint8_t* target,
    int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth,
    int32_t targetHeight, ProgressCallback progress) {
  quorvel::RescaleBytes(cubicParameter, source, target, sourceWidth,
                        sourceHeight, targetWidth, targetHeight, progress,
                        quorvel::DetectSimdLevel());
}

extern "C" QUORVEL_API void QUORVEL_CALL RunRescale_Single(
    float cubicParameter, const char* sourcePath, float* target,
    int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth,
    int32_t targetHeight, ProgressCallback progress) {
  quorvel::RescaleRadiance(cubicParameter, sourcePath, target, sourceWidth,
                           sourceHeight, targetWidth, targetHeight, progress,
                           quorvel::DetectSimdLevel());
}
#endif
