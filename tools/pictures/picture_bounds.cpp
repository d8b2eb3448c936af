#include "pictures/picture_bounds.h"

#include <algorithm>
#include <cstring>

namespace quorvel_hdr {
namespace {

std::uint32_t BigEndian32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

int StoredSamples(int colourType) {
  switch (colourType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;  // grey, palette index
  }
}

}  // namespace

std::string SizeBeyondFile(std::int64_t width, std::int64_t height, std::uint64_t bytes,
                           const std::string& what) {
  return "its header claims " + std::to_string(width) + "x" + std::to_string(height) +
         " pixels, more than the " + std::to_string(bytes) + " bytes of " + what +
         " could hold";
}

std::string FindPngSizeBeyondFile(const std::vector<std::uint8_t>& bytes) {
  constexpr std::size_t kFirstChunk = 8;
  if (bytes.size() < kFirstChunk + 8 + 13 ||
      std::memcmp(&bytes[kFirstChunk + 4], "IHDR", 4) != 0) {
    return "";  // no header to judge; the structure check says so
  }
  const std::int64_t width = BigEndian32(&bytes[kFirstChunk + 8]);
  const std::int64_t height = BigEndian32(&bytes[kFirstChunk + 12]);
  const int depth = bytes[kFirstChunk + 16];
  const int samples = StoredSamples(bytes[kFirstChunk + 17]);
  std::uint64_t compressed = 0;
  std::size_t position = kFirstChunk;
  while (bytes.size() - position >= 8) {
    const std::uint64_t length = BigEndian32(&bytes[position]);
    const std::size_t start = position + 8;
    const std::uint64_t present = std::min<std::uint64_t>(length, bytes.size() - start);
    if (std::memcmp(&bytes[position + 4], "IDAT", 4) == 0) compressed += present;
    if (present < length || bytes.size() - start - present < 4) break;
    position = start + static_cast<std::size_t>(length) + 4;
  }
  // The filtered rows, a filter byte each; interlacing only adds to them.
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * samples * depth + 7) / 8;
  const std::uint64_t filtered = static_cast<std::uint64_t>(height) * (1 + rowBytes);
  if (filtered / kDeflateLargestExpansion > compressed) {
    return SizeBeyondFile(width, height, compressed, "picture data it holds");
  }
  return "";
}

std::string FindJpegSizeBeyondFile(std::size_t fileSize, int width, int height) {
  const std::uint64_t blocks = (static_cast<std::uint64_t>(width) + 7) / 8 *
                               ((static_cast<std::uint64_t>(height) + 7) / 8);
  if (blocks > static_cast<std::uint64_t>(fileSize) * 8) {
    return SizeBeyondFile(width, height, fileSize, "the file");
  }
  return "";
}

}  // namespace quorvel_hdr
