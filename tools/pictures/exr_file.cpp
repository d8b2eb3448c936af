#include "pictures/exr_file.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <ImfThreading.h>
#include <half.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <vector>

#include "pictures/exr_scanlines.h"

namespace quorvel_hdr {
namespace {

const char* const kChannelNames[3] = {"R", "G", "B"};

void RaiseThreadPool(int threads) {
  if (threads > 1 && Imf::globalThreadCount() < threads) Imf::setGlobalThreadCount(threads);
}

int FileThreads(int threads) { return threads > 1 ? threads : 0; }

Imf::Compression ToOpenExr(ExrCompression compression) {
  switch (compression) {
    case ExrCompression::kNone: return Imf::NO_COMPRESSION;
    case ExrCompression::kRle: return Imf::RLE_COMPRESSION;
    case ExrCompression::kPiz: return Imf::PIZ_COMPRESSION;
    case ExrCompression::kZip: break;
  }
  return Imf::ZIP_COMPRESSION;
}

// The most bytes of pixel data one byte of each compression can stand for:
// none 1, RLE's two bytes for a run of 128, deflate's 1032 (ZIP, PIZ's
// Huffman stage alike), PXR24 a third more, B44 a 4x4 block in 3 bytes,
// DWA a DC-only 8x8 block before deflate.
std::int64_t LargestExpansion(int compression) {
  switch (compression) {
    case 0: return 1;
    case 1: return 64;
    case 2: case 3: case 4: return 1032;
    case 5: return 1032 * 4 / 3 + 1;
    case 6: case 7: return 11;
    default: return 1032 * 64;
  }
}

// Scan lines per chunk, by compression.
std::int64_t LinesPerChunk(int compression) {
  switch (compression) {
    case 0: case 1: case 2: return 1;
    case 3: case 5: return 16;
    case 4: case 6: case 7: case 8: return 32;
    default: return 256;
  }
}

// The size of a value of each fixed-size attribute type OpenEXR knows; 0
// for the others (strings, lists, previews and types it does not know,
// which it reads by the size given).
std::int64_t FixedAttributeSize(const std::string& type) {
  static const struct {
    const char* type;
    std::int64_t size;
  } kSizes[] = {{"box2i", 16},    {"box2f", 16},        {"compression", 1},
                {"lineOrder", 1}, {"envmap", 1},        {"deepImageState", 1},
                {"float", 4},     {"int", 4},           {"double", 8},
                {"v2i", 8},       {"v2f", 8},           {"v2d", 16},
                {"v3i", 12},      {"v3f", 12},          {"v3d", 24},
                {"m33f", 36},     {"m33d", 72},         {"m44f", 64},
                {"m44d", 128},    {"tiledesc", 9},      {"chromaticities", 32},
                {"timecode", 8},  {"keycode", 28},      {"rational", 8}};
  for (const auto& entry : kSizes) {
    if (type == entry.type) return entry.size;
  }
  return 0;
}

std::int32_t LittleEndian32(const unsigned char* bytes) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[0]) |
                                   static_cast<std::uint32_t>(bytes[1]) << 8 |
                                   static_cast<std::uint32_t>(bytes[2]) << 16 |
                                   static_cast<std::uint32_t>(bytes[3]) << 24);
}

// OpenEXR sizes its tables and buffers from the header before it reads a
// pixel (a 50-byte file asked it for 1.6 GB): the header is read here
// first, and a data window more than the file's bytes could hold, with the
// densest coding its compression allows, is refused before OpenEXR opens it.
void RequireSizeWithinFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("no such file or no permission");
  const std::int64_t fileSize = static_cast<std::int64_t>(in.tellg());
  in.seekg(0);
  unsigned char start[8] = {};
  if (!in.read(reinterpret_cast<char*>(start), 8) || LittleEndian32(start) != 20000630) {
    throw std::runtime_error("it is not an OpenEXR file");
  }
  const std::uint32_t flags = static_cast<std::uint32_t>(LittleEndian32(start + 4));
  const bool tiled = (flags & 0x200) != 0, deep = (flags & 0x800) != 0;
  const bool multipart = (flags & 0x1000) != 0;
  if (deep) throw std::runtime_error("it holds deep data");
  // Names of at most 31 characters, 255 with the long-names flag: OpenEXR
  // stops reading a longer one there and takes the rest for what follows,
  // sizes included, so such a header is refused rather than read two ways.
  const std::size_t longestName = (flags & 0x400) != 0 ? 255 : 31;
  auto readName = [&in, longestName]() {
    std::string name;
    char c = 0;
    while (in.get(c) && c != '\0') {
      if (name.size() >= longestName) {
        throw std::runtime_error("its header is damaged (a name longer than " +
                                 std::to_string(longestName) + " characters)");
      }
      name += c;
    }
    if (!in) throw std::runtime_error("its header is cut short");
    return name;
  };
  bool haveWindow = false, haveTiles = false;
  std::int64_t width = 0, height = 0, tileWidth = 0, tileHeight = 0, pixelBytes = 0;
  int compression = 0;
  // One header's attributes, to its empty name; the first part's sizes are
  // what the checks below weigh. Returns how many attributes it held.
  auto readHeader = [&](bool first) {
    int attributes = 0;
    while (true) {
      const std::string name = readName();
      if (name.empty()) break;
      ++attributes;
      const std::string type = readName();
      unsigned char sizeBytes[4];
      if (!in.read(reinterpret_cast<char*>(sizeBytes), 4)) {
        throw std::runtime_error("its header is cut short");
      }
      const std::int64_t size = LittleEndian32(sizeBytes);
      const std::int64_t at = static_cast<std::int64_t>(in.tellg());
      if (size < 0 || size > fileSize - at) throw std::runtime_error("its header is cut short");
      // OpenEXR reads a value of a known type by its type, not by the size
      // given: a size that disagrees would put the two readings apart.
      const std::int64_t fixed = FixedAttributeSize(type);
      if (fixed > 0 && size != fixed) {
        throw std::runtime_error("its header is damaged (attribute " + name + " of type " + type +
                                 " has " + std::to_string(size) + " bytes)");
      }
      const bool wanted = (first && (name == "dataWindow" || name == "compression" ||
                                     name == "tiles")) ||
                          type == "chlist" || type == "preview";
      if (!wanted) {
        in.seekg(size, std::ios::cur);
        continue;
      }
      std::vector<unsigned char> value(static_cast<std::size_t>(size));
      in.read(reinterpret_cast<char*>(value.data()), size);
      if (name == "dataWindow" && size == 16) {
        width =
            static_cast<std::int64_t>(LittleEndian32(&value[8])) - LittleEndian32(&value[0]) + 1;
        height =
            static_cast<std::int64_t>(LittleEndian32(&value[12])) - LittleEndian32(&value[4]) + 1;
        haveWindow = true;
      } else if (name == "compression" && size == 1) {
        compression = value[0];
      } else if (name == "tiles" && size == 9) {
        tileWidth = static_cast<std::uint32_t>(LittleEndian32(&value[0]));
        tileHeight = static_cast<std::uint32_t>(LittleEndian32(&value[4]));
        haveTiles = true;
      } else if (type == "preview") {
        // OpenEXR reads width x height RGBA bytes after the two sizes.
        const std::uint64_t pixels =
            size < 8 ? 0
                     : std::uint64_t{static_cast<std::uint32_t>(LittleEndian32(&value[0]))} *
                           static_cast<std::uint32_t>(LittleEndian32(&value[4]));
        if (size < 8 || pixels * 4 + 8 != static_cast<std::uint64_t>(size)) {
          throw std::runtime_error("its header is damaged (its preview)");
        }
      } else if (type == "chlist") {
        // name, pixel type, linear flag, 3 reserved bytes, x and y sampling.
        std::size_t position = 0;
        while (position < value.size() && value[position] != 0) {
          while (position < value.size() && value[position] != 0) ++position;
          if (value.size() - position < 17) {
            throw std::runtime_error("its header is damaged (its channel list)");
          }
          const std::int32_t pixelType = LittleEndian32(&value[position + 1]);
          const std::int64_t xSampling = std::max(1, LittleEndian32(&value[position + 9]));
          const std::int64_t ySampling = std::max(1, LittleEndian32(&value[position + 13]));
          const std::int64_t bytes = pixelType == 1 ? 2 : 4;
          // Bytes per pixel, in thousandths, for subsampled channels.
          if (first && name == "channels") pixelBytes += bytes * 1000 / (xSampling * ySampling);
          position += 17;
        }
        // OpenEXR reads the list to its empty name, whatever the size says.
        if (position + 1 != value.size()) {
          throw std::runtime_error("its header is damaged (its channel list)");
        }
      }
    }
    return attributes;
  };
  readHeader(true);
  // A multi-part file has a header per part, ended by an empty one, and
  // OpenEXR reads them all before any pixel: each is held to the same rules.
  if (multipart) {
    while (readHeader(false) > 0) {
    }
  }
  if (!haveWindow) throw std::runtime_error("its header has no data window");
  if (width <= 0 || height <= 0) throw std::runtime_error("its data window is empty");
  const std::int64_t headerEnd = static_cast<std::int64_t>(in.tellg());
  const std::int64_t left = fileSize - headerEnd;
  const std::string claim = "its header claims " + std::to_string(width) + "x" +
                            std::to_string(height) + " pixels, more than the " +
                            std::to_string(fileSize) + " bytes of the file could hold";
  // Each chunk has its offset and at least 8 bytes of its own.
  if (!multipart) {
    std::int64_t chunks = 0;
    if (tiled) {
      if (!haveTiles || tileWidth <= 0 || tileHeight <= 0) {
        throw std::runtime_error("it is tiled, but its header has no tile size");
      }
      chunks = ((width + tileWidth - 1) / tileWidth) * ((height + tileHeight - 1) / tileHeight);
    } else {
      chunks = (height + LinesPerChunk(compression) - 1) / LinesPerChunk(compression);
    }
    if (chunks > left / 16) throw std::runtime_error(claim);
  }
  const double pixelData = static_cast<double>(width) * height * pixelBytes / 1000.0;
  if (pixelData > static_cast<double>(left) * LargestExpansion(compression)) {
    throw std::runtime_error(claim);
  }
}

}  // namespace

bool ExrReadable() { return true; }

ExrWriteReport WriteExr(const std::string& path, const float* rgb, int width, int height,
                        const ExrWriteOptions& options) {
  if (rgb == nullptr || width <= 0 || height <= 0) {
    throw std::invalid_argument("an OpenEXR file needs a picture of at least one pixel");
  }
  ExrWriteReport report;
  try {
    RaiseThreadPool(options.threads);
    Imf::Header header(width, height);
    header.compression() = ToOpenExr(options.compression);
    const bool half = options.pixelType == ExrPixelType::kHalf;
    for (int c = 0; c < 3; ++c) {
      header.channels().insert(kChannelNames[c], Imf::Channel(half ? Imf::HALF : Imf::FLOAT));
    }
    Imf::OutputFile file(path.c_str(), header, FileThreads(options.threads));
    if (!half) {
      Imf::FrameBuffer frameBuffer;
      for (int c = 0; c < 3; ++c) {
        // OpenEXR's slices take a mutable pointer but a writer only reads.
        frameBuffer.insert(kChannelNames[c],
                           Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(const_cast<float*>(rgb + c)),
                                      3 * sizeof(float), 3 * sizeof(float) * width));
      }
      file.setFrameBuffer(frameBuffer);
      file.writePixels(height);
      return report;
    }
    // OpenEXR takes half samples only as halves: a band of rows at a time
    // is converted (too large finite samples clamped) and handed over.
    const int bandRows = std::max(1, std::min(height, (1 << 20) / width));
    std::vector<Imath::half> band(static_cast<std::size_t>(bandRows) * width * 3);
    for (int top = 0; top < height; top += bandRows) {
      const int rows = std::min(bandRows, height - top);
      const float* source = rgb + static_cast<std::size_t>(top) * width * 3;
      const std::size_t count = static_cast<std::size_t>(rows) * width * 3;
      for (std::size_t i = 0; i < count; ++i) {
        band[i] = Imath::half(ClampForHalf(source[i], report.clampedSamples));
      }
      Imf::FrameBuffer frameBuffer;
      // The band's base pointer as OpenEXR wants it: where row 0 would be.
      for (int c = 0; c < 3; ++c) {
        frameBuffer.insert(kChannelNames[c],
                           Imf::Slice::Make(Imf::HALF, band.data() + c, Imath::V2i(0, top), width,
                                            rows, 3 * sizeof(Imath::half),
                                            3 * sizeof(Imath::half) * width));
      }
      file.setFrameBuffer(frameBuffer);
      file.writePixels(rows);
    }
  } catch (const std::exception& error) {
    throw std::runtime_error("cannot write " + path + ": " + error.what());
  }
  return report;
}

FloatImage ReadExr(const std::string& path, int threads) {
  FloatImage picture;
  try {
    RequireSizeWithinFile(path);
    RaiseThreadPool(threads);
    Imf::InputFile file(path.c_str(), FileThreads(threads));
    const Imf::Header& header = file.header();
    const Imath::Box2i window = header.dataWindow();
    const std::int64_t width = static_cast<std::int64_t>(window.max.x) - window.min.x + 1;
    const std::int64_t height = static_cast<std::int64_t>(window.max.y) - window.min.y + 1;
    if (width <= 0 || height <= 0) throw std::runtime_error("its data window is empty");
    if (width * height * 3 > std::numeric_limits<std::int32_t>::max()) {
      throw std::runtime_error("it holds " + std::to_string(width) + "x" +
                               std::to_string(height) +
                               " pixels; width x height x 3 must stay below 2^31");
    }
    const Imf::ChannelList& channels = header.channels();
    bool present[3];
    for (int c = 0; c < 3; ++c) present[c] = channels.findChannel(kChannelNames[c]) != nullptr;
    const bool luminance = !present[0] && !present[1] && !present[2] &&
                           channels.findChannel("Y") != nullptr;
    if (!present[0] && !present[1] && !present[2] && !luminance) {
      throw std::runtime_error("it has no R, G, B or Y channel");
    }
    // Cleared: a channel the file lacks reads 0.
    picture = MakeFloatImage(static_cast<int>(width), static_cast<int>(height));
    Imf::FrameBuffer frameBuffer;
    for (int c = 0; c < 3; ++c) {
      const char* name = luminance ? "Y" : kChannelNames[c];
      // The same name twice would give one slice: Y goes to channel 0 and
      // is copied to the others below.
      if (luminance && c > 0) break;
      frameBuffer.insert(name, Imf::Slice::Make(Imf::FLOAT, picture.pixels.data() + c, window,
                                                3 * sizeof(float), 3 * sizeof(float) * width));
    }
    file.setFrameBuffer(frameBuffer);
    file.readPixels(window.min.y, window.max.y);
    if (luminance) {
      for (std::size_t i = 0; i < picture.pixels.size(); i += 3) {
        picture.pixels[i + 1] = picture.pixels[i];
        picture.pixels[i + 2] = picture.pixels[i];
      }
    }
  } catch (const std::exception& error) {
    throw std::runtime_error("cannot read " + path + " as OpenEXR: " + error.what());
  }
  return picture;
}

}  // namespace quorvel_hdr
