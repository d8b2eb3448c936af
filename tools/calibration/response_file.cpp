#include "response_file.h"

#include <cstdio>
#include <stdexcept>

namespace quorvel_hdr {
namespace imaging {

std::string FormatResponseTable(const ResponseCurves& curves, const std::string& comment) {
  std::string text;
  std::size_t start = 0;
  while (start < comment.size()) {
    std::size_t end = comment.find('\n', start);
    if (end == std::string::npos) end = comment.size();
    text += "# " + comment.substr(start, end - start) + "\n";
    start = end + 1;
  }
  text += "# code -> relative exposure of channels 0 1 2, one code per line from 0 to 255\n";
  char line[96];
  for (int z = 0; z < kCodeCount; ++z) {
    std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", curves[0][z], curves[1][z],
                  curves[2][z]);
    text += line;
  }
  return text;
}

void WriteResponseFile(const std::string& path, const ResponseCurves& curves,
                       const std::string& comment) {
  const std::string text = FormatResponseTable(curves, comment);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written) {
    std::remove(path.c_str());
    throw std::runtime_error("cannot write " + path + " in full");
  }
}

}  // namespace imaging
}  // namespace quorvel_hdr
