#include "host_inputs.h"

#include <cstring>
#include <utility>

namespace host {

uint32_t BitsOf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float FromBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

int32_t ImageCount(const Series& series) {
  return static_cast<int32_t>(series.inverseExposures.size());
}

// The worked example of the merge: two pixels, two images.
Series ExampleSeries() {
  Series s;
  s.name = "example";
  s.width = 2;
  s.height = 1;
  s.weights.assign(256, 0.0f);
  s.weights[30] = 0.5f;
  s.weights[50] = 0.75f;
  s.weights[60] = 0.5f;
  s.weights[100] = 1.0f;
  s.weights[200] = 0.25f;
  for (auto& response : s.responses) {
    response.resize(256);
    for (int code = 0; code < 256; ++code) response[code] = code / 100.0f;
  }
  s.inverseExposures = {0.5f, 2.0f};
  s.images = {{200, 100, 50, 255, 255, 255}, {60, 30, 10, 255, 255, 255}};
  return s;
}

// A smooth scene seen at several exposures, with noise, so that the
// neighbour test passes at some pixels and fails at others.
Series PhotoSeries() {
  Series s;
  s.name = "photo";
  s.width = 131;
  s.height = 67;
  s.inverseExposures = {1.0f, 0.25f, 4.0f, 0.5f};
  s.weights.resize(256);
  for (int code = 0; code < 256; ++code) {
    const int distance = code < 128 ? code : 255 - code;
    s.weights[code] = static_cast<float>(distance) / 127.5f;
  }
  for (int c = 0; c < 3; ++c) {
    s.responses[c].resize(256);
    for (int code = 0; code < 256; ++code) {
      const float x = static_cast<float>(code) / 255.0f;
      s.responses[c][code] = x * x * (1.5f + 0.25f * static_cast<float>(c));
    }
  }
  Random random{0x2545F491u};
  const size_t pixels = static_cast<size_t>(s.width) * s.height;
  for (float inverse : s.inverseExposures) {
    std::vector<uint8_t> image(pixels * 3);
    for (int32_t y = 0; y < s.height; ++y) {
      for (int32_t x = 0; x < s.width; ++x) {
        for (int c = 0; c < 3; ++c) {
          const float scene = (static_cast<float>(x) * 0.9f +
                               static_cast<float>(y) * 1.7f + 40.0f * c) /
                              inverse;
          int code = static_cast<int>(scene * 0.6f) +
                     static_cast<int>(random.Next() % 9) - 4;
          if (code < 0) code = 0;
          if (code > 255) code = 255;
          image[(static_cast<size_t>(y) * s.width + x) * 3 + c] =
              static_cast<uint8_t>(code);
        }
      }
    }
    s.images.push_back(image);
  }
  return s;
}

// Replaces the images by one of random codes below codeLimit per exposure.
static void AddNoiseImages(Series* s, Random* random, uint32_t codeLimit) {
  const size_t bytes = static_cast<size_t>(s->width) * s->height * 3;
  s->images.clear();
  for (size_t m = 0; m < s->inverseExposures.size(); ++m) {
    std::vector<uint8_t> image(bytes);
    for (auto& code : image) code = static_cast<uint8_t>(random->Next() % codeLimit);
    s->images.push_back(image);
  }
}

// Tables and exposures full of the values that bend the arithmetic: NaN,
// infinities, signed zeros, negative and denormal weights. 300 table
// entries, all of them scanned for the usable range.
Series SpecialSeries() {
  Series s;
  s.name = "specials";
  s.width = 37;
  s.height = 23;
  s.weightCount = 300;
  Random random{0x9E3779B9u};
  s.weights.resize(300);
  for (auto& w : s.weights) w = random.Unit();
  s.weights[0] = 0.0f;
  s.weights[7] = -0.5f;
  s.weights[8] = 0.5f;
  s.weights[20] = FromBits(0x7FC00000u);
  s.weights[21] = FromBits(0x00000003u);
  s.weights[40] = FromBits(0x7F800000u);
  s.weights[41] = FromBits(0xFF800000u);
  s.weights[42] = -0.0f;
  s.weights[255] = 0.0f;
  for (int c = 0; c < 3; ++c) {
    s.responses[c].resize(300);
    for (auto& r : s.responses[c]) r = random.Unit() * 4.0f - 1.0f;
    s.responses[c][9] = FromBits(0x7F800000u);
    s.responses[c][10 + c] = FromBits(0x7FC00000u);
    s.responses[c][12] = -0.0f;
    s.responses[c][13] = FromBits(0x80000001u);
  }
  s.inverseExposures = {1.0f, 0.0f, 3.0f, FromBits(0x7FC00000u), 0.125f, 7.0f};
  AddNoiseImages(&s, &random, 64);
  return s;
}

// The worked example's tables with other sizes, exposures and noise images.
Series ExampleVariant(const char* name, int32_t width, int32_t height,
                      std::vector<float> inverseExposures, uint32_t seed) {
  Series s = ExampleSeries();
  s.name = name;
  s.width = width;
  s.height = height;
  s.inverseExposures = std::move(inverseExposures);
  Random random{seed};
  AddNoiseImages(&s, &random, 256);
  return s;
}

// Blocks of flat colour with hard edges: the cubic kernel over- and
// undershoots at every edge, so the byte clamp is exercised.
std::vector<uint8_t> EdgeImage(int32_t width, int32_t height) {
  std::vector<uint8_t> image(static_cast<size_t>(width) * height * 3);
  Random random{0xC0FFEE11u};
  uint8_t palette[16][3];
  for (auto& colour : palette) {
    for (auto& value : colour) {
      const uint32_t pick = random.Next() % 4;
      value = pick == 0 ? 0 : pick == 1 ? 255 : static_cast<uint8_t>(random.Next());
    }
  }
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const int block = ((x / 9) * 7 + (y / 5) * 3) % 16;
      for (int c = 0; c < 3; ++c) {
        image[(static_cast<size_t>(y) * width + x) * 3 + c] = palette[block][c];
      }
    }
  }
  return image;
}

// A radiance file with every kind of value a reader can meet.
std::vector<float> SpecialRadiance(int32_t width, int32_t height) {
  std::vector<float> values(static_cast<size_t>(width) * height * 3);
  Random random{0xFEEDBEEFu};
  const uint32_t specials[] = {0x7FC00000u, 0x7F800000u, 0xFF800000u,
                               0x80000000u, 0x00000001u, 0x807FFFFFu,
                               0xBF800000u, 0x7F7FFFFFu};
  for (auto& value : values) {
    const uint32_t pick = random.Next() % 16;
    if (pick < 8) {
      value = FromBits(specials[pick]);
    } else {
      value = random.Unit() * 100.0f - 10.0f;
    }
  }
  return values;
}

}  // namespace host
