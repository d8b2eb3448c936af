// Realistic benchmark inputs: a synthetic scene of smooth gradients, hard
// edges and sensor noise, rendered as 8-bit pictures, as radiance values and
// as a bracketed series of exposures with matching camera tables. Every
// input is reproducible: the same sizes always give the same bytes.
#ifndef QUORVEL_BENCH_INPUTS_H
#define QUORVEL_BENCH_INPUTS_H

#include <cstdint>
#include <vector>

namespace quorvel_bench {

// PackedRgb8 picture of the scene.
std::vector<uint8_t> MakePicture(int32_t width, int32_t height);

// Radiance image of the scene: width x height x 3 floats, about 1/128 .. 128.
std::vector<float> MakeRadiance(int32_t width, int32_t height);

struct ExposureSeries {
  std::vector<std::vector<uint8_t>> images;  // PackedRgb8, one per exposure
  std::vector<float> inverseExposures;       // 1/8 .. 8, the middle one first
  std::vector<float> exposureTimes;          // 1 / inverseExposures
  std::vector<float> weights;       // 256 entries, a hat over the codes
  std::vector<float> responses[3];  // 256 entries per channel
};

// A bracketed series of imageCount exposures of the scene, as a camera with
// a gamma-like response would take them (clipped highlights and crushed
// shadows included), with the weights and response tables that go with it.
ExposureSeries MakeExposureSeries(int32_t width, int32_t height,
                                  int32_t imageCount);

}  // namespace quorvel_bench

#endif
