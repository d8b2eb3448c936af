#include "temp_dir.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

namespace quorvel_test {

namespace fs = std::filesystem;

// std::filesystem rather than mkdtemp and nftw, so that the same suite runs
// on Windows. The folder's name is random; create_directory refuses an
// existing one, so two tests (or two test binaries) never share a folder.
TempDir::TempDir() {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) throw std::runtime_error("no folder for scratch files");
  std::random_device seed;
  std::mt19937_64 names(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[40];
    std::snprintf(name, sizeof name, "quorvel-test-%016llx",
                  static_cast<unsigned long long>(names()));
    const fs::path candidate = base / name;
    if (fs::create_directory(candidate, error)) {
      // Forward slashes throughout: File() appends with one, and the
      // libraries take the path as the caller wrote it.
      path_ = candidate.generic_string();
      return;
    }
  }
  throw std::runtime_error("cannot create a scratch folder");
}

TempDir::~TempDir() {
  std::error_code error;
  fs::remove_all(path_, error);
}

bool FileExists(const std::string& path) {
  std::error_code error;
  const fs::file_type type = fs::symlink_status(path, error).type();
  return type != fs::file_type::not_found && type != fs::file_type::none;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  std::uint8_t chunk[65536];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  std::fclose(file);
  return bytes;
}

void WriteWholeFile(const std::string& path, const void* data,
                    std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
}

}  // namespace quorvel_test
