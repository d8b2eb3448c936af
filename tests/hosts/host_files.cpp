#include "host_files.h"

#include <cstdio>

namespace host {

bool WriteWholeFile(const std::string& path, const void* data, size_t bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = bytes == 0 || std::fwrite(data, 1, bytes, file) == bytes;
  return std::fclose(file) == 0 && written;
}

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* data) {
  data->clear();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  unsigned char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    data->insert(data->end(), buffer, buffer + got);
  }
  std::fclose(file);
  return true;
}

bool FileExists(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

long FileSize(const std::string& path) {
  std::vector<unsigned char> data;
  if (!ReadWholeFile(path, &data)) return -1;
  return static_cast<long>(data.size());
}

}  // namespace host
