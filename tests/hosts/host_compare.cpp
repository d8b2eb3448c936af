#include "host_compare.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host_files.h"

namespace host {

static bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

static bool SameResult(const std::string& name, const std::vector<unsigned char>& a,
                const std::vector<unsigned char>& b) {
  if (a.size() != b.size()) {
    std::fprintf(stderr, "%s: %zu bytes against %zu\n", name.c_str(), a.size(),
                 b.size());
    return false;
  }
  if (!EndsWith(name, ".f32")) {
    if (std::memcmp(a.data(), b.data(), a.size()) == 0) return true;
    std::fprintf(stderr, "%s: contents differ\n", name.c_str());
    return false;
  }
  for (size_t i = 0; i + 4 <= a.size(); i += 4) {
    uint32_t x, y;
    std::memcpy(&x, &a[i], 4);
    std::memcpy(&y, &b[i], 4);
    const bool nanX = (x & 0x7FFFFFFFu) > 0x7F800000u;
    const bool nanY = (y & 0x7FFFFFFFu) > 0x7F800000u;
    if (x != y && !(nanX && nanY)) {
      std::fprintf(stderr, "%s: float %zu is 0x%08" PRIX32 " against 0x%08" PRIX32 "\n",
                   name.c_str(), i / 4, x, y);
      return false;
    }
  }
  return true;
}

int CompareFolders(const std::string& first, const std::string& second) {
  std::vector<unsigned char> listA, listB;
  if (!ReadWholeFile(first + "/manifest.txt", &listA) ||
      !ReadWholeFile(second + "/manifest.txt", &listB)) {
    std::fprintf(stderr, "a manifest is missing\n");
    return 2;
  }
  if (listA != listB || listA.empty()) {
    std::fprintf(stderr, "the two folders list different results\n");
    return 1;
  }
  int differences = 0;
  size_t compared = 0;
  std::string name;
  for (unsigned char ch : listA) {
    if (ch != '\n') {
      name += static_cast<char>(ch);
      continue;
    }
    std::vector<unsigned char> a, b;
    const bool haveA = ReadWholeFile(first + "/" + name, &a);
    const bool haveB = ReadWholeFile(second + "/" + name, &b);
    if (!haveA || !haveB) {
      std::fprintf(stderr, "%s: missing\n", name.c_str());
      ++differences;
    } else if (!SameResult(name, a, b)) {
      ++differences;
    }
    ++compared;
    name.clear();
  }
  std::printf("%zu results compared, %d differ\n", compared, differences);
  return differences == 0 ? 0 : 1;
}

}  // namespace host
