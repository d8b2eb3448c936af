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
  if (!AllocateByteResizeBuffers(setup, kLinePerReadRow, rowElements, &buffers)) return;

  // Only the rows the column pass reads are made, gathered into blocks of
  // kBlockRows; each row's report comes, in order, once it and every row
  // before it are made (or never needed), and a cancel stops there.
  const uint8_t* rows[kBlockRows];
  uint8_t* out[kBlockRows];
  int32_t count = 0;
  int64_t nextStep = 0;
  for (int64_t i = 0; i <= setup.sourceHeight; ++i) {
    const bool last = i == setup.sourceHeight;
    if (!last && buffers.rowSlot[i] >= 0) {
      rows[count] = source + i * sourceElements;
      out[count] = buffers.lines + buffers.rowSlot[i] * rowElements;
      ++count;
    }
    if (count == kBlockRows || (last && count > 0)) {
      for (int32_t r = count; r < kBlockRows; ++r) rows[r] = rows[count - 1];
      kernels.rowBlockBytes(rows, count, sourceElements, buffers.taps.row, setup.targetWidth,
                            out, buffers.row);
      count = 0;
    }
    if (count == 0 &&
        ReportRowSteps(setup, progress, last ? setup.sourceHeight - 1 : i, &nextStep)) {
      ReleaseByteResizeBuffers(&buffers);
      return;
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
