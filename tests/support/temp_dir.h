// A scratch folder per test, removed with everything in it afterwards.
#ifndef QUORVEL_TESTS_TEMP_DIR_H
#define QUORVEL_TESTS_TEMP_DIR_H

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel_test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

bool FileExists(const std::string& path);  // links count as existing
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const void* data, std::size_t size);

}  // namespace quorvel_test

#endif
