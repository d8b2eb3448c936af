// Small, deterministic inputs for the three exports.
#ifndef QUORVEL_TESTS_ROBUST_TEST_INPUTS_H
#define QUORVEL_TESTS_ROBUST_TEST_INPUTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "quorvel/quorvel_common.h"

namespace quorvel_test {

// Everything Run reads, owned here.
struct MergeInputs {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t imageCount = 0;
  std::vector<float> weights;
  std::vector<float> curves[3];
  const float* curvePointers[3] = {nullptr, nullptr, nullptr};
  std::vector<float> inverseExposures;
  std::vector<std::vector<std::uint8_t>> images;
  std::vector<const std::uint8_t*> imagePointers;
};

// A series whose exposures are powers of two and whose weights are a hat
// over codes 1..254, with pseudo-random pixels from `seed`.
MergeInputs MakeMergeInputs(std::int32_t width, std::int32_t height,
                            std::int32_t imageCount, std::uint32_t seed);

// Pseudo-random PackedRgb8 pixels.
std::vector<std::uint8_t> MakePackedImage(std::int32_t width,
                                          std::int32_t height,
                                          std::uint32_t seed);

// Pseudo-random non-negative radiance values, three per pixel.
std::vector<float> MakeRadiance(std::int32_t width, std::int32_t height,
                                std::uint32_t seed);

// Names of the entries of a folder (no "." or ".."), sorted.
std::vector<std::string> ListFolder(const std::string& path);

}  // namespace quorvel_test

#endif
