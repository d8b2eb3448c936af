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
#include <limits>
#include <stdexcept>
#include <vector>

namespace quorvel_hdr {
namespace {

// The largest finite half.
constexpr float kHalfMax = 65504.0f;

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

}  // namespace

bool ExrAvailable() { return true; }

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
        float value = source[i];
        if (std::isfinite(value) && std::fabs(value) > kHalfMax) {
          ++report.clampedSamples;
          value = value > 0.0f ? kHalfMax : -kHalfMax;
        }
        band[i] = Imath::half(value);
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
