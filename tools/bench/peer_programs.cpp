#include "peer_programs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <stb_image.h>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace quorvel_bench {

using namespace quorvel_hdr;

namespace {

std::string ShellQuoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void Put16(std::FILE* file, unsigned value) {
  std::fputc(static_cast<int>(value & 0xFF), file);
  std::fputc(static_cast<int>(value >> 8), file);
}

void Put32(std::FILE* file, std::uint32_t value) {
  Put16(file, value & 0xFFFF);
  Put16(file, value >> 16);
}

}  // namespace

ScratchFolder::ScratchFolder(const std::string& prefix)
    : path_((std::filesystem::temp_directory_path() /
             (prefix + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
                .string()) {
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string FindOnPath(const std::string& program) {
#ifdef _WIN32
  (void)program;
  return "";
#else
  const char* path = std::getenv("PATH");
  if (path == nullptr) return "";
  const std::string folders = path;
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
#endif
}

double RunPeer(const std::vector<std::string>& environment, const std::vector<std::string>& words,
               const std::string& log) {
  std::string command;
  for (const std::string& assignment : environment) command += assignment + " ";
  for (const std::string& word : words) command += ShellQuoted(word) + " ";
  command += ">> " + ShellQuoted(log) + " 2>&1";
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (status != 0) {
    throw std::runtime_error(words[0] + " failed (status " + std::to_string(status) +
                             "); its output is in " + log);
  }
  return took.count();
}

void WriteTiff8(const std::string& path, const RgbImage& image) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  const std::uint64_t bytes = PixelCount(image.width, image.height) * 3;
  if (bytes > 0xFFFFFFF0u - 256) {
    std::fclose(file);
    throw std::runtime_error(path + ": too large for a baseline TIFF");
  }
  // Little-endian header, then the pixels, then the bits per sample and
  // the directory of ten entries (tags in ascending order).
  std::fputs("II", file);
  Put16(file, 42);
  const std::uint32_t pixelsAt = 8, bitsAt = pixelsAt + static_cast<std::uint32_t>(bytes);
  const std::uint32_t directoryAt = bitsAt + 6 + ((bitsAt + 6) & 1);
  Put32(file, directoryAt);
  std::fwrite(image.pixels.data(), 1, static_cast<std::size_t>(bytes), file);
  for (int c = 0; c < 3; ++c) Put16(file, 8);
  if ((bitsAt + 6) & 1) std::fputc(0, file);
  const struct {
    unsigned tag, type;
    std::uint32_t count, value;
  } entries[] = {
      {256, 4, 1, static_cast<std::uint32_t>(image.width)},   // ImageWidth
      {257, 4, 1, static_cast<std::uint32_t>(image.height)},  // ImageLength
      {258, 3, 3, bitsAt},                                    // BitsPerSample
      {259, 3, 1, 1},                                         // Compression: none
      {262, 3, 1, 2},                                         // Photometric: RGB
      {273, 4, 1, pixelsAt},                                  // StripOffsets
      {277, 3, 1, 3},                                         // SamplesPerPixel
      {278, 4, 1, static_cast<std::uint32_t>(image.height)},  // RowsPerStrip
      {279, 4, 1, static_cast<std::uint32_t>(bytes)},         // StripByteCounts
      {284, 3, 1, 1},                                         // PlanarConfiguration
  };
  Put16(file, sizeof entries / sizeof entries[0]);
  for (const auto& entry : entries) {
    Put16(file, entry.tag);
    Put16(file, entry.type);
    Put32(file, entry.count);
    if (entry.type == 3 && entry.count == 1) {
      Put16(file, entry.value);
      Put16(file, 0);
    } else {
      Put32(file, entry.value);
    }
  }
  Put32(file, 0);
  const bool written = std::ferror(file) == 0;
  if (std::fclose(file) != 0 || !written) throw std::runtime_error("cannot write " + path);
}

RgbImage LoadPngAsRgb(const std::string& path) {
  int width = 0, height = 0, channels = 0;
  stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 3);
  if (pixels == nullptr) throw std::runtime_error("cannot read " + path);
  RgbImage image = MakeRgbImage(width, height);
  std::copy(pixels, pixels + PixelCount(width, height) * 3, image.pixels.begin());
  stbi_image_free(pixels);
  return image;
}

RgbImage Shrunk(const RgbImage& picture, int factor) {
  RgbImage tile = MakeRgbImage(picture.width / factor, picture.height / factor);
  for (int y = 0; y < tile.height; ++y) {
    for (int x = 0; x < tile.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int j = 0; j < factor; ++j) {
          for (int i = 0; i < factor; ++i) {
            sum += picture.pixels[((static_cast<std::size_t>(y) * factor + j) * picture.width +
                                   x * factor + i) * 3 + c];
          }
        }
        tile.pixels[(static_cast<std::size_t>(y) * tile.width + x) * 3 + c] =
            static_cast<std::uint8_t>((sum + factor * factor / 2) / (factor * factor));
      }
    }
  }
  return tile;
}

}  // namespace quorvel_bench
