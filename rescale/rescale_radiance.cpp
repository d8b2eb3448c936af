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
  if (!AllocateRadianceResizeBuffers(setup, kLinePerReadRow, rowElements, kReadRows,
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

  // The file is read kReadRows rows at a time, straight into the reader's
  // buffer; of those, only the rows the column pass reads are made,
  // gathered into blocks of kBlockRows. Each row's report comes, in order,
  // once it and every row before it are made (or never needed).
  bool cancelled = false;
  const int64_t sourceElements = setup.sourceWidth * kChannels;
  int64_t nextStep = 0;
  for (int64_t chunk = 0; chunk < setup.sourceHeight && !cancelled; chunk += kReadRows) {
    const int64_t remaining = setup.sourceHeight - chunk;
    const int32_t chunkRows = remaining < kReadRows ? static_cast<int32_t>(remaining) : kReadRows;
    const float* read = NextRadianceRows(&buffers.reader, chunkRows);
    const float* rows[kBlockRows];
    float* out[kBlockRows];
    int32_t count = 0;
    for (int32_t k = 0; k <= chunkRows && !cancelled; ++k) {
      const int64_t i = chunk + k;
      const bool last = k == chunkRows;
      if (!last && buffers.rowSlot[i] >= 0) {
        rows[count] = read + k * sourceElements;
        out[count] = buffers.lines + buffers.rowSlot[i] * rowElements;
        ++count;
      }
      if (count == kBlockRows || (last && count > 0)) {
        for (int32_t r = count; r < kBlockRows; ++r) rows[r] = rows[count - 1];
        kernels.rowBlockFloats(rows, count, sourceElements, buffers.taps.row,
                               setup.targetWidth, out, buffers.scratch);
        count = 0;
      }
      if (count == 0) cancelled = ReportRowSteps(setup, progress, last ? i - 1 : i, &nextStep);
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
