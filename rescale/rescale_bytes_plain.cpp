// Two-pass resize of a PackedRgb8 image, one sampler call per output value.
#include "common/allocation.h"
#include "common/image_layout.h"
#include "common/progress.h"
#include "rescale/line_arrays.h"
#include "rescale/plain_passes.h"
#include "rescale/rescale_operations.h"
#include "rescale/rescale_setup.h"
#include "rescale/store_rules.h"

namespace quorvel {

// Resizes an 8-bit interleaved image through a byte intermediate as tall as the source and as wide
// as the target. The loader given to BothPassesPlain splits a source row into one float line per
// channel, and that template runs the passes. A null pointer, rejected setup or failed allocation
// returns with target unwritten.
void RescaleBytesPlain(float cubicParameter, const uint8_t* source,
                       uint8_t* target, int32_t sourceWidth,
                       int32_t sourceHeight, int32_t targetWidth,
                       int32_t targetHeight, ProgressCallback progress) {
  if (source == nullptr || target == nullptr) return;
  RescaleSetup setup;
  if (!PrepareRescale(cubicParameter, sourceWidth, sourceHeight, targetWidth,
                      targetHeight, &setup)) {
    return;
  }
  // 64-bit copies keep the size and offset products from overflowing: 40000 * 60000 is already
  // past INT32_MAX.
  const int64_t sw = setup.sourceWidth;
  const int64_t sh = setup.sourceHeight;
  const int64_t tw = setup.targetWidth;

  uint8_t* intermediate = AllocateArray<uint8_t>(
      static_cast<std::size_t>(sh * tw * kBytesPerPackedPixel));
  if (intermediate == nullptr) return;
  float* lines[kChannels] = {nullptr, nullptr, nullptr};
  if (!AllocateLines(lines, sw)) {
    // The intermediate image is already held here, so this exit must give it back.
    Release(intermediate);
    return;
  }

  BothPassesPlain<uint8_t, StoreByte, kBytesPerPackedPixel>(
      [&](int64_t i, float* const rowLines[kChannels]) {
        // Rows follow each other without padding, so row i starts i * sw pixels in.
        const uint8_t* row = source + i * sw * kBytesPerPackedPixel;
        for (int64_t x = 0; x < sw; ++x) {
          for (int c = 0; c < kChannels; ++c) {
            rowLines[c][x] =
                static_cast<float>(row[x * kBytesPerPackedPixel + c]);
          }
        }
      },
      intermediate, target, lines, sourceWidth, sourceHeight, setup,
      cubicParameter, progress);
  Release(intermediate);
}

}  // namespace quorvel
