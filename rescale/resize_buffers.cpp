#include "rescale/resize_buffers.h"

#include "common/image_layout.h"
#include "rescale/resample_kernels.h"
#include "rescale/working_buffers.h"

namespace quorvel {

namespace {

// The tap tables, then (with kLinePerReadRow) the row numbering, then the
// lines: how many lines there are can depend on the tables. Returns the
// line count, or -1 when memory cannot be had (what was had is left in
// the fields, for the caller's release).
int64_t PrepareLines(const RescaleSetup& setup, int64_t lineCount, ResizeTapTables* taps,
                     int32_t** rowSlot) {
  *rowSlot = nullptr;
  if (!BuildResizeTapTables(setup, taps)) return -1;
  if (lineCount != kLinePerReadRow) return lineCount;
  *rowSlot = static_cast<int32_t*>(AllocateWorking(setup.sourceHeight, sizeof(int32_t)));
  if (*rowSlot == nullptr) return -1;
  return NumberReadRows(taps->column, setup.targetHeight, setup.sourceHeight, *rowSlot);
}

}  // namespace

bool AllocateByteResizeBuffers(const RescaleSetup& setup, int64_t lineCount,
                               int64_t lineStride, ByteResizeBuffers* buffers) {
  const int64_t sourceElements = setup.sourceWidth * kChannels;
  buffers->lines = nullptr;
  // Also the row-block kernels' scratch, which is at least this long.
  buffers->row = static_cast<float*>(
      AllocateWorking(RowBlockScratchFloats(sourceElements), sizeof(float)));
  const int64_t lines = PrepareLines(setup, lineCount, &buffers->taps, &buffers->rowSlot);
  if (lines >= 0) {
    buffers->lines = static_cast<uint8_t*>(AllocateWorking(lines * lineStride + kRowSlack, 1));
  }
  if (buffers->lines == nullptr || buffers->row == nullptr) {
    ReleaseByteResizeBuffers(buffers);
    return false;
  }
  for (int64_t i = 0; i < kRowSlack; ++i) buffers->row[sourceElements + i] = 0.0f;
  return true;
}

void ReleaseByteResizeBuffers(ByteResizeBuffers* buffers) {
  ReleaseWorking(buffers->lines);
  ReleaseWorking(buffers->rowSlot);
  ReleaseWorking(buffers->row);
  ReleaseResizeTapTables(&buffers->taps);
}

bool AllocateRadianceResizeBuffers(const RescaleSetup& setup, int64_t lineCount,
                                   int64_t lineStride, int32_t readRows,
                                   RadianceResizeBuffers* buffers) {
  buffers->reader.block = nullptr;
  buffers->lines = nullptr;
  buffers->scratch = static_cast<float*>(
      AllocateWorking(RowBlockScratchFloats(setup.sourceWidth * kChannels), sizeof(float)));
  const int64_t rowBytes = setup.sourceWidth * kRadianceBytesPerPixel;
  // Saturates: sizes past the 32-bit contract must not overflow here.
  const int64_t imageBytes =
      setup.sourceHeight != 0 && rowBytes > INT64_MAX / setup.sourceHeight
          ? INT64_MAX
          : rowBytes * setup.sourceHeight;
  const bool reader =
      AllocateRadianceRowReader(rowBytes, readRows, imageBytes, &buffers->reader);
  const int64_t lines = PrepareLines(setup, lineCount, &buffers->taps, &buffers->rowSlot);
  if (lines >= 0) {
    buffers->lines = static_cast<float*>(
        AllocateWorking(lines * lineStride + kRowSlack, sizeof(float)));
  }
  if (buffers->lines == nullptr || buffers->scratch == nullptr || !reader) {
    ReleaseRadianceResizeBuffers(buffers);
    return false;
  }
  return true;
}

void ReleaseRadianceResizeBuffers(RadianceResizeBuffers* buffers) {
  ReleaseWorking(buffers->lines);
  ReleaseWorking(buffers->rowSlot);
  ReleaseWorking(buffers->scratch);
  buffers->scratch = nullptr;
  ReleaseRadianceRowReader(&buffers->reader);
  ReleaseResizeTapTables(&buffers->taps);
}

}  // namespace quorvel
