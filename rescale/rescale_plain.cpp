// The plain forms of both rescales: two passes, one sampler call per output
// value, and for the radiance file one 4-byte read per value: what the fast
// forms must reproduce to the bit.
#include <cstdio>
#include <cstring>

#include "common/host_contract.h"
#include "common/memory.h"
#include "common/platform_file.h"
#include "rescale/cubic.h"
#include "rescale/rescale.h"
#include "rescale/rescale_setup.h"

namespace quorvel {

namespace {

// The three per-channel float lines (row or column arrays): all three or
// none. On failure whatever was had is given back and every entry is nullptr.
void ReleaseLines(float* lines[kChannels]) {
  for (int c = 0; c < kChannels; ++c) {
    Release(lines[c]);
    lines[c] = nullptr;
  }
}

bool AllocateLines(float* lines[kChannels], int64_t length) {
  for (int c = 0; c < kChannels; ++c) lines[c] = nullptr;
  for (int c = 0; c < kChannels; ++c) {
    lines[c] = AllocateArray<float>(static_cast<std::size_t>(length));
    if (lines[c] == nullptr) {
      ReleaseLines(lines);
      return false;
    }
  }
  return true;
}

// Samples the three lines (`length` values each) at `count` positions, the
// first 0.0 and each next one the one before plus `step`, and stores the
// value of output n, channel c at out[n * stride + c].
template <typename Element, Element (*Store)(float)>
void SampleLines(float* const lines[kChannels], int64_t length, float step,
                 const RescaleSetup& setup, Element* out, int64_t count,
                 int64_t stride) {
  float position = 0.0f;
  for (int64_t n = 0; n < count; ++n) {
    Element* pixel = out + n * stride;
    for (int c = 0; c < kChannels; ++c) {
      const float v = SampleCubic(lines[c], position, static_cast<int32_t>(length),
                                  setup.coefficients);
      pixel[c] = Store(v);
    }
    position = position + step;
  }
}

// Both passes. Row i of the source is put into `lines` by
// rows.LoadRow(i, lines), resampled into row i of the intermediate image
// (sourceHeight rows of targetWidth pixels, kChannels elements each) and
// reported as step i; then column j of the intermediate image is resampled
// into column j of the target and reported as step sourceHeight + j. Stops
// when the callback asks to. `lines` hold max(sourceWidth, sourceHeight)
// values each.
template <typename Element, Element (*Store)(float), typename Rows>
void BothPasses(Rows& rows, Element* intermediate, Element* target,
                float* const lines[kChannels], const RescaleSetup& setup,
                ProgressCallback progress) {
  const int64_t sh = setup.sourceHeight;
  const int64_t tw = setup.targetWidth;
  const int64_t th = setup.targetHeight;
  for (int64_t i = 0; i < sh; ++i) {
    rows.LoadRow(i, lines);
    Element* out = intermediate + i * tw * kChannels;
    SampleLines<Element, Store>(lines, setup.sourceWidth, setup.stepX, setup, out,
                                tw, kChannels);
    if (IsReportStep(i, setup.progressInterval) &&
        ProgressAsksToStop(progress, static_cast<int32_t>(i), setup.progressTotal)) {
      return;
    }
  }
  for (int64_t j = 0; j < tw; ++j) {
    for (int64_t k = 0; k < sh; ++k) {
      const Element* pixel = intermediate + (k * tw + j) * kChannels;
      for (int c = 0; c < kChannels; ++c) {
        lines[c][k] = static_cast<float>(pixel[c]);
      }
    }
    SampleLines<Element, Store>(lines, sh, setup.stepY, setup, target + j * kChannels,
                                th, tw * kChannels);
    const int64_t step = sh + j;
    if (IsReportStep(step, setup.progressInterval) &&
        ProgressAsksToStop(progress, static_cast<int32_t>(step), setup.progressTotal)) {
      return;
    }
  }
}

// The plain form over a row source: the intermediate image and the lines,
// then Open, both passes and Close; everything given back on every way out.
template <typename Element, Element (*Store)(float), typename Rows>
void PlainForm(const RescaleSetup& setup, Rows& rows, Element* target,
               ProgressCallback progress) {
  const int64_t sw = setup.sourceWidth;
  const int64_t sh = setup.sourceHeight;
  Element* intermediate = AllocateArray<Element>(
      static_cast<std::size_t>(sh * setup.targetWidth * kChannels));
  if (intermediate == nullptr) return;
  float* lines[kChannels];
  if (!AllocateLines(lines, sw > sh ? sw : sh)) {
    Release(intermediate);
    return;
  }
  if (rows.Open()) {
    BothPasses<Element, Store>(rows, intermediate, target, lines, setup, progress);
    rows.Close();
  }
  ReleaseLines(lines);
  Release(intermediate);
}

// The rows of a PackedRgb8 buffer.
struct PlainByteRows {
  const uint8_t* source;
  int64_t sourceWidth;

  bool Open() { return true; }
  void Close() {}
  void LoadRow(int64_t i, float* const lines[kChannels]) {
    const uint8_t* row = source + i * sourceWidth * kBytesPerPackedPixel;
    for (int64_t x = 0; x < sourceWidth; ++x) {
      for (int c = 0; c < kChannels; ++c) {
        lines[c][x] = static_cast<float>(row[x * kBytesPerPackedPixel + c]);
      }
    }
  }
};

// The rows of a radiance file, read one value at a time. The first read that
// fails or comes back short ends the file: that value and every later one
// read as 0.0, so a short file or a read error leaves nothing undefined,
// nothing from an earlier row and no value out of place.
struct PlainRadianceRows {
  const char* path;
  int64_t sourceWidth;
  std::FILE* stream;
  bool ended;

  bool Open() {
    stream = OpenSharedForReading(path);
    return stream != nullptr;
  }
  void Close() { CloseStream(stream); }
  float ReadValue() {
    if (ended) return 0.0f;
    unsigned char bytes[kRadianceBytesPerValue];
    if (ReadFromStream(stream, bytes, sizeof bytes) != sizeof bytes) {
      ended = true;
      return 0.0f;
    }
    float value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }
  void LoadRow(int64_t, float* const lines[kChannels]) {
    for (int64_t x = 0; x < sourceWidth; ++x) {
      for (int c = 0; c < kChannels; ++c) lines[c][x] = ReadValue();
    }
  }
};

}  // namespace

void RescaleBytesPlain(float cubicParameter, const uint8_t* source,
                       uint8_t* target, int32_t sourceWidth,
                       int32_t sourceHeight, int32_t targetWidth,
                       int32_t targetHeight, ProgressCallback progress) {
  RescaleSetup setup;
  if (!PrepareRescale(source, target, cubicParameter, sourceWidth, sourceHeight,
                      targetWidth, targetHeight, &setup)) return;
  PlainByteRows rows{source, setup.sourceWidth};
  PlainForm<uint8_t, StoreByte>(setup, rows, target, progress);
}

void RescaleRadiancePlain(float cubicParameter, const char* sourcePath,
                          float* target, int32_t sourceWidth,
                          int32_t sourceHeight, int32_t targetWidth,
                          int32_t targetHeight, ProgressCallback progress) {
  RescaleSetup setup;
  if (!PrepareRescale(sourcePath, target, cubicParameter, sourceWidth, sourceHeight,
                      targetWidth, targetHeight, &setup)) return;
  PlainRadianceRows rows{sourcePath, setup.sourceWidth, nullptr, false};
  PlainForm<float, StoreRadiance>(setup, rows, target, progress);
}

}  // namespace quorvel
