#include "pictures/exr_scanlines.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace quorvel_hdr {
namespace {

constexpr std::uint32_t kMagic = 20000630;
constexpr std::uint32_t kSingleScanlineVersion = 2;  // no flags: one part, scan lines
constexpr std::uint32_t kPixelTypeHalf = 1, kPixelTypeFloat = 2;
constexpr std::uint8_t kNoCompression = 0, kIncreasingY = 0;
// Channels are stored by name in byte order, B G R; the picture's samples
// come R G B, so channel k of the file is sample kFileToSample[k].
const char* const kFileChannels[3] = {"B", "G", "R"};
constexpr int kFileToSample[3] = {2, 1, 0};

struct Bytes {
  std::vector<std::uint8_t> data;
  void Put(std::uint64_t value, int bytes) {  // little-endian, as EXR is throughout
    for (int i = 0; i < bytes; ++i) data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  void PutFloat(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Put(bits, 4);
  }
  void PutText(const char* text) {  // with its terminating zero
    data.insert(data.end(), text, text + std::strlen(text) + 1);
  }
  // An attribute: name, type, size of the value, then the value.
  void Attribute(const char* name, const char* type, const Bytes& value) {
    PutText(name);
    PutText(type);
    Put(value.data.size(), 4);
    data.insert(data.end(), value.data.begin(), value.data.end());
  }
};

Bytes Box(int width, int height) {  // box2i: xMin, yMin, xMax, yMax
  Bytes box;
  box.Put(0, 4);
  box.Put(0, 4);
  box.Put(static_cast<std::uint32_t>(width - 1), 4);
  box.Put(static_cast<std::uint32_t>(height - 1), 4);
  return box;
}

Bytes Header(int width, int height, std::uint32_t pixelType) {
  Bytes channels;
  for (const char* name : kFileChannels) {
    channels.PutText(name);
    channels.Put(pixelType, 4);
    channels.Put(0, 4);  // pLinear and three reserved bytes
    channels.Put(1, 4);  // x sampling
    channels.Put(1, 4);  // y sampling
  }
  channels.Put(0, 1);
  Bytes compression, lineOrder, aspect, centre, screenWidth;
  compression.Put(kNoCompression, 1);
  lineOrder.Put(kIncreasingY, 1);
  aspect.PutFloat(1.0f);
  centre.PutFloat(0.0f);
  centre.PutFloat(0.0f);
  screenWidth.PutFloat(1.0f);

  Bytes header;
  header.Put(kMagic, 4);
  header.Put(kSingleScanlineVersion, 4);
  header.Attribute("channels", "chlist", channels);
  header.Attribute("compression", "compression", compression);
  header.Attribute("dataWindow", "box2i", Box(width, height));
  header.Attribute("displayWindow", "box2i", Box(width, height));
  header.Attribute("lineOrder", "lineOrder", lineOrder);
  header.Attribute("pixelAspectRatio", "float", aspect);
  header.Attribute("screenWindowCenter", "v2f", centre);
  header.Attribute("screenWindowWidth", "float", screenWidth);
  header.Put(0, 1);  // end of the header
  return header;
}

}  // namespace

float ClampForHalf(float value, std::int64_t& clamped) {
  if (std::isfinite(value) && std::fabs(value) > kHalfMax) {
    ++clamped;
    return value > 0.0f ? kHalfMax : -kHalfMax;
  }
  return value;
}

std::uint16_t HalfBits(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const std::uint16_t sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
  const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
  if (magnitude >= 0x7F800000u) {  // infinity, NaN
    if (magnitude == 0x7F800000u) return sign | 0x7C00u;
    const std::uint32_t payload = (magnitude & 0x7FFFFFu) >> 13;
    return static_cast<std::uint16_t>(sign | 0x7C00u | payload | (payload == 0 ? 1u : 0u));
  }
  if (magnitude > 0x477FEFFFu) return sign | 0x7C00u;  // rounds beyond 65504
  if (magnitude >= 0x38800000u) {                       // a normal half: rebias, round to even
    const std::uint32_t rebiased = magnitude - 0x38000000u;
    return static_cast<std::uint16_t>(sign | ((rebiased + 0xFFFu + ((rebiased >> 13) & 1u)) >> 13));
  }
  if (magnitude <= 0x33000000u) return sign;  // at most half the smallest denormal: zero
  // A denormal half: the mantissa with its hidden bit, shifted down to the
  // half's fixed exponent, rounded to even on the bits shifted out.
  const std::uint32_t shift = 0x7Eu - (magnitude >> 23);
  const std::uint32_t mantissa = 0x800000u | (magnitude & 0x7FFFFFu);
  std::uint32_t half = mantissa >> shift;
  const std::uint32_t rest = mantissa << (32 - shift);
  if (rest > 0x80000000u || (rest == 0x80000000u && (half & 1u) != 0)) ++half;
  return static_cast<std::uint16_t>(sign | half);
}

ExrWriteReport WriteUncompressedExr(const std::string& path, const float* rgb, int width,
                                    int height, ExrPixelType pixelType) {
  if (rgb == nullptr || width <= 0 || height <= 0) {
    throw std::invalid_argument("an OpenEXR file needs a picture of at least one pixel");
  }
  const bool half = pixelType == ExrPixelType::kHalf;
  const Bytes header = Header(width, height, half ? kPixelTypeHalf : kPixelTypeFloat);
  // One scan line per chunk: its y, its byte count, then each channel's row.
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * 3 * (half ? 2 : 4);
  const std::uint64_t chunkBytes = 8 + rowBytes;
  if (rowBytes > 0x7FFFFFFFu) throw std::runtime_error("cannot write " + path + ": rows too long");
  const std::uint64_t tableEnd = header.data.size() + 8 * static_cast<std::uint64_t>(height);

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  out.write(reinterpret_cast<const char*>(header.data.data()),
            static_cast<std::streamsize>(header.data.size()));
  Bytes table;
  table.data.reserve(8 * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) table.Put(tableEnd + chunkBytes * static_cast<std::uint64_t>(y), 8);
  out.write(reinterpret_cast<const char*>(table.data.data()),
            static_cast<std::streamsize>(table.data.size()));

  ExrWriteReport report;
  Bytes chunk;
  chunk.data.reserve(static_cast<std::size_t>(chunkBytes));
  for (int y = 0; y < height && out; ++y) {
    chunk.data.clear();
    chunk.Put(static_cast<std::uint32_t>(y), 4);
    chunk.Put(rowBytes, 4);
    const float* row = rgb + static_cast<std::size_t>(y) * width * 3;
    for (int channel : kFileToSample) {
      for (int x = 0; x < width; ++x) {
        const float sample = row[static_cast<std::size_t>(x) * 3 + channel];
        if (half) {
          chunk.Put(HalfBits(ClampForHalf(sample, report.clampedSamples)), 2);
        } else {
          chunk.PutFloat(sample);
        }
      }
    }
    out.write(reinterpret_cast<const char*>(chunk.data.data()),
              static_cast<std::streamsize>(chunk.data.size()));
  }
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  return report;
}

}  // namespace quorvel_hdr
