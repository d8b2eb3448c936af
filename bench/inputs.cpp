#include "inputs.h"

#include <algorithm>
#include <cmath>

namespace quorvel_bench {

namespace {

// Scene brightness is quantised to this many levels so that the expensive
// curves (exp2, pow) are evaluated per level, not per sample.
constexpr int kLevels = 4096;

struct Noise {
  uint32_t state;
  // Uniform in [-1, 1).
  float Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return float(state >> 8) * (2.0f / 16777216.0f) - 1.0f;
  }
};

// Noise-free scene level in [0, 1] of channel c at (x, y): a tilted gradient
// that differs a little per channel, a grid of brighter tiles and a bright
// disc, so that both smooth areas and sharp edges are resampled.
float SceneLevel(int32_t x, int32_t y, int c, int32_t width, int32_t height) {
  float u = (float(x) + 0.5f) / float(width);
  float v = (float(y) + 0.5f) / float(height);
  float level = 0.1f + 0.55f * u * (0.7f + 0.3f * v) + 0.05f * float(c - 1) * v;
  int32_t tileX = int32_t(int64_t(x) * 12 / width);
  int32_t tileY = int32_t(int64_t(y) * 8 / height);
  if ((tileX + tileY) % 3 == 0) level += 0.18f;
  float du = u - 0.62f;
  float dv = v - 0.45f;
  if (du * du + dv * dv < 0.03f) level += 0.25f;
  return level;
}

// Scene levels with noise, quantised: one uint16_t per sample.
std::vector<uint16_t> SceneLevels(int32_t width, int32_t height,
                                  float noiseAmplitude) {
  std::vector<uint16_t> levels(size_t(width) * size_t(height) * 3);
  for (int32_t y = 0; y < height; ++y) {
    Noise noise{0x9E3779B9u ^ uint32_t(y) * 2654435761u};
    uint16_t* row = levels.data() + size_t(y) * size_t(width) * 3;
    for (int32_t x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        float level =
            SceneLevel(x, y, c, width, height) + noiseAmplitude * noise.Next();
        float scaled = std::min(std::max(level, 0.0f), 1.0f) * (kLevels - 1);
        row[size_t(x) * 3 + c] = uint16_t(scaled + 0.5f);
      }
    }
  }
  return levels;
}

// Scene radiance of a level: 2^-7 .. 2^7.
float LevelRadiance(int level) {
  return std::exp2(float(level) / float(kLevels - 1) * 14.0f - 7.0f);
}

}  // namespace

std::vector<uint8_t> MakePicture(int32_t width, int32_t height) {
  std::vector<uint16_t> levels = SceneLevels(width, height, 0.025f);
  std::vector<uint8_t> picture(levels.size());
  for (size_t i = 0; i < levels.size(); ++i) {
    picture[i] = uint8_t(levels[i] * 255 / (kLevels - 1));
  }
  return picture;
}

std::vector<float> MakeRadiance(int32_t width, int32_t height) {
  std::vector<uint16_t> levels = SceneLevels(width, height, 0.01f);
  float table[kLevels];
  for (int i = 0; i < kLevels; ++i) table[i] = LevelRadiance(i);
  std::vector<float> radiance(levels.size());
  for (size_t i = 0; i < levels.size(); ++i) radiance[i] = table[levels[i]];
  return radiance;
}

ExposureSeries MakeExposureSeries(int32_t width, int32_t height,
                                  int32_t imageCount) {
  ExposureSeries series;
  // Inverse exposures evenly spaced in stops from 1/8 to 8, handed over in
  // the order of a camera's auto bracketing: the metered exposure first,
  // then alternately darker and brighter ones.
  std::vector<float> ladder(size_t(imageCount), 1.0f);
  for (int32_t k = 0; k < imageCount && imageCount > 1; ++k) {
    ladder[size_t(k)] =
        std::exp2(-3.0f + 6.0f * float(k) / float(imageCount - 1));
  }
  int32_t middle = imageCount / 2;
  series.inverseExposures.push_back(ladder[size_t(middle)]);
  for (int32_t step = 1; int32_t(series.inverseExposures.size()) < imageCount;
       ++step) {
    if (middle + step < imageCount) {
      series.inverseExposures.push_back(ladder[size_t(middle + step)]);
    }
    if (middle - step >= 0) {
      series.inverseExposures.push_back(ladder[size_t(middle - step)]);
    }
  }
  for (float inverse : series.inverseExposures) {
    series.exposureTimes.push_back(1.0f / inverse);
  }

  // Camera: code = 255 * min(1, radiance * exposure / 4)^(1/2.2), so that
  // the metered exposure maps the scene's middle to the middle codes.
  series.weights.resize(256);
  for (int z = 0; z < 256; ++z) {
    series.weights[size_t(z)] = 1.0f - std::fabs(float(z) / 127.5f - 1.0f);
  }
  for (int c = 0; c < 3; ++c) {
    series.responses[c].resize(256);
    for (int z = 0; z < 256; ++z) {
      // Centre of each code's bin, so that no entry is 0 (OpenCV takes the
      // logarithm of the response).
      series.responses[c][size_t(z)] =
          4.0f * std::pow((float(z) + 0.5f) / 256.0f, 2.2f) *
          (1.0f + 0.02f * float(c - 1));
    }
  }

  std::vector<uint16_t> levels = SceneLevels(width, height, 0.01f);
  for (int32_t m = 0; m < imageCount; ++m) {
    float exposure = series.exposureTimes[size_t(m)];
    uint8_t codes[kLevels];
    for (int i = 0; i < kLevels; ++i) {
      float relative = std::min(LevelRadiance(i) * exposure / 4.0f, 1.0f);
      codes[i] = uint8_t(255.0f * std::pow(relative, 1.0f / 2.2f) + 0.5f);
    }
    std::vector<uint8_t> image(levels.size());
    Noise noise{0x85EBCA6Bu + uint32_t(m) * 0x27D4EB2Fu};
    for (size_t i = 0; i < levels.size(); ++i) {
      // Up to two codes of read noise on top of the scene's own texture
      // (2n + 2.5 is positive, so truncation rounds to nearest here).
      int code = int(codes[levels[i]]) + int(2.0f * noise.Next() + 2.5f) - 2;
      image[i] = uint8_t(std::min(std::max(code, 0), 255));
    }
    series.images.push_back(std::move(image));
  }
  return series;
}

}  // namespace quorvel_bench
