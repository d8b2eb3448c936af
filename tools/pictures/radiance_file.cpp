#include "pictures/radiance_file.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "support/file_checks.h"
#include "support/tool_error.h"
#include "support/worker_threads.h"

namespace quorvel_hdr {
namespace {

bool HostIsLittleEndian() {
  const std::uint32_t probe = 1;
  unsigned char first;
  std::memcpy(&first, &probe, 1);
  return first == 1;
}

}  // namespace

void RequireRadianceFileSize(const std::string& path, int width, int height) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) Fail("cannot read " + path + ": " + error.message());
  const std::uintmax_t expected = static_cast<std::uintmax_t>(width) * height * 12;
  if (size != expected) {
    Fail(path + " holds " + std::to_string(size) + " bytes, but a " +
         std::to_string(width) + "x" + std::to_string(height) +
         " radiance file holds " + std::to_string(expected));
  }
}

FloatImage ReadRadianceFile(const std::string& path, int width, int height) {
  RequireReadable(path);
  RequireRadianceFileSize(path, width, height);
  const std::size_t expected = static_cast<std::size_t>(width) * height * 12;
  std::ifstream in(path, std::ios::binary);
  FloatImage image = MakeUnfilledFloatImage(width, height);
  if (HostIsLittleEndian()) {
    // The file's layout is the host's own: read straight into the floats,
    // a slice per thread, since copying a few hundred megabytes out of the
    // page cache is itself worth spreading.
    constexpr std::int64_t kSliceBytes = std::int64_t{16} << 20;
    char* floats = reinterpret_cast<char*>(image.pixels.data());
    ParallelFor(static_cast<std::int64_t>(expected), kSliceBytes,
                [&](std::int64_t begin, std::int64_t end) {
                  std::ifstream slice(path, std::ios::binary);
                  slice.seekg(begin);
                  slice.read(floats + begin, static_cast<std::streamsize>(end - begin));
                  if (!slice) Fail("cannot read " + path);
                });
    return image;
  }
  std::vector<unsigned char> bytes(static_cast<std::size_t>(expected));
  in.read(reinterpret_cast<char*>(bytes.data()),
          static_cast<std::streamsize>(bytes.size()));
  if (!in) Fail("cannot read " + path);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const unsigned char* b = &bytes[i * 4];
    const std::uint32_t bits = static_cast<std::uint32_t>(b[0]) |
                               static_cast<std::uint32_t>(b[1]) << 8 |
                               static_cast<std::uint32_t>(b[2]) << 16 |
                               static_cast<std::uint32_t>(b[3]) << 24;
    std::memcpy(&image.pixels[i], &bits, 4);
  }
  return image;
}

bool RadianceFileIsFinite(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path + ": no such file or no permission");
  std::vector<unsigned char> slice(std::size_t{1} << 20);
  while (in) {
    in.read(reinterpret_cast<char*>(slice.data()), static_cast<std::streamsize>(slice.size()));
    const std::size_t got = static_cast<std::size_t>(in.gcount()) / 4 * 4;
    // Little-endian floats: an exponent of all ones is an infinity or NaN.
    for (std::size_t i = 0; i < got; i += 4) {
      if ((slice[i + 3] & 0x7F) == 0x7F && (slice[i + 2] & 0x80) != 0) return false;
    }
  }
  return true;
}

void WriteRadianceFile(const std::string& path, const FloatImage& image) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::size_t size = image.pixels.size() * 4;
  if (HostIsLittleEndian()) {
    out.write(reinterpret_cast<const char*>(image.pixels.data()),
              static_cast<std::streamsize>(size));
  } else {
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
      std::uint32_t bits;
      std::memcpy(&bits, &image.pixels[i], 4);
      for (int k = 0; k < 4; ++k) {
        bytes[i * 4 + k] = static_cast<unsigned char>(bits >> (8 * k));
      }
    }
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  out.close();
  if (!out) Fail("cannot write " + path);
}

}  // namespace quorvel_hdr
