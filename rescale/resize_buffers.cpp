#include "rescale/resize_buffers.h"

#include "common/image_layout.h"
#include "rescale/resample_kernels.h"
#include "rescale/working_buffers.h"

namespace quorvel {

bool AllocateByteResizeBuffers(const RescaleSetup& setup, int64_t lineCount,
                               int64_t lineStride, ByteResizeBuffers* buffers) {
  const int64_t sourceElements = setup.sourceWidth * kChannels;
  buffers->lines =
      static_cast<uint8_t*>(AllocateWorking(lineCount * lineStride + kRowSlack, 1));
  // Also the row-block kernels' scratch, which is at least this long.
  buffers->row = static_cast<float*>(
      AllocateWorking(RowBlockScratchFloats(sourceElements), sizeof(float)));
  const bool taps = BuildResizeTapTables(setup, &buffers->taps);
  if (buffers->lines == nullptr || buffers->row == nullptr || !taps) {
    ReleaseByteResizeBuffers(buffers);
    return false;
  }
  for (int64_t i = 0; i < kRowSlack; ++i) buffers->row[sourceElements + i] = 0.0f;
  return true;
}

void ReleaseByteResizeBuffers(ByteResizeBuffers* buffers) {
  ReleaseWorking(buffers->lines);
  ReleaseWorking(buffers->row);
  ReleaseResizeTapTables(&buffers->taps);
}

bool AllocateRadianceResizeBuffers(const RescaleSetup& setup, int64_t lineCount,
                                   int64_t lineStride, int32_t readRows,
                                   RadianceResizeBuffers* buffers) {
  buffers->reader.block = nullptr;
  buffers->lines = static_cast<float*>(
      AllocateWorking(lineCount * lineStride + kRowSlack, sizeof(float)));
  buffers->scratch = static_cast<float*>(
      AllocateWorking(RowBlockScratchFloats(setup.sourceWidth * kChannels), sizeof(float)));
  const int64_t rowBytes = setup.sourceWidth * kRadianceBytesPerPixel;
  // Saturates: sizes past the 32-bit contract must not overflow here.
  const int64_t imageBytes =
      setup.sourceHeight != 0 && rowBytes > INT64_MAX / setup.sourceHeight
          ? INT64_MAX
          : rowBytes * setup.sourceHeight;
  const bool reader =
      AllocateRadianceRowReader(rowBytes, readRows, imageBytes, &buffers->reader);
  const bool taps = BuildResizeTapTables(setup, &buffers->taps);
  if (buffers->lines == nullptr || buffers->scratch == nullptr || !reader || !taps) {
    ReleaseRadianceResizeBuffers(buffers);
    return false;
  }
  return true;
}

void ReleaseRadianceResizeBuffers(RadianceResizeBuffers* buffers) {
  ReleaseWorking(buffers->lines);
  ReleaseWorking(buffers->scratch);
  buffers->scratch = nullptr;
  ReleaseRadianceRowReader(&buffers->reader);
  ReleaseResizeTapTables(&buffers->taps);
}

}  // namespace quorvel
