// PNG files of any colour type and depth, built byte by byte (stored
// deflate blocks), for the decoders' refusals and conversions.
#ifndef QUORVEL_TESTS_TOOL_PNG_FIXTURE_H
#define QUORVEL_TESTS_TOOL_PNG_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel_test {

struct PngFixture {
  int width = 1;
  int height = 1;
  int bitDepth = 8;
  int colourType = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  // Rows as the file holds them, without filter bytes (big-endian samples).
  std::vector<std::uint8_t> samples;
  std::vector<std::uint8_t> palette;       // PLTE: three bytes a colour
  std::vector<std::uint8_t> transparency;  // tRNS, written when not empty
};

void WritePngFixture(const std::string& path, const PngFixture& png);

}  // namespace quorvel_test

#endif
