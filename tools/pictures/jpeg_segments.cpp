#include "pictures/jpeg_segments.h"

#include <cstdio>
#include <cstring>

namespace quorvel_hdr {
namespace {

constexpr int kTables = 4;          // Huffman and quantisation table ids 0..3
constexpr int kLargestDcSymbol = 15;
constexpr int kMostHuffmanSymbols = 256;

std::string Hex(int byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

struct FrameComponent {
  int id = 0, h = 0, v = 0, quantTable = 0;
  // The coefficients some scan (its first pass) has given: stb leaves the
  // rest as malloc left them and turns them into pixels.
  std::uint64_t covered = 0;
};

// What the walk has seen so far, to judge each scan by.
struct Seen {
  bool frame = false, progressive = false;
  std::vector<FrameComponent> components;
  bool huffman[2][kTables] = {};  // [DC, AC][id]
  bool quant[kTables] = {};
};

std::string CheckFrame(const std::uint8_t* s, std::size_t length, int marker, Seen& seen,
                       JpegSegments& out) {
  if (seen.frame) return "a second frame header";
  if (marker != 0xC0 && marker != 0xC1 && marker != 0xC2) {
    return "a frame of a kind this build's decoder does not read (marker " + Hex(marker) + ")";
  }
  if (length < 6) return "a frame header too short";
  const int count = s[5];
  if (length != 6 + 3 * static_cast<std::size_t>(count)) return "a frame header of the wrong length";
  if (s[0] != 8) return "a frame of " + std::to_string(s[0]) + "-bit samples";
  out.height = s[1] << 8 | s[2];
  out.width = s[3] << 8 | s[4];
  if (out.width == 0 || out.height == 0) return "a frame without a width or height";
  if (count != 1 && count != 3 && count != 4) return std::to_string(count) + " components";
  int hMax = 1, vMax = 1;
  for (int i = 0; i < count; ++i) {
    FrameComponent c{s[6 + 3 * i], s[7 + 3 * i] >> 4, s[7 + 3 * i] & 15, s[8 + 3 * i]};
    if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) return "a sampling factor outside 1..4";
    if (c.quantTable >= kTables) return "a quantisation table id above 3";
    for (const FrameComponent& other : seen.components) {
      if (other.id == c.id) return "two components with one id";
    }
    hMax = c.h > hMax ? c.h : hMax;
    vMax = c.v > vMax ? c.v : vMax;
    seen.components.push_back(c);
  }
  for (const FrameComponent& c : seen.components) {
    if (hMax % c.h != 0 || vMax % c.v != 0) {
      return "sampling factors that do not divide the largest";
    }
  }
  seen.frame = true;
  seen.progressive = marker == 0xC2;
  return "";
}

std::string CheckHuffmanTables(const std::uint8_t* s, std::size_t length, Seen& seen) {
  std::size_t position = 0;
  while (position < length) {
    if (length - position < 17) return "a Huffman table cut short";
    const int tableClass = s[position] >> 4, id = s[position] & 15;
    if (tableClass > 1 || id >= kTables) return "a Huffman table of class or id out of range";
    // The count first: stb lists the symbols' lengths before it checks
    // anything else, into room for 256.
    int symbols = 0;
    for (int bits = 1; bits <= 16; ++bits) symbols += s[position + bits];
    if (symbols > kMostHuffmanSymbols) return "a Huffman table of more than 256 symbols";
    std::uint32_t code = 0;
    for (int bits = 1; bits <= 16; ++bits) {
      code += s[position + bits];
      if (code > (1u << bits)) return "a Huffman table with more codes than its lengths allow";
      code <<= 1;
    }
    position += 17;
    if (length - position < static_cast<std::size_t>(symbols)) return "a Huffman table cut short";
    if (tableClass == 0) {
      for (int i = 0; i < symbols; ++i) {
        if (s[position + i] > kLargestDcSymbol) return "a DC Huffman symbol above 15";
      }
    }
    position += static_cast<std::size_t>(symbols);
    seen.huffman[tableClass][id] = true;
  }
  return "";
}

std::string CheckQuantTables(const std::uint8_t* s, std::size_t length, Seen& seen) {
  std::size_t position = 0;
  while (position < length) {
    const int precision = s[position] >> 4, id = s[position] & 15;
    if (precision > 1 || id >= kTables) return "a quantisation table of precision or id out of range";
    const std::size_t size = 1 + (precision == 1 ? 128 : 64);
    if (length - position < size) return "a quantisation table cut short";
    position += size;
    seen.quant[id] = true;
  }
  return "";
}

std::string CheckScan(const std::uint8_t* s, std::size_t length, Seen& seen) {
  if (!seen.frame) return "a scan before the frame header";
  if (length < 1) return "a scan header too short";
  const std::size_t count = s[0];
  if (count < 1 || count > 4 || count > seen.components.size()) {
    return "a scan of " + std::to_string(count) + " components";
  }
  if (length != 4 + 2 * count) return "a scan header of the wrong length";
  const int start = s[1 + 2 * count], end = s[2 + 2 * count];
  const int high = s[3 + 2 * count] >> 4, low = s[3 + 2 * count] & 15;
  if (seen.progressive) {
    if (start > end || end > 63 || high > 13 || low > 13) return "a scan with bad spectral bounds";
    if (start > 0 && count != 1) return "an AC scan of several components";
  } else if (start != 0 || high != 0 || low != 0) {
    return "a baseline scan with progressive settings";
  }
  for (std::size_t i = 0; i < count; ++i) {
    const int id = s[1 + 2 * i], dc = s[2 + 2 * i] >> 4, ac = s[2 + 2 * i] & 15;
    FrameComponent* component = nullptr;
    for (FrameComponent& c : seen.components) {
      if (c.id == id) component = &c;
    }
    if (component == nullptr) return "a scan of a component the frame lacks";
    if (dc >= kTables || ac >= kTables) return "a scan naming a Huffman table id above 3";
    if (!seen.quant[component->quantTable]) return "a scan before its quantisation table";
    const bool needsDc = !seen.progressive || (start == 0 && high == 0);
    const bool needsAc = !seen.progressive || start > 0;
    if ((needsDc && !seen.huffman[0][dc]) || (needsAc && !seen.huffman[1][ac])) {
      return "a scan before its Huffman table";
    }
    if (!seen.progressive) {
      component->covered = ~std::uint64_t{0};
    } else if (high == 0) {
      for (int k = start; k <= end; ++k) component->covered |= std::uint64_t{1} << k;
    }
  }
  return "";
}

}  // namespace

JpegSegments ReadJpegSegments(const std::vector<std::uint8_t>& bytes) {
  JpegSegments out;
  Seen seen;
  const std::size_t size = bytes.size();
  std::vector<std::uint8_t>& checked = out.checked;
  checked = {0xFF, 0xD8};
  std::size_t position = 2;
  auto unsafe = [&out](const std::string& why) {
    out.unsafe = why;
    out.checked.clear();
    return out;
  };
  while (true) {
    // Stray bytes and fill bytes between segments are left out.
    while (position < size && bytes[position] != 0xFF) ++position;
    while (position < size && bytes[position] == 0xFF) ++position;
    if (position >= size) break;
    const int marker = bytes[position++];
    if (marker == 0xD9) break;
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (size - position < 2) break;
    const std::size_t length = static_cast<std::size_t>(bytes[position]) << 8 | bytes[position + 1];
    if (length < 2 || size - position < length) break;  // cut short: the rest is not read
    const std::uint8_t* s = &bytes[position + 2];
    const std::size_t contents = length - 2;
    std::string wrong;
    if (marker == 0xC4) {
      wrong = CheckHuffmanTables(s, contents, seen);
    } else if (marker == 0xDB) {
      wrong = CheckQuantTables(s, contents, seen);
    } else if (marker == 0xDD) {
      if (contents != 2) wrong = "a restart interval of the wrong length";
    } else if (marker == 0xDA) {
      wrong = CheckScan(s, contents, seen);
    } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC8 && marker != 0xCC) {
      wrong = CheckFrame(s, contents, marker, seen, out);
    } else if (!(marker >= 0xE0 && marker <= 0xEF) && marker != 0xFE && marker != 0xDC) {
      wrong = "marker " + Hex(marker) + ", which this build's decoder does not read";
    }
    if (!wrong.empty()) return unsafe(wrong);
    checked.push_back(0xFF);
    checked.push_back(static_cast<std::uint8_t>(marker));
    checked.insert(checked.end(), bytes.begin() + static_cast<std::ptrdiff_t>(position),
                   bytes.begin() + static_cast<std::ptrdiff_t>(position + length));
    position += length;
    if (marker != 0xDA) continue;
    // The scan's compressed data, up to the next marker: 0xFF followed by
    // neither a stuffed 0x00 nor a restart marker.
    const std::size_t dataStart = position;
    while (position < size) {
      const void* found = std::memchr(&bytes[position], 0xFF, size - position);
      if (found == nullptr) {
        position = size;
        break;
      }
      position = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes.data());
      std::size_t next = position + 1;
      while (next < size && bytes[next] == 0xFF) ++next;
      if (next < size && (bytes[next] == 0x00 || (bytes[next] >= 0xD0 && bytes[next] <= 0xD7))) {
        position = next + 1;
        continue;
      }
      break;
    }
    checked.insert(checked.end(), bytes.begin() + static_cast<std::ptrdiff_t>(dataStart),
                   bytes.begin() + static_cast<std::ptrdiff_t>(position));
  }
  if (!seen.frame) return unsafe("no frame header that is whole");
  for (const FrameComponent& c : seen.components) {
    if (c.covered != ~std::uint64_t{0}) {
      return unsafe("scans that leave part of component " + std::to_string(c.id) +
                    " undefined");
    }
  }
  checked.push_back(0xFF);
  checked.push_back(0xD9);
  return out;
}

}  // namespace quorvel_hdr
