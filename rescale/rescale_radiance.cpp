// Two-pass resize of a radiance file through per-call tap tables and the
// vector kernels, reading the file in large page-aligned blocks; the same bits,
// reports and target states as the plain form.
#include "common/image_layout.h"
#include "common/platform_file.h"
#include "common/progress.h"
#include "rescale/kernel_dispatch.h"
#include "rescale/rescale_operations.h"
#include "rescale/rescale_setup.h"
#include "rescale/rescale_streamed.h"
#include "rescale/resize_buffers.h"

namespace quorvel {

void RescaleRadiance(float cubicParameter, const char* sourcePath,
                     float* target, int32_t sourceWidth, int32_t sourceHeight,
                     int32_t targetWidth, int32_t targetHeight,
                     ProgressCallback progress, SimdLevel level) {
  if (sourcePath == nullptr || target == nullptr) return;
  RescaleSetup setup;
  if (!PrepareRescale(cubicParameter, sourceWidth, sourceHeight, targetWidth,
                      targetHeight, &setup)) {
    return;
  }
  if (progress == nullptr) {
    RescaleRadianceStreamed(setup, sourcePath, target, KernelsFor(level));
    return;
  }
  const int64_t rowElements = setup.targetWidth * kChannels;
  RadianceResizeBuffers buffers;
  if (!AllocateRadianceResizeBuffers(setup, setup.sourceHeight, rowElements, kBlockRows,
                                     &buffers)) {
    return;
  }
  std::FILE* stream = OpenSharedForReading(sourcePath);
  if (stream == nullptr) {
    ReleaseRadianceResizeBuffers(&buffers);
    return;
  }
  buffers.reader.stream = stream;
  const ResampleKernels kernels = KernelsFor(level);

  // Rows in blocks, read straight into the reader's buffer; each row's
  // report still comes after that row is made, in order.
  bool cancelled = false;
  const int64_t sourceElements = setup.sourceWidth * kChannels;
  for (int64_t block = 0; block < setup.sourceHeight && !cancelled; block += kBlockRows) {
    const int64_t remaining = setup.sourceHeight - block;
    const int32_t count = remaining < kBlockRows ? static_cast<int32_t>(remaining) : kBlockRows;
    const float* first = NextRadianceRows(&buffers.reader, count);
    const float* rows[kBlockRows];
    float* out[kBlockRows];
    for (int32_t r = 0; r < kBlockRows; ++r) {
      const int32_t k = r < count ? r : count - 1;
      rows[r] = first + k * sourceElements;
      out[r] = buffers.lines + (block + k) * rowElements;
    }
    kernels.rowBlockFloats(rows, count, sourceElements, buffers.taps.row, setup.targetWidth,
                           out, buffers.scratch);
    for (int64_t i = block; i < block + count && !cancelled; ++i) {
      cancelled = IsReportStep(i, setup.progressInterval) &&
                  ProgressAsksToStop(progress, static_cast<int32_t>(i), setup.progressTotal);
    }
  }

  for (int64_t column = 0; column < setup.targetWidth && !cancelled;) {
    const int64_t end = ColumnBlockEnd(column, setup.sourceHeight,
                                       setup.progressInterval,
                                       setup.targetWidth);
    kernels.columnFloats(buffers.lines, rowElements, buffers.taps.column,
                         setup.targetHeight, column * kChannels,
                         end * kChannels, target);
    const int64_t step = setup.sourceHeight + end - 1;
    cancelled = IsReportStep(step, setup.progressInterval) &&
                ProgressAsksToStop(progress, static_cast<int32_t>(step),
                                   setup.progressTotal);
    column = end;
  }
  ReleaseRadianceResizeBuffers(&buffers);
  CloseStream(stream);
}

}  // namespace quorvel
