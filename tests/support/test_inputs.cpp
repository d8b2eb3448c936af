/*
 * Builds repeatable test data from seeds, and writes and lists files for the tests. Two generators
 * serve it: NextRandom feeds MakeMergeSeries and MakeRadiance, while RandomBytes runs std::mt19937
 * and also supplies MakePackedImage. Changing either one changes the data that a given seed stands
 * for.
 */
#include "support/test_inputs.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>

namespace quorvel_test {
namespace {

std::uint32_t NextRandom(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  // The low bits of such a generator repeat after short periods, so the lowest 8 are dropped and
  // 24 remain.
  return state >> 8;
}

}  // namespace

MergeSeries MakeMergeSeries(std::int32_t width, std::int32_t height,
                            std::int32_t imageCount, std::uint32_t seed) {
  MergeSeries in;
  in.width = width;
  in.height = height;
  in.imageCount = imageCount;
  in.weights.resize(256);
  for (int code = 0; code < 256; ++code) {
    // Rises from 0 at code 0 to 127 at codes 127 and 128, then falls back to 0 at 255.
    const int distance = code < 128 ? code : 255 - code;
    in.weights[code] = static_cast<float>(distance) / 128.0f;
  }
  for (int c = 0; c < 3; ++c) {
    in.curves[c].resize(256);
    for (int code = 0; code < 256; ++code) {
      in.curves[c][code] = static_cast<float>(code + c) / 64.0f;
    }
    // Points into the vector's own buffer, which stays put when the series is moved; resizing the
    // curve later could leave the pointer dangling.
    in.curvePointers[c] = in.curves[c].data();
  }
  std::uint32_t state = seed;
  // A zero or negative width or height gives empty images.
  const std::size_t bytes =
      static_cast<std::size_t>(width > 0 ? width : 0) *
      static_cast<std::size_t>(height > 0 ? height : 0) * 3;
  for (std::int32_t m = 0; m < imageCount; ++m) {
    // Runs 1, 1/2, down to 1/128, and starts again at 1 with the ninth image.
    in.inverseExposures.push_back(1.0f / static_cast<float>(1 << (m % 8)));
    std::vector<std::uint8_t> image(bytes);
    for (auto& byte : image) byte = static_cast<std::uint8_t>(NextRandom(state));
    in.images.push_back(std::move(image));
  }
  for (auto& image : in.images) in.imagePointers.push_back(image.data());
  return in;
}

std::vector<std::uint8_t> RandomBytes(std::size_t count, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<std::uint8_t> bytes(count);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(generator() & 0xFF);
  return bytes;
}

std::vector<std::uint8_t> MakePackedImage(std::int32_t width,
                                          std::int32_t height,
                                          std::uint32_t seed) {
  return RandomBytes(static_cast<std::size_t>(width) * height * 3, seed);
}

std::vector<float> MakeRadiance(std::int32_t width, std::int32_t height,
                                std::uint32_t seed) {
  std::uint32_t state = seed;
  std::vector<float> values(static_cast<std::size_t>(width) * height * 3);
  for (auto& value : values) {
    // Gives multiples of 1/256 from 0 to 15.99609375, which a float holds exactly.
    value = static_cast<float>(NextRandom(state) % 4096) / 256.0f;
  }
  return values;
}

void WriteRadianceFile(const std::string& path,
                       const std::vector<float>& values) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  if (!values.empty()) std::fwrite(values.data(), sizeof(float), values.size(), file);
  std::fclose(file);
}

std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> names;
  DIR* folder = opendir(path.c_str());
  // A folder that cannot be opened looks the same to the caller as an empty one.
  if (folder == nullptr) return names;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(folder);
  // readdir promises no order, so sorting lets tests compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quorvel_test
