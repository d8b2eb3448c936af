// The radiance file resize without reports: the file read front to back,
// output rows made as soon as their intermediate rows exist, five
// intermediate rows kept at a time.
#include "common/image_layout.h"
#include "common/platform_file.h"
#include "rescale/radiance_row_reader.h"
#include "rescale/rescale_streamed.h"
#include "rescale/row_ring.h"
#include "rescale/tap_table_builder.h"
#include "rescale/working_buffers.h"

namespace quorvel {

namespace {

struct StreamedRadianceBuffers {
  float* ring;
  RadianceRowReader reader;
  CubicTap* rowTaps;
  CubicTap* columnTaps;
};

void ReleaseStreamedRadianceBuffers(StreamedRadianceBuffers* buffers) {
  ReleaseWorking(buffers->ring);
  ReleaseRadianceRowReader(&buffers->reader);
  ReleaseWorking(buffers->rowTaps);
  ReleaseWorking(buffers->columnTaps);
}

}  // namespace

void RescaleRadianceStreamed(const RescaleSetup& setup, const char* sourcePath,
                             float* target, const ResampleKernels& kernels) {
  const int64_t ringStride = setup.targetWidth * kChannels + kRowSlack;
  StreamedRadianceBuffers buffers;
  buffers.reader.block = nullptr;
  buffers.ring = static_cast<float*>(AllocateWorking(ringStride * kRingRows, sizeof(float)));
  const bool reader =
      AllocateRadianceRowReader(setup.sourceWidth * kRadianceBytesPerPixel, &buffers.reader);
  buffers.rowTaps = static_cast<CubicTap*>(AllocateWorking(setup.targetWidth, sizeof(CubicTap)));
  buffers.columnTaps =
      static_cast<CubicTap*>(AllocateWorking(setup.targetHeight, sizeof(CubicTap)));
  if (!buffers.ring || !reader || !buffers.rowTaps || !buffers.columnTaps) {
    ReleaseStreamedRadianceBuffers(&buffers);
    return;
  }
  std::FILE* stream = OpenSharedForReading(sourcePath);
  if (stream == nullptr) {
    ReleaseStreamedRadianceBuffers(&buffers);
    return;
  }
  buffers.reader.stream = stream;
  BuildTapTable(setup.stepX, setup.targetWidth, static_cast<int32_t>(setup.sourceWidth),
                setup.coefficients, setup.cubicParameter, buffers.rowTaps);
  BuildTapTable(setup.stepY, setup.targetHeight, static_cast<int32_t>(setup.sourceHeight),
                setup.coefficients, setup.cubicParameter, buffers.columnTaps);

  const int64_t rowElements = setup.targetWidth * kChannels;
  int64_t nextRow = 0;  // rows below this are read (and resampled if needed)
  for (int64_t r = 0; r < setup.targetHeight; ++r) {
    const CubicTap& tap = buffers.columnTaps[r];
    int64_t first = 0, last = -1;
    const bool reads = RowsOfTap(tap, &first, &last);
    for (; nextRow <= last; ++nextRow) {
      const float* row = NextRadianceRow(&buffers.reader);
      if (nextRow < first) continue;  // never needed
      kernels.rowFloats(row, buffers.rowTaps, setup.targetWidth,
                        buffers.ring + (nextRow % kRingRows) * ringStride);
    }
    const float* tapRows[kRingRows] = {};
    for (int64_t i = first; reads && i <= last; ++i) {
      tapRows[i - first] = buffers.ring + (i % kRingRows) * ringStride;
    }
    kernels.combineFloats(tapRows, tap, rowElements, target + r * rowElements);
  }
  // The rest of the file is read as the two-pass form reads it, though no
  // output needs it.
  for (; nextRow < setup.sourceHeight; ++nextRow) NextRadianceRow(&buffers.reader);
  ReleaseStreamedRadianceBuffers(&buffers);
  CloseStream(stream);
}

}  // namespace quorvel
