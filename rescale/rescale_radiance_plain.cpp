// Two-pass resize of a radiance file, one sampler call per output value and
// one 4-byte read per value.
#include <cstdio>
#include <cstring>

#include "common/allocation.h"
#include "common/image_layout.h"
#include "common/platform_file.h"
#include "common/progress.h"
#include "rescale/cubic_sampler.h"
#include "rescale/line_arrays.h"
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
  const int64_t th = setup.targetHeight;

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

  for (int64_t i = 0; i < sh; ++i) {
    for (int64_t x = 0; x < sw; ++x) {
      for (int c = 0; c < kChannels; ++c) lines[c][x] = ReadRadianceValue(stream);
    }
    float* out = intermediate + i * tw * kChannels;
    float position = 0.0f;
    for (int64_t j = 0; j < tw; ++j) {
      for (int c = 0; c < kChannels; ++c) {
        const float v = SampleCubic(lines[c], position, sourceWidth,
                                    setup.coefficients, cubicParameter);
        out[j * kChannels + c] = StoreRadiance(v);
      }
      position = position + setup.stepX;
    }
    if (IsReportStep(i, setup.progressInterval) &&
        ProgressAsksToStop(progress, static_cast<int32_t>(i),
                           setup.progressTotal)) {
      ReleaseLines(lines);
      Release(intermediate);
      CloseStream(stream);
      return;
    }
  }

  ReleaseLines(lines);
  if (!AllocateLines(lines, sh)) {
    Release(intermediate);
    CloseStream(stream);
    return;
  }

  for (int64_t j = 0; j < tw; ++j) {
    for (int64_t k = 0; k < sh; ++k) {
      const float* pixel = intermediate + (k * tw + j) * kChannels;
      for (int c = 0; c < kChannels; ++c) lines[c][k] = pixel[c];
    }
    float position = 0.0f;
    for (int64_t r = 0; r < th; ++r) {
      float* pixel = target + (r * tw + j) * kChannels;
      for (int c = 0; c < kChannels; ++c) {
        const float v = SampleCubic(lines[c], position, sourceHeight,
                                    setup.coefficients, cubicParameter);
        pixel[c] = StoreRadiance(v);
      }
      position = position + setup.stepY;
    }
    const int64_t step = sh + j;
    if (IsReportStep(step, setup.progressInterval) &&
        ProgressAsksToStop(progress, static_cast<int32_t>(step),
                           setup.progressTotal)) {
      break;
    }
  }

  ReleaseLines(lines);
  Release(intermediate);
  CloseStream(stream);
}

}  // namespace quorvel
