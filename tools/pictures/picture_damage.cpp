#include "pictures/picture_damage.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace quorvel_hdr {
namespace {

constexpr std::size_t kPngSignatureSize = 8;

std::uint32_t BigEndian32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

std::string ChunkName(const std::uint8_t* type) {
  std::string name;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>(type[i]);
    name += (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? c : '?';
  }
  return name;
}

std::string Hex(std::uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// Eight tables, so that the CRC goes eight bytes a step ("slicing by 8"):
// every PNG is checked whole before it is decoded, and at photo sizes a
// byte a step would cost a tenth of the decoding time.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

const CrcTables& Tables() {
  static const CrcTables tables = [] {
    CrcTables t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][n] = c;
    }
    for (std::size_t slice = 1; slice < 8; ++slice) {
      for (std::uint32_t n = 0; n < 256; ++n) {
        const std::uint32_t previous = t[slice - 1][n];
        t[slice][n] = (previous >> 8) ^ t[0][previous & 0xFF];
      }
    }
    return t;
  }();
  return tables;
}

std::uint32_t LittleEndian32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t count, std::uint32_t crc) {
  const CrcTables& t = Tables();
  crc = ~crc;
  for (; count >= 8; bytes += 8, count -= 8) {
    const std::uint32_t one = crc ^ LittleEndian32(bytes);
    const std::uint32_t two = LittleEndian32(bytes + 4);
    crc = t[7][one & 0xFF] ^ t[6][(one >> 8) & 0xFF] ^ t[5][(one >> 16) & 0xFF] ^
          t[4][one >> 24] ^ t[3][two & 0xFF] ^ t[2][(two >> 8) & 0xFF] ^
          t[1][(two >> 16) & 0xFF] ^ t[0][two >> 24];
  }
  for (; count > 0; ++bytes, --count) crc = t[0][(crc ^ *bytes) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::string FindPngDamage(const std::vector<std::uint8_t>& bytes) {
  std::size_t position = kPngSignatureSize;
  bool first = true;
  while (true) {
    if (bytes.size() - position < 8) {
      return position == bytes.size() ? "cut short before its IEND chunk"
                                      : "cut short inside a chunk's header";
    }
    const std::uint32_t length = BigEndian32(&bytes[position]);
    const std::uint8_t* type = &bytes[position + 4];
    const std::string name = ChunkName(type);
    if (first && name != "IHDR") return "it does not begin with an IHDR chunk";
    first = false;
    if (length > 0x7FFFFFFFu) return "chunk " + name + " claims more than 2^31 bytes";
    if (bytes.size() - position - 8 < static_cast<std::size_t>(length) + 4) {
      return "cut short inside chunk " + name;
    }
    const std::uint32_t stored = BigEndian32(type + 4 + length);
    if (Crc32(type, static_cast<std::size_t>(length) + 4) != stored) {
      return "chunk " + name + " fails its checksum";
    }
    position += static_cast<std::size_t>(length) + 12;
    if (name == "IEND") return "";
  }
}

std::string FindJpegDamage(const std::vector<std::uint8_t>& bytes) {
  const std::size_t size = bytes.size();
  if (size < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) return "no start-of-image marker";
  std::size_t position = 2;
  while (true) {
    // Between segments: a marker, after any number of fill bytes 0xFF.
    std::size_t stray = 0;
    while (position < size && bytes[position] != 0xFF) {
      ++position;
      ++stray;
    }
    while (position < size && bytes[position] == 0xFF) ++position;
    if (position >= size) return "cut short before its end-of-image marker";
    const std::uint8_t marker = bytes[position++];
    if (stray > 0) {
      return std::to_string(stray) + (stray == 1 ? " stray byte" : " stray bytes") +
             " before marker " + Hex(marker);
    }
    if (marker == 0xD9) return "";  // end of image; what follows is not ours to judge
    // Markers without a segment: RST0..RST7, TEM.
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;
    if (marker == 0x00) return "a stray 0xFF 0x00 where a marker belongs";
    if (size - position < 2) return "cut short inside a marker segment";
    const std::size_t length = static_cast<std::size_t>(bytes[position]) << 8 | bytes[position + 1];
    if (length < 2) return "marker " + Hex(marker) + " has a segment shorter than its length field";
    if (size - position < length) return "cut short inside a marker segment";
    position += length;
    if (marker != 0xDA) continue;
    // After a start of scan comes its compressed data, up to the next
    // marker: 0xFF followed by neither a stuffed 0x00 nor a restart marker.
    while (true) {
      if (position >= size) return "cut short inside the picture data";
      const void* found = std::memchr(&bytes[position], 0xFF, size - position);
      if (found == nullptr) return "cut short inside the picture data";
      position = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes.data());
      std::size_t next = position + 1;
      while (next < size && bytes[next] == 0xFF) ++next;
      if (next >= size) return "cut short inside the picture data";
      const std::uint8_t following = bytes[next];
      if (following == 0x00 || (following >= 0xD0 && following <= 0xD7)) {
        position = next + 1;
        continue;
      }
      break;  // position holds the 0xFF of the next marker
    }
  }
}

}  // namespace quorvel_hdr
