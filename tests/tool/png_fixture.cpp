#include "png_fixture.h"

#include <algorithm>

#include "support/temp_dir.h"

namespace quorvel_test {
namespace {

std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t count) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

void AppendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void AppendChunk(std::vector<std::uint8_t>& file, const char* type,
                 const std::vector<std::uint8_t>& data) {
  AppendBigEndian(file, static_cast<std::uint32_t>(data.size()));
  const std::size_t typeStart = file.size();
  file.insert(file.end(), type, type + 4);
  file.insert(file.end(), data.begin(), data.end());
  AppendBigEndian(file, Crc32(&file[typeStart], file.size() - typeStart));
}

// A zlib stream of stored blocks.
std::vector<std::uint8_t> Stored(const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> out = {0x78, 0x01};
  std::size_t position = 0;
  do {
    const std::size_t length = std::min<std::size_t>(raw.size() - position, 65535);
    const bool last = position + length == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<std::uint8_t>(length & 0xFF));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(~length & 0xFF));
    out.push_back(static_cast<std::uint8_t>((~length >> 8) & 0xFF));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(position),
               raw.begin() + static_cast<std::ptrdiff_t>(position + length));
    position += length;
  } while (position < raw.size());
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  AppendBigEndian(out, b << 16 | a);
  return out;
}

}  // namespace

void WritePngFixture(const std::string& path, const PngFixture& png) {
  static const int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  const std::size_t rowBytes =
      (static_cast<std::size_t>(png.width) * kChannels[png.colourType] * png.bitDepth + 7) / 8;
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < png.height; ++y) {
    raw.push_back(0);  // filter: none
    const auto row = png.samples.begin() + static_cast<std::ptrdiff_t>(y * rowBytes);
    raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
  }
  std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  AppendBigEndian(header, static_cast<std::uint32_t>(png.width));
  AppendBigEndian(header, static_cast<std::uint32_t>(png.height));
  header.insert(header.end(), {static_cast<std::uint8_t>(png.bitDepth),
                               static_cast<std::uint8_t>(png.colourType), 0, 0, 0});
  AppendChunk(file, "IHDR", header);
  if (!png.palette.empty()) AppendChunk(file, "PLTE", png.palette);
  if (!png.transparency.empty()) AppendChunk(file, "tRNS", png.transparency);
  AppendChunk(file, "IDAT", Stored(raw));
  AppendChunk(file, "IEND", {});
  WriteWholeFile(path, file.data(), file.size());
}

}  // namespace quorvel_test
