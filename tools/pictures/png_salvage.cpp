#include "pictures/png_salvage.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <stb_image.h>

#include "pictures/picture_bounds.h"
#include "pictures/picture_codecs.h"
#include "pictures/picture_damage.h"
#include "support/tool_error.h"

namespace quorvel_hdr {
namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t BigEndian32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

void AppendBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

void AppendChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data,
                 std::size_t length) {
  AppendBigEndian32(out, static_cast<std::uint32_t>(length));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + length);
  AppendBigEndian32(out, Crc32(&out[start], length + 4));
}

struct Header {
  std::uint32_t width = 0, height = 0;
  int bitDepth = 0, colourType = 0;
  bool interlaced = false;
};

// Samples per pixel as the file stores them.
int StoredSamples(int colourType) {
  switch (colourType) {
    case 0: return 1;  // grey
    case 2: return 3;  // RGB
    case 3: return 1;  // palette index
    case 4: return 2;  // grey and alpha
    default: return 4; // RGBA
  }
}

std::size_t RowBytes(const Header& header, std::uint32_t width) {
  const std::size_t bits =
      static_cast<std::size_t>(width) * StoredSamples(header.colourType) * header.bitDepth;
  return (bits + 7) / 8;
}

// The rows of the filtered data the picture inflates to, each a filter
// byte and its bytes, pass by pass of Adam7 when interlaced.
struct RowRun {
  std::size_t rows = 0;
  std::size_t bytesPerRow = 0;  // the filter byte included
};

std::vector<RowRun> RowRuns(const Header& header) {
  if (!header.interlaced) return {{header.height, 1 + RowBytes(header, header.width)}};
  static const int kStartX[7] = {0, 4, 0, 2, 0, 1, 0}, kStartY[7] = {0, 0, 4, 0, 2, 0, 1};
  static const int kStepX[7] = {8, 8, 4, 4, 2, 2, 1}, kStepY[7] = {8, 8, 8, 4, 4, 2, 2};
  std::vector<RowRun> runs;
  for (int pass = 0; pass < 7; ++pass) {
    const std::uint32_t w = header.width > static_cast<std::uint32_t>(kStartX[pass])
                                ? (header.width - kStartX[pass] + kStepX[pass] - 1) / kStepX[pass]
                                : 0;
    const std::uint32_t h = header.height > static_cast<std::uint32_t>(kStartY[pass])
                                ? (header.height - kStartY[pass] + kStepY[pass] - 1) / kStepY[pass]
                                : 0;
    if (w > 0 && h > 0) runs.push_back({h, 1 + RowBytes(header, w)});
  }
  return runs;
}

std::size_t InflatedSize(const Header& header) {
  std::size_t total = 0;
  for (const RowRun& run : RowRuns(header)) total += run.rows * run.bytesPerRow;
  return total;
}

// A damaged byte may have landed on a row's filter type, which a decoder
// refuses when it is none of the five: such a row is taken unfiltered.
void ClearBadFilters(const Header& header, std::vector<std::uint8_t>& filtered) {
  constexpr std::uint8_t kLastFilter = 4;  // Paeth
  std::size_t position = 0;
  for (const RowRun& run : RowRuns(header)) {
    for (std::size_t row = 0; row < run.rows; ++row, position += run.bytesPerRow) {
      if (filtered[position] > kLastFilter) filtered[position] = 0;
    }
  }
}

// The bytes stb's inflate wrote before it stopped: it writes its output in
// order and leaves the rest of the buffer alone, so two runs into buffers
// prefilled differently agree exactly as far as it got.
std::vector<std::uint8_t> InflateWhatIsThere(const std::vector<std::uint8_t>& compressed,
                                             std::size_t size, std::size_t& written) {
  std::vector<std::uint8_t> zeros(size, 0x00);
  const char* input = reinterpret_cast<const char*>(compressed.data());
  const int inputSize = static_cast<int>(compressed.size());
  const int complete = stbi_zlib_decode_buffer(reinterpret_cast<char*>(zeros.data()),
                                               static_cast<int>(size), input, inputSize);
  if (complete >= 0) {
    written = static_cast<std::size_t>(complete);
    return zeros;
  }
  std::vector<std::uint8_t> ones(size, 0xFF);
  stbi_zlib_decode_buffer(reinterpret_cast<char*>(ones.data()), static_cast<int>(size), input,
                          inputSize);
  written = static_cast<std::size_t>(
      std::mismatch(zeros.begin(), zeros.end(), ones.begin()).first - zeros.begin());
  return zeros;
}

// A zlib stream of stored blocks, which any inflate reads back unchanged.
std::vector<std::uint8_t> StoredZlibStream(const std::vector<std::uint8_t>& data) {
  constexpr std::size_t kBlock = 65535;
  std::vector<std::uint8_t> out = {0x78, 0x01};
  std::size_t position = 0;
  do {
    const std::size_t length = std::min(kBlock, data.size() - position);
    const bool last = position + length == data.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<std::uint8_t>(length));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(~length));
    out.push_back(static_cast<std::uint8_t>(~length >> 8));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(position),
               data.begin() + static_cast<std::ptrdiff_t>(position + length));
    position += length;
  } while (position < data.size());
  // Adler-32, reduced every 5552 bytes: the most before b can overflow.
  constexpr std::uint32_t kModulus = 65521;
  constexpr std::size_t kRun = 5552;
  std::uint32_t a = 1, b = 0;
  for (std::size_t start = 0; start < data.size(); start += kRun) {
    const std::size_t end = std::min(data.size(), start + kRun);
    for (std::size_t i = start; i < end; ++i) {
      a += data[i];
      b += a;
    }
    a %= kModulus;
    b %= kModulus;
  }
  AppendBigEndian32(out, b << 16 | a);
  return out;
}

}  // namespace

RgbImage SalvagePng(const std::string& path, const std::vector<std::uint8_t>& bytes,
                    std::string& damage) {
  // The chunks as far as they go; a chunk cut short gives what it holds.
  std::vector<std::uint8_t> ihdr, palette, transparency, compressed;
  std::size_t position = sizeof kPngSignature;
  while (bytes.size() >= position + 8) {
    const std::uint32_t length = BigEndian32(&bytes[position]);
    const std::string type(reinterpret_cast<const char*>(&bytes[position + 4]), 4);
    const std::size_t start = position + 8;
    const std::size_t available = std::min<std::size_t>(length, bytes.size() - start);
    const auto data = bytes.begin() + static_cast<std::ptrdiff_t>(start);
    const bool whole = available == length;
    const auto end = data + static_cast<std::ptrdiff_t>(available);
    if (type == "IHDR" && whole && length == 13) ihdr.assign(data, end);
    if (type == "PLTE" && whole) palette.assign(data, end);
    if (type == "tRNS" && whole) transparency.assign(data, end);
    if (type == "IDAT") compressed.insert(compressed.end(), data, end);
    if (type == "IEND" || !whole) break;
    position = start + length + 4;
  }
  if (ihdr.size() != 13) {
    Fail("cannot read " + path + ": damaged (" + damage + ") and its header is lost");
  }
  Header header;
  header.width = BigEndian32(&ihdr[0]);
  header.height = BigEndian32(&ihdr[4]);
  header.bitDepth = ihdr[8];
  header.colourType = ihdr[9];
  header.interlaced = ihdr[12] == 1;
  const int channels = header.colourType == 0   ? 1
                       : header.colourType == 4 ? 2
                       : header.colourType == 6 ? 4
                       : header.colourType == 3 && !transparency.empty() ? 4
                                                                          : 3;
  RequireRgb8(path, header.bitDepth, channels);
  // The libraries' 32-bit counts bound the picture, and stb's int sizes the
  // inflated data and the rebuilt file (a stored block adds 5 bytes to
  // 65535).
  const bool sidesFit = header.width > 0 && header.height > 0 && header.width <= INT_MAX &&
                        header.height <= INT_MAX &&
                        static_cast<std::uint64_t>(header.width) * header.height * 3 < INT_MAX;
  const std::size_t size = sidesFit ? InflatedSize(header) : 0;
  if (!sidesFit || size / 65535 * 5 + size + 1024 >= INT_MAX) {
    Fail("cannot read " + path + ": the picture is too large");
  }
  // The header may be any chunk that survived: its claim is judged against
  // the picture data there is, as for a sound file (picture_bounds.h).
  if (size / kDeflateLargestExpansion > compressed.size()) {
    Fail("cannot read " + path + ": " +
         SizeBeyondFile(header.width, header.height, compressed.size(), "picture data it holds"));
  }
  std::size_t written = 0;
  std::vector<std::uint8_t> filtered = InflateWhatIsThere(compressed, size, written);
  ClearBadFilters(header, filtered);
  if (header.interlaced) {
    damage += written < size ? "; part of it read, the rest black" : "; all of it read";
  } else {
    const std::size_t rows = written / (1 + RowBytes(header, header.width));
    damage += "; " + std::to_string(rows) + " of " + std::to_string(header.height) +
              " rows read" + (rows < header.height ? ", the rest black" : "");
  }

  std::vector<std::uint8_t> rebuilt(kPngSignature, kPngSignature + sizeof kPngSignature);
  AppendChunk(rebuilt, "IHDR", ihdr.data(), ihdr.size());
  if (!palette.empty()) AppendChunk(rebuilt, "PLTE", palette.data(), palette.size());
  if (!transparency.empty()) AppendChunk(rebuilt, "tRNS", transparency.data(), transparency.size());
  const std::vector<std::uint8_t> stream = StoredZlibStream(filtered);
  AppendChunk(rebuilt, "IDAT", stream.data(), stream.size());
  AppendChunk(rebuilt, "IEND", nullptr, 0);
  int width = 0, height = 0, channelsStored = 0;
  unsigned char* pixels = stbi_load_from_memory(rebuilt.data(), static_cast<int>(rebuilt.size()),
                                                &width, &height, &channelsStored, 3);
  if (pixels == nullptr) {
    const char* reason = stbi_failure_reason();
    Fail("cannot read " + path + ": damaged (" + damage + ") beyond repair: " +
         (reason != nullptr ? reason : "unknown reason"));
  }
  RgbImage image = MakeUnfilledRgbImage(width, height);
  std::memcpy(image.pixels.data(), pixels, image.pixels.size());
  stbi_image_free(pixels);
  return image;
}

}  // namespace quorvel_hdr
