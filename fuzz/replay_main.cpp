// Runs a fuzz target over the files given on the command line (folders are
// read one level deep), for builds without libFuzzer: the seed corpus then
// runs as an ordinary test, also under the sanitizers.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool RunFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  std::fclose(file);
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int inputs = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
      std::fprintf(stderr, "no such input: %s\n", path.c_str());
      return 1;
    }
    std::vector<std::string> files;
    if (S_ISDIR(info.st_mode)) {
      DIR* folder = opendir(path.c_str());
      while (const dirent* entry = folder ? readdir(folder) : nullptr) {
        if (entry->d_name[0] != '.') files.push_back(path + "/" + entry->d_name);
      }
      if (folder) closedir(folder);
      std::sort(files.begin(), files.end());
    } else {
      files.push_back(path);
    }
    for (const auto& file : files) {
      if (!RunFile(file)) return 1;
      ++inputs;
    }
  }
  std::printf("%d input(s) ran without a finding\n", inputs);
  return inputs > 0 ? 0 : 1;
}
