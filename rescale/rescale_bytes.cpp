// Two-pass resize of a PackedRgb8 image through per-call tap tables and the
// vector kernels; the same bits, reports and target states as the plain
// form.
#include "common/image_layout.h"
#include "common/progress.h"
#include "rescale/kernel_dispatch.h"
#include "rescale/rescale_operations.h"
#include "rescale/rescale_setup.h"
#include "rescale/rescale_streamed.h"
#include "rescale/resize_buffers.h"

namespace quorvel {

void RescaleBytes(float cubicParameter, const uint8_t* source, uint8_t* target,
                  int32_t sourceWidth, int32_t sourceHeight,
                  int32_t targetWidth, int32_t targetHeight,
                  ProgressCallback progress, SimdLevel level) {
  if (source == nullptr || target == nullptr) return;
  RescaleSetup setup;
  if (!PrepareRescale(cubicParameter, sourceWidth, sourceHeight, targetWidth,
                      targetHeight, &setup)) {
    return;
  }
  const ResampleKernels kernels = KernelsFor(level);
  if (progress == nullptr) {
    RescaleBytesStreamed(setup, source, target, kernels);
    return;
  }
  const int64_t sourceElements = setup.sourceWidth * kChannels;
  const int64_t rowElements = setup.targetWidth * kChannels;
  ByteResizeBuffers buffers;
  if (!AllocateByteResizeBuffers(setup, setup.sourceHeight, rowElements, &buffers)) return;

  // Rows in blocks; each row's report still comes after that row is made,
  // in order, and a cancel stops before the next block.
  for (int64_t block = 0; block < setup.sourceHeight; block += kBlockRows) {
    const int64_t remaining = setup.sourceHeight - block;
    const int32_t count = remaining < kBlockRows ? static_cast<int32_t>(remaining) : kBlockRows;
    const uint8_t* rows[kBlockRows];
    uint8_t* out[kBlockRows];
    for (int32_t r = 0; r < kBlockRows; ++r) {
      const int64_t i = block + (r < count ? r : count - 1);
      rows[r] = source + i * sourceElements;
      out[r] = buffers.lines + i * rowElements;
    }
    kernels.rowBlockBytes(rows, count, sourceElements, buffers.taps.row, setup.targetWidth,
                          out, buffers.row);
    for (int64_t i = block; i < block + count; ++i) {
      if (IsReportStep(i, setup.progressInterval) &&
          ProgressAsksToStop(progress, static_cast<int32_t>(i), setup.progressTotal)) {
        ReleaseByteResizeBuffers(&buffers);
        return;
      }
    }
  }

  for (int64_t column = 0; column < setup.targetWidth;) {
    const int64_t end = ColumnBlockEnd(column, setup.sourceHeight,
                                       setup.progressInterval,
                                       setup.targetWidth);
    kernels.columnBytes(buffers.lines, rowElements, buffers.taps.column,
                        setup.targetHeight, column * kChannels, end * kChannels,
                        target, buffers.row);
    const int64_t step = setup.sourceHeight + end - 1;
    if (IsReportStep(step, setup.progressInterval) &&
        ProgressAsksToStop(progress, static_cast<int32_t>(step), setup.progressTotal)) {
      break;
    }
    column = end;
  }
  ReleaseByteResizeBuffers(&buffers);
}

}  // namespace quorvel
