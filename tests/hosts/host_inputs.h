// The fixed inputs of the host program: deterministic on every platform,
// so that Linux and Windows runs can be compared.
#ifndef QUORVEL_TESTS_HOSTS_HOST_INPUTS_H
#define QUORVEL_TESTS_HOSTS_HOST_INPUTS_H

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Deterministic inputs: xorshift32, the same on every platform.
struct Random {
  uint32_t state;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  float Unit() { return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f); }
};

uint32_t BitsOf(float value);
float FromBits(uint32_t bits);

// A bracketed series with its tables, as Run takes it.
struct Series {
  std::string name;
  int32_t width = 0, height = 0, weightCount = 256;
  std::vector<float> weights;
  std::vector<float> responses[3];
  std::vector<float> inverseExposures;
  std::vector<std::vector<uint8_t>> images;
};

int32_t ImageCount(const Series& series);

// The worked example of the merge: two pixels, two images.
Series ExampleSeries();
// The worked example's tables with other sizes, exposures and noise images.
Series ExampleVariant(const char* name, int32_t width, int32_t height,
                      std::vector<float> inverseExposures, uint32_t seed);
// A smooth scene at several exposures, with noise.
Series PhotoSeries();
// Tables and exposures full of NaN, infinities, signed zeros and denormals.
Series SpecialSeries();

// Blocks of flat colour with hard edges (PackedRgb8).
std::vector<uint8_t> EdgeImage(int32_t width, int32_t height);
// Radiance values of every kind a reader can meet.
std::vector<float> SpecialRadiance(int32_t width, int32_t height);

}  // namespace host

#endif
