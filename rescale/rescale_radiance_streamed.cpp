// The radiance file resize without reports: the file read front to back,
// output rows made as soon as their intermediate rows exist, five
// intermediate rows kept at a time.
#include "common/image_layout.h"
#include "common/platform_file.h"
#include "rescale/rescale_streamed.h"
#include "rescale/resize_buffers.h"
#include "rescale/row_ring.h"

namespace quorvel {

void RescaleRadianceStreamed(const RescaleSetup& setup, const char* sourcePath,
                             float* target, const ResampleKernels& kernels) {
  const int64_t ringStride = setup.targetWidth * kChannels + kRowSlack;
  RadianceResizeBuffers buffers;
  if (!AllocateRadianceResizeBuffers(setup, kRingRows, ringStride, 1, &buffers)) return;
  std::FILE* stream = OpenSharedForReading(sourcePath);
  if (stream == nullptr) {
    ReleaseRadianceResizeBuffers(&buffers);
    return;
  }
  buffers.reader.stream = stream;

  const int64_t rowElements = setup.targetWidth * kChannels;
  int64_t nextRow = 0;  // rows below this are read (and resampled if needed)
  for (int64_t r = 0; r < setup.targetHeight; ++r) {
    const CubicTap& tap = buffers.taps.column[r];
    int64_t first = 0, last = -1;
    const bool reads = RowsOfTap(tap, &first, &last);
    for (; nextRow <= last; ++nextRow) {
      const float* row = NextRadianceRow(&buffers.reader);
      if (nextRow < first) continue;  // never needed
      kernels.rowFloats(row, buffers.taps.row, setup.targetWidth,
                        buffers.lines + (nextRow % kRingRows) * ringStride);
    }
    const float* tapRows[kRingRows] = {};
    for (int64_t i = first; reads && i <= last; ++i) {
      tapRows[i - first] = buffers.lines + (i % kRingRows) * ringStride;
    }
    kernels.combineFloats(tapRows, tap, rowElements, target + r * rowElements);
  }
  // The rest of the file is read as the two-pass form reads it, though no
  // output needs it.
  for (; nextRow < setup.sourceHeight; ++nextRow) NextRadianceRow(&buffers.reader);
  ReleaseRadianceResizeBuffers(&buffers);
  CloseStream(stream);
}

}  // namespace quorvel
