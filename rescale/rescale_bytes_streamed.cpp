// The 8-bit resize without reports: output rows made as soon as their
// intermediate rows exist, five intermediate rows kept at a time.
#include "common/image_layout.h"
#include "rescale/rescale_streamed.h"
#include "rescale/resize_buffers.h"
#include "rescale/row_ring.h"

namespace quorvel {

void RescaleBytesStreamed(const RescaleSetup& setup, const uint8_t* source,
                          uint8_t* target, const ResampleKernels& kernels) {
  const int64_t sourceElements = setup.sourceWidth * kChannels;
  // Ring rows are kept a little apart, each with the row kernels' slack.
  const int64_t ringStride = setup.targetWidth * kChannels + kRowSlack;
  ByteResizeBuffers buffers;
  if (!AllocateByteResizeBuffers(setup, kRingRows, ringStride, &buffers)) return;

  const int64_t rowElements = setup.targetWidth * kChannels;
  int64_t nextRow = 0;  // rows below this are resampled or never needed
  for (int64_t r = 0; r < setup.targetHeight; ++r) {
    const CubicTap& tap = buffers.taps.column[r];
    int64_t first = 0, last = -1;
    const bool reads = RowsOfTap(tap, &first, &last);
    for (int64_t i = nextRow > first ? nextRow : first; i <= last; ++i) {
      kernels.bytesToFloats(source + i * sourceElements, sourceElements, buffers.row);
      kernels.rowBytes(buffers.row, buffers.taps.row, setup.targetWidth,
                       buffers.lines + (i % kRingRows) * ringStride);
    }
    if (last + 1 > nextRow) nextRow = last + 1;
    const uint8_t* tapRows[kRingRows] = {};
    for (int64_t i = first; reads && i <= last; ++i) {
      tapRows[i - first] = buffers.lines + (i % kRingRows) * ringStride;
    }
    kernels.combineBytes(tapRows, tap, rowElements, target + r * rowElements);
  }
  ReleaseByteResizeBuffers(&buffers);
}

}  // namespace quorvel
