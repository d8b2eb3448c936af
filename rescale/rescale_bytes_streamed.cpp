// The 8-bit resize without reports: output rows made as soon as their
// intermediate rows exist, five intermediate rows kept at a time.
#include "common/image_layout.h"
#include "rescale/rescale_streamed.h"
#include "rescale/row_ring.h"
#include "rescale/tap_table_builder.h"
#include "rescale/working_buffers.h"

namespace quorvel {

namespace {

struct StreamedByteBuffers {
  uint8_t* ring;
  float* row;
  CubicTap* rowTaps;
  CubicTap* columnTaps;
};

void ReleaseStreamedByteBuffers(StreamedByteBuffers* buffers) {
  ReleaseWorking(buffers->ring);
  ReleaseWorking(buffers->row);
  ReleaseWorking(buffers->rowTaps);
  ReleaseWorking(buffers->columnTaps);
}

}  // namespace

void RescaleBytesStreamed(const RescaleSetup& setup, const uint8_t* source,
                          uint8_t* target, const ResampleKernels& kernels) {
  const int64_t sourceElements = setup.sourceWidth * kChannels;
  // Ring rows are kept a little apart, each with the row kernels' slack.
  const int64_t ringStride = setup.targetWidth * kChannels + kRowSlack;
  StreamedByteBuffers buffers;
  buffers.ring = static_cast<uint8_t*>(AllocateWorking(ringStride * kRingRows, 1));
  buffers.row = static_cast<float*>(AllocateWorking(sourceElements + kRowSlack, sizeof(float)));
  buffers.rowTaps = static_cast<CubicTap*>(AllocateWorking(setup.targetWidth, sizeof(CubicTap)));
  buffers.columnTaps =
      static_cast<CubicTap*>(AllocateWorking(setup.targetHeight, sizeof(CubicTap)));
  if (!buffers.ring || !buffers.row || !buffers.rowTaps || !buffers.columnTaps) {
    ReleaseStreamedByteBuffers(&buffers);
    return;
  }
  BuildTapTable(setup.stepX, setup.targetWidth, static_cast<int32_t>(setup.sourceWidth),
                setup.coefficients, setup.cubicParameter, buffers.rowTaps);
  BuildTapTable(setup.stepY, setup.targetHeight, static_cast<int32_t>(setup.sourceHeight),
                setup.coefficients, setup.cubicParameter, buffers.columnTaps);
  for (int64_t i = 0; i < kRowSlack; ++i) buffers.row[sourceElements + i] = 0.0f;

  const int64_t rowElements = setup.targetWidth * kChannels;
  int64_t nextRow = 0;  // rows below this are resampled or never needed
  for (int64_t r = 0; r < setup.targetHeight; ++r) {
    const CubicTap& tap = buffers.columnTaps[r];
    int64_t first = 0, last = -1;
    const bool reads = RowsOfTap(tap, &first, &last);
    for (int64_t i = nextRow > first ? nextRow : first; i <= last; ++i) {
      kernels.bytesToFloats(source + i * sourceElements, sourceElements, buffers.row);
      kernels.rowBytes(buffers.row, buffers.rowTaps, setup.targetWidth,
                       buffers.ring + (i % kRingRows) * ringStride);
    }
    if (last + 1 > nextRow) nextRow = last + 1;
    const uint8_t* tapRows[kRingRows] = {};
    for (int64_t i = first; reads && i <= last; ++i) {
      tapRows[i - first] = buffers.ring + (i % kRingRows) * ringStride;
    }
    kernels.combineBytes(tapRows, tap, rowElements, target + r * rowElements);
  }
  ReleaseStreamedByteBuffers(&buffers);
}

}  // namespace quorvel
