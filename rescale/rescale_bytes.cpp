// Two-pass resize of a PackedRgb8 image through per-call tap tables and the
// vector kernels; the same bits, reports and target states as the plain
// form.
#include "common/image_layout.h"
#include "common/progress.h"
#include "rescale/kernel_dispatch.h"
#include "rescale/rescale_operations.h"
#include "rescale/rescale_setup.h"
#include "rescale/rescale_streamed.h"
#include "rescale/tap_table_builder.h"
#include "rescale/working_buffers.h"

namespace quorvel {

namespace {

struct ByteBuffers {
  uint8_t* intermediate;
  float* row;
  CubicTap* rowTaps;
  CubicTap* columnTaps;
};

void ReleaseByteBuffers(ByteBuffers* buffers) {
  ReleaseWorking(buffers->intermediate);
  ReleaseWorking(buffers->row);
  ReleaseWorking(buffers->rowTaps);
  ReleaseWorking(buffers->columnTaps);
}

// Everything is had before the row pass, so a failure leaves target as it
// was and makes no report.
bool AllocateByteBuffers(const RescaleSetup& setup, ByteBuffers* buffers) {
  const int64_t rowElements = setup.targetWidth * kChannels;
  buffers->intermediate = static_cast<uint8_t*>(
      AllocateWorking(setup.sourceHeight * rowElements + kRowSlack, 1));
  buffers->row = static_cast<float*>(
      AllocateWorking(setup.sourceWidth * kChannels + kRowSlack, sizeof(float)));
  buffers->rowTaps = static_cast<CubicTap*>(
      AllocateWorking(setup.targetWidth, sizeof(CubicTap)));
  buffers->columnTaps = static_cast<CubicTap*>(
      AllocateWorking(setup.targetHeight, sizeof(CubicTap)));
  if (buffers->intermediate && buffers->row && buffers->rowTaps &&
      buffers->columnTaps) {
    return true;
  }
  ReleaseByteBuffers(buffers);
  return false;
}

}  // namespace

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
  ByteBuffers buffers;
  if (!AllocateByteBuffers(setup, &buffers)) return;
  const int64_t sourceElements = setup.sourceWidth * kChannels;
  const int64_t rowElements = setup.targetWidth * kChannels;
  BuildTapTable(setup.stepX, setup.targetWidth, sourceWidth, setup.coefficients,
                cubicParameter, buffers.rowTaps);
  BuildTapTable(setup.stepY, setup.targetHeight, sourceHeight,
                setup.coefficients, cubicParameter, buffers.columnTaps);
  for (int64_t i = 0; i < kRowSlack; ++i) buffers.row[sourceElements + i] = 0.0f;

  for (int64_t i = 0; i < setup.sourceHeight; ++i) {
    kernels.bytesToFloats(source + i * sourceElements, sourceElements, buffers.row);
    kernels.rowBytes(buffers.row, buffers.rowTaps, setup.targetWidth,
                     buffers.intermediate + i * rowElements);
    if (IsReportStep(i, setup.progressInterval) &&
        ProgressAsksToStop(progress, static_cast<int32_t>(i), setup.progressTotal)) {
      ReleaseByteBuffers(&buffers);
      return;
    }
  }

  for (int64_t column = 0; column < setup.targetWidth;) {
    const int64_t end = ColumnBlockEnd(column, setup.sourceHeight,
                                       setup.progressInterval,
                                       setup.targetWidth);
    kernels.columnBytes(buffers.intermediate, rowElements, buffers.columnTaps,
                        setup.targetHeight, column * kChannels, end * kChannels,
                        target);
    const int64_t step = setup.sourceHeight + end - 1;
    if (IsReportStep(step, setup.progressInterval) &&
        ProgressAsksToStop(progress, static_cast<int32_t>(step), setup.progressTotal)) {
      break;
    }
    column = end;
  }
  ReleaseByteBuffers(&buffers);
}

}  // namespace quorvel
