/*
 * Fills a row with one read, then zeroes the values that read left incomplete.
 */
#include "rescale/radiance_row_reader.h"

#include <cstddef>

#include "common/image_layout.h"
#include "common/platform_file.h"

namespace quorvel {

void ReadRadianceRow(std::FILE* stream, float* values, int64_t count) {
  const std::size_t bytes = static_cast<std::size_t>(count) * kRadianceBytesPerValue;
  const std::size_t got = bytes == 0 ? 0 : ReadFromStream(stream, values, bytes);
  // Rounds down: 10 bytes give 2 whole values, so zeroing starts at index 2.
  for (int64_t i = static_cast<int64_t>(got / kRadianceBytesPerValue); i < count; ++i) {
    values[i] = 0.0f;
  }
}

}  // namespace quorvel
