#include "pictures/exr_scanlines.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "support/worker_threads.h"

// stb_image_write's deflate (a zlib stream, as OpenEXR's ZIP holds), which
// its header declares only beside the implementation.
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int dataLength, int* outLength,
                                             int quality);

namespace quorvel_hdr {
namespace {

constexpr std::uint32_t kMagic = 20000630;
constexpr std::uint32_t kSingleScanlineVersion = 2;  // no flags: one part, scan lines
constexpr std::uint32_t kPixelTypeHalf = 1, kPixelTypeFloat = 2;
constexpr std::uint8_t kNoCompression = 0, kZip = 3, kIncreasingY = 0;
// ZIP_COMPRESSION: deflate over 16 scan lines at a time.
constexpr int kZipLines = 16;
// stb's deflate effort (its PNG writer's default).
constexpr int kDeflateQuality = 8;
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

Bytes Header(int width, int height, std::uint32_t pixelType, std::uint8_t compressionType) {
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
  compression.Put(compressionType, 1);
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

// OpenEXR's ZIP filter before deflate: the even bytes, then the odd ones
// (the low and high bytes of each half come apart), each byte then stored
// as its difference from the one before, plus 128.
void SpreadForDeflate(const std::vector<std::uint8_t>& raw, std::vector<std::uint8_t>& spread) {
  const std::size_t size = raw.size();
  spread.resize(size);
  std::size_t even = 0, odd = (size + 1) / 2;
  for (std::size_t i = 0; i < size; ++i) spread[(i % 2 == 0) ? even++ : odd++] = raw[i];
  for (std::size_t i = size; i-- > 1;) {
    spread[i] = static_cast<std::uint8_t>(spread[i] - spread[i - 1] + 128);
  }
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

namespace {

// One chunk's bytes as the file holds them after its y and size, and the
// samples clamped in it.
struct PackedChunk {
  std::vector<std::uint8_t> bytes;
  std::int64_t clamped = 0;
};

PackedChunk PackChunk(const float* rgb, int width, int top, int lines, bool half, bool zip) {
  PackedChunk chunk;
  Bytes raw;
  raw.data.reserve(static_cast<std::size_t>(width) * lines * 3 * (half ? 2 : 4));
  for (int y = top; y < top + lines; ++y) {
    const float* row = rgb + static_cast<std::size_t>(y) * width * 3;
    for (int channel : kFileToSample) {
      for (int x = 0; x < width; ++x) {
        const float sample = row[static_cast<std::size_t>(x) * 3 + channel];
        if (half) {
          raw.Put(HalfBits(ClampForHalf(sample, chunk.clamped)), 2);
        } else {
          raw.PutFloat(sample);
        }
      }
    }
  }
  if (zip) {
    std::vector<std::uint8_t> spread;
    SpreadForDeflate(raw.data, spread);
    int packedSize = 0;
    unsigned char* packed = stbi_zlib_compress(spread.data(), static_cast<int>(spread.size()),
                                               &packedSize, kDeflateQuality);
    if (packed == nullptr) throw std::bad_alloc();
    // A chunk that deflate does not shrink is stored as it is, as OpenEXR
    // does (its reader tells them apart by the size).
    if (static_cast<std::size_t>(packedSize) < raw.data.size()) {
      chunk.bytes.assign(packed, packed + packedSize);
    }
    std::free(packed);
    if (!chunk.bytes.empty()) return chunk;
  }
  chunk.bytes = std::move(raw.data);
  return chunk;
}

// Chunks packed at once (on the threads) before they are written in order.
constexpr int kChunksPerBatch = 64;

}  // namespace

ExrWriteReport WriteScanlineExr(const std::string& path, const float* rgb, int width, int height,
                                ExrPixelType pixelType, ExrCompression compression, int threads) {
  if (rgb == nullptr || width <= 0 || height <= 0) {
    throw std::invalid_argument("an OpenEXR file needs a picture of at least one pixel");
  }
  const bool half = pixelType == ExrPixelType::kHalf;
  const bool zip = compression != ExrCompression::kNone;
  const int linesPerChunk = zip ? kZipLines : 1;
  const Bytes header =
      Header(width, height, half ? kPixelTypeHalf : kPixelTypeFloat, zip ? kZip : kNoCompression);
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * 3 * (half ? 2 : 4);
  if (rowBytes * linesPerChunk > 0x7FFFFFFFu) {
    throw std::runtime_error("cannot write " + path + ": rows too long");
  }
  const int chunks = (height + linesPerChunk - 1) / linesPerChunk;

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  out.write(reinterpret_cast<const char*>(header.data.data()),
            static_cast<std::streamsize>(header.data.size()));
  // The table of chunk offsets, filled in once the chunks are written.
  const std::uint64_t tableAt = header.data.size();
  Bytes table;
  table.data.assign(8 * static_cast<std::size_t>(chunks), 0);
  out.write(reinterpret_cast<const char*>(table.data.data()),
            static_cast<std::streamsize>(table.data.size()));
  std::uint64_t at = tableAt + table.data.size();

  ExrWriteReport report;
  table.data.clear();
  std::vector<PackedChunk> batch;
  for (int first = 0; first < chunks && out; first += kChunksPerBatch) {
    const int count = std::min(kChunksPerBatch, chunks - first);
    batch.assign(static_cast<std::size_t>(count), PackedChunk{});
    ParallelFor(threads, count, 1, [&](std::int64_t begin, std::int64_t end) {
      for (std::int64_t k = begin; k < end; ++k) {
        const int top = (first + static_cast<int>(k)) * linesPerChunk;
        batch[static_cast<std::size_t>(k)] =
            PackChunk(rgb, width, top, std::min(linesPerChunk, height - top), half, zip);
      }
    });
    Bytes lead;
    for (int k = 0; k < count; ++k) {
      const PackedChunk& chunk = batch[static_cast<std::size_t>(k)];
      report.clampedSamples += chunk.clamped;
      lead.data.clear();
      lead.Put(static_cast<std::uint32_t>((first + k) * linesPerChunk), 4);
      lead.Put(chunk.bytes.size(), 4);
      out.write(reinterpret_cast<const char*>(lead.data.data()), 8);
      out.write(reinterpret_cast<const char*>(chunk.bytes.data()),
                static_cast<std::streamsize>(chunk.bytes.size()));
      table.Put(at, 8);
      at += 8 + chunk.bytes.size();
    }
  }
  out.seekp(static_cast<std::streamoff>(tableAt));
  out.write(reinterpret_cast<const char*>(table.data.data()),
            static_cast<std::streamsize>(table.data.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  return report;
}

}  // namespace quorvel_hdr
