#include "pictures/rgbe_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "support/tool_error.h"

namespace quorvel_hdr {
namespace {

// Rows of this many pixels may be run-length coded; others are flat.
constexpr int kShortestCodedRow = 8;
constexpr int kLongestCodedRow = 32767;
// The longest run one pair of bytes codes, and the longest literal.
constexpr int kLongestRun = 127;
constexpr int kLongestLiteral = 128;

struct Header {
  std::int64_t width = 0, height = 0;
  std::size_t pixelStart = 0;  // where the first row begins
};

[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
  Fail("cannot read " + path + ": " + why);
}

bool ParseSide(const std::string& text, std::int64_t& side) {
  if (text.empty() || text.size() > 10) return false;
  side = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    side = side * 10 + (c - '0');
  }
  return side > 0;
}

Header ReadHeader(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  Header header;
  std::size_t position = 0;
  bool first = true, ended = false;
  while (!ended) {
    if (position >= bytes.size()) Refuse(path, "cut short inside its header");
    const auto* start = bytes.data() + position;
    const void* newline = std::memchr(start, '\n', bytes.size() - position);
    if (newline == nullptr) Refuse(path, "cut short inside its header");
    const std::size_t length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(newline) - start);
    const std::string line(reinterpret_cast<const char*>(start), length);
    position += length + 1;
    if (first) {
      if (line != "#?RADIANCE" && line != "#?RGBE") Refuse(path, "not a Radiance .hdr file");
      first = false;
    } else if (line.empty()) {
      ended = true;
    } else if (line.rfind("FORMAT=", 0) == 0 && line != "FORMAT=32-bit_rle_rgbe") {
      Refuse(path, "its pixels are " + line.substr(7) +
                       "; the tool reads 32-bit_rle_rgbe (RGB) only");
    }
  }
  const void* newline = position < bytes.size()
                            ? std::memchr(bytes.data() + position, '\n', bytes.size() - position)
                            : nullptr;
  if (newline == nullptr) Refuse(path, "cut short before the size in its header");
  const std::size_t end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(newline) -
                                                   bytes.data());
  const std::string size(reinterpret_cast<const char*>(bytes.data() + position), end - position);
  header.pixelStart = end + 1;
  const std::size_t plusX = size.find(" +X ");
  if (size.rfind("-Y ", 0) != 0 || plusX == std::string::npos ||
      !ParseSide(size.substr(3, plusX - 3), header.height) ||
      !ParseSide(size.substr(plusX + 4), header.width)) {
    Refuse(path, "its size line '" + size.substr(0, 40) +
                     "' is not '-Y HEIGHT +X WIDTH' (the only orientation the tool reads)");
  }
  if (header.width * header.height * 3 > std::numeric_limits<std::int32_t>::max()) {
    Refuse(path, "it claims " + std::to_string(header.width) + "x" +
                     std::to_string(header.height) +
                     " pixels; width x height x 3 must stay below 2^31");
  }
  return header;
}

bool RowsMayBeCoded(std::int64_t width) {
  return width >= kShortestCodedRow && width <= kLongestCodedRow;
}

// The fewest bytes a row of width pixels can take.
std::int64_t SmallestRow(std::int64_t width) {
  if (!RowsMayBeCoded(width)) return 4 * width;
  const std::int64_t runs = (width + kLongestRun - 1) / kLongestRun;
  return std::min(4 * width, 4 + 4 * 2 * runs);
}

// One row into rgbe (4 bytes a pixel) from bytes[position...]; returns what
// is wrong with it, or "" with position past it.
std::string DecodeRow(const std::vector<std::uint8_t>& bytes, std::size_t& position, int width,
                      std::uint8_t* rgbe) {
  const std::size_t size = bytes.size();
  const std::uint8_t* b = bytes.data();
  const bool coded = RowsMayBeCoded(width) && size - position >= 4 && b[position] == 2 &&
                     b[position + 1] == 2 && (b[position + 2] & 0x80) == 0;
  if (!coded) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    if (size - position < rowBytes) return "cut short";
    std::memcpy(rgbe, b + position, rowBytes);
    position += rowBytes;
    return "";
  }
  const int stated = b[position + 2] << 8 | b[position + 3];
  if (stated != width) return "its run-length header gives a width of " + std::to_string(stated);
  position += 4;
  for (int c = 0; c < 4; ++c) {
    int x = 0;
    while (x < width) {
      if (position >= size) return "cut short";
      const int count = b[position++];
      if (count > kLongestLiteral) {
        const int run = count - kLongestLiteral;
        if (position >= size) return "cut short";
        if (x + run > width) return "a run goes past its end";
        const std::uint8_t value = b[position++];
        for (int i = 0; i < run; ++i) rgbe[static_cast<std::size_t>(x++) * 4 + c] = value;
      } else {
        if (count == 0) return "a literal of no bytes";
        if (x + count > width) return "a literal goes past its end";
        if (size - position < static_cast<std::size_t>(count)) return "cut short";
        for (int i = 0; i < count; ++i) rgbe[static_cast<std::size_t>(x++) * 4 + c] = b[position++];
      }
    }
  }
  return "";
}

// As Radiance and stb convert: the mantissa byte times 2^(exponent - 136),
// and an exponent byte of 0 is black.
void ToFloats(const std::uint8_t* rgbe, int width, float* rgb) {
  for (int x = 0; x < width; ++x, rgbe += 4, rgb += 3) {
    if (rgbe[3] == 0) {
      rgb[0] = rgb[1] = rgb[2] = 0.0f;
      continue;
    }
    const float scale = std::ldexp(1.0f, rgbe[3] - 136);
    rgb[0] = rgbe[0] * scale;
    rgb[1] = rgbe[1] * scale;
    rgb[2] = rgbe[2] * scale;
  }
}

}  // namespace

FloatImage DecodeHdr(const std::string& path, const std::vector<std::uint8_t>& bytes,
                     DamagedPictures damaged, std::string& damage) {
  damage.clear();
  const Header header = ReadHeader(path, bytes);
  const std::int64_t available = static_cast<std::int64_t>(bytes.size() - header.pixelStart);
  const std::string claimed = std::to_string(header.width) + "x" + std::to_string(header.height);
  if (available == 0) Refuse(path, "its header (" + claimed + ") is followed by no pixels");
  if (available / header.height < SmallestRow(header.width)) {
    Refuse(path, "its header claims " + claimed + " pixels, more than the " +
                     std::to_string(available) + " bytes after it could hold");
  }
  const int width = static_cast<int>(header.width);
  const int height = static_cast<int>(header.height);
  FloatImage image = MakeFloatImage(width, height);
  std::vector<std::uint8_t> rgbe(static_cast<std::size_t>(width) * 4);
  std::size_t position = header.pixelStart;
  for (int y = 0; y < height; ++y) {
    const std::string wrong = DecodeRow(bytes, position, width, rgbe.data());
    if (!wrong.empty()) {
      damage = "row " + std::to_string(y) + " of " + std::to_string(height) + ": " + wrong;
      if (damaged == DamagedPictures::kRefuse) {
        Refuse(path, "damaged (" + damage + "); --lenient reads the rows that are whole");
      }
      damage += "; " + std::to_string(y) + " of " + std::to_string(height) +
                " rows read, the rest black";
      break;
    }
    ToFloats(rgbe.data(), width,
             image.pixels.data() + static_cast<std::size_t>(y) * width * 3);
  }
  return image;
}

}  // namespace quorvel_hdr
