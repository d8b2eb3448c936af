// Two-pass resize of a radiance file through per-call tap tables and the
// vector kernels, reading the file in large page-aligned blocks; the same bits,
// reports and target states as the plain form.
#include "common/image_layout.h"
#include "common/platform_file.h"
#include "common/progress.h"
#include "rescale/kernel_dispatch.h"
#include "rescale/radiance_row_reader.h"
#include "rescale/rescale_operations.h"
#include "rescale/rescale_setup.h"
#include "rescale/rescale_streamed.h"
#include "rescale/tap_table_builder.h"
#include "rescale/working_buffers.h"

namespace quorvel {

namespace {

struct RadianceBuffers {
  float* intermediate;
  RadianceRowReader reader;
  CubicTap* rowTaps;
  CubicTap* columnTaps;
};

void ReleaseRadianceBuffers(RadianceBuffers* buffers) {
  ReleaseWorking(buffers->intermediate);
  ReleaseRadianceRowReader(&buffers->reader);
  ReleaseWorking(buffers->rowTaps);
  ReleaseWorking(buffers->columnTaps);
}

bool AllocateRadianceBuffers(const RescaleSetup& setup, RadianceBuffers* buffers) {
  const int64_t rowElements = setup.targetWidth * kChannels;
  buffers->intermediate = static_cast<float*>(AllocateWorking(
      setup.sourceHeight * rowElements + kRowSlack, sizeof(float)));
  buffers->reader.block = nullptr;
  const bool reader = AllocateRadianceRowReader(
      setup.sourceWidth * kRadianceBytesPerPixel, &buffers->reader);
  buffers->rowTaps = static_cast<CubicTap*>(
      AllocateWorking(setup.targetWidth, sizeof(CubicTap)));
  buffers->columnTaps = static_cast<CubicTap*>(
      AllocateWorking(setup.targetHeight, sizeof(CubicTap)));
  if (buffers->intermediate && reader && buffers->rowTaps &&
      buffers->columnTaps) {
    return true;
  }
  ReleaseRadianceBuffers(buffers);
  return false;
}

}  // namespace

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
  RadianceBuffers buffers;
  if (!AllocateRadianceBuffers(setup, &buffers)) return;
  std::FILE* stream = OpenSharedForReading(sourcePath);
  if (stream == nullptr) {
    ReleaseRadianceBuffers(&buffers);
    return;
  }
  buffers.reader.stream = stream;
  const ResampleKernels kernels = KernelsFor(level);
  const int64_t rowElements = setup.targetWidth * kChannels;
  BuildTapTable(setup.stepX, setup.targetWidth, sourceWidth, setup.coefficients,
                cubicParameter, buffers.rowTaps);
  BuildTapTable(setup.stepY, setup.targetHeight, sourceHeight,
                setup.coefficients, cubicParameter, buffers.columnTaps);

  bool cancelled = false;
  for (int64_t i = 0; i < setup.sourceHeight && !cancelled; ++i) {
    const float* row = NextRadianceRow(&buffers.reader);
    kernels.rowFloats(row, buffers.rowTaps, setup.targetWidth,
                      buffers.intermediate + i * rowElements);
    cancelled = IsReportStep(i, setup.progressInterval) &&
                ProgressAsksToStop(progress, static_cast<int32_t>(i),
                                   setup.progressTotal);
  }

  for (int64_t column = 0; column < setup.targetWidth && !cancelled;) {
    const int64_t end = ColumnBlockEnd(column, setup.sourceHeight,
                                       setup.progressInterval,
                                       setup.targetWidth);
    kernels.columnFloats(buffers.intermediate, rowElements, buffers.columnTaps,
                         setup.targetHeight, column * kChannels,
                         end * kChannels, target);
    const int64_t step = setup.sourceHeight + end - 1;
    cancelled = IsReportStep(step, setup.progressInterval) &&
                ProgressAsksToStop(progress, static_cast<int32_t>(step),
                                   setup.progressTotal);
    column = end;
  }
  ReleaseRadianceBuffers(&buffers);
  CloseStream(stream);
}

}  // namespace quorvel
