// Small, deterministic inputs for the three exports.
#ifndef QUORVEL_TESTS_SUPPORT_TEST_INPUTS_H
#define QUORVEL_TESTS_SUPPORT_TEST_INPUTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "quorvel/quorvel_common.h"
#include "quorvel/rescale.h"

namespace quorvel_test {

// Everything Run reads, owned here.
struct MergeSeries {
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
MergeSeries MakeMergeSeries(std::int32_t width, std::int32_t height,
                            std::int32_t imageCount, std::uint32_t seed);

// Pseudo-random bytes, and PackedRgb8 pixels made of them.
std::vector<std::uint8_t> RandomBytes(std::size_t count, std::uint32_t seed);
std::vector<std::uint8_t> MakePackedImage(std::int32_t width,
                                          std::int32_t height,
                                          std::uint32_t seed);

// Pseudo-random non-negative radiance values, three per pixel.
std::vector<float> MakeRadiance(std::int32_t width, std::int32_t height,
                                std::uint32_t seed);

// Writes the values, little-endian, as a radiance file.
void WriteRadianceFile(const std::string& path, const std::vector<float>& values);

// The signature of the byte rescales and of the radiance file rescales (the
// exports and the plain forms alike).
using ByteRescale = void (*)(float, const std::uint8_t*, std::uint8_t*,
                            std::int32_t, std::int32_t, std::int32_t,
                            std::int32_t, ProgressCallback);
using RadianceRescale = void (*)(float, const char*, float*, std::int32_t,
                                std::int32_t, std::int32_t, std::int32_t,
                                ProgressCallback);

// The exports in that signature: on 32-bit Windows they are __stdcall and the
// plain forms are not, so a table of both holds these in the exports' place.
inline void ExportedRescaleBytes(float a, const std::uint8_t* source,
                                 std::uint8_t* target, std::int32_t sw,
                                 std::int32_t sh, std::int32_t tw,
                                 std::int32_t th, ProgressCallback progress) {
  RunRescale_Byte(a, source, target, sw, sh, tw, th, progress);
}
inline void ExportedRescaleRadiance(float a, const char* sourcePath,
                                    float* target, std::int32_t sw,
                                    std::int32_t sh, std::int32_t tw,
                                    std::int32_t th, ProgressCallback progress) {
  RunRescale_Single(a, sourcePath, target, sw, sh, tw, th, progress);
}

// Names of the entries of a folder (no "." or ".."), sorted.
std::vector<std::string> ListFolder(const std::string& path);

}  // namespace quorvel_test

#endif
