// Two-pass resize of a radiance file, one sampler call per output value and
// one 4-byte read per value.
#include <cstdio>
#include <cstring>

#include "common/allocation.h"
#include "common/image_layout.h"
#include "common/platform_file.h"
#include "common/progress.h"
#include "rescale/line_arrays.h"
#include "rescale/plain_passes.h"
#include "rescale/rescale_operations.h"
#include "rescale/rescale_setup.h"
#include "rescale/store_rules.h"

namespace quorvel {

// A value the file has no (complete) bytes for reads as 0.0, so a short file
// leaves nothing undefined and nothing from an earlier row.
static float ReadRadianceValue(std::FILE* stream) {
  unsigned char bytes[kRadianceBytesPerValue];
  if (ReadFromStream(stream, bytes, sizeof bytes) != sizeof bytes) return 0.0f;
  float value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

void RescaleRadiancePlain(float cubicParameter, const char* sourcePath,
                          float* target, int32_t sourceWidth,
                          int32_t sourceHeight, int32_t targetWidth,
                          int32_t targetHeight, ProgressCallback progress) {
  if (sourcePath == nullptr || target == nullptr) return;
  RescaleSetup setup;
  if (!PrepareRescale(cubicParameter, sourceWidth, sourceHeight, targetWidth,
                      targetHeight, &setup)) {
    return;
  }
  const int64_t sw = setup.sourceWidth;
  const int64_t sh = setup.sourceHeight;
  const int64_t tw = setup.targetWidth;

  float* intermediate =
      AllocateArray<float>(static_cast<std::size_t>(sh * tw * kChannels));
  if (intermediate == nullptr) return;
  float* lines[kChannels];
  if (!AllocateLines(lines, sw)) {
    Release(intermediate);
    return;
  }
  std::FILE* stream = OpenSharedForReading(sourcePath);
  if (stream == nullptr) {
    ReleaseLines(lines);
    Release(intermediate);
    return;
  }

  BothPassesPlain<float, StoreRadiance, kChannels>(
      [&](int64_t, float* const rowLines[kChannels]) {
        for (int64_t x = 0; x < sw; ++x) {
          for (int c = 0; c < kChannels; ++c) {
            rowLines[c][x] = ReadRadianceValue(stream);
          }
        }
      },
      intermediate, target, lines, sourceWidth, sourceHeight, setup,
      cubicParameter, progress);
  Release(intermediate);
  CloseStream(stream);
}

}  // namespace quorvel
