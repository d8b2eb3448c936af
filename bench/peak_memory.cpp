#include "peak_memory.h"

#include <cstdio>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quorvel_bench {

namespace {

// The value of a "Name:   1234 kB" line of /proc/self/status, in bytes; -1
// when there is none.
int64_t StatusBytes(const char* field) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  const size_t length = std::strlen(field);
  int64_t bytes = -1;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    long long kib = 0;
    if (std::strncmp(line, field, length) == 0 && line[length] == ':' &&
        std::sscanf(line + length + 1, "%lld", &kib) == 1) {
      bytes = int64_t(kib) * 1024;
      break;
    }
  }
  std::fclose(status);
  return bytes;
}

}  // namespace

bool StartPeakMeasurement(int64_t* residentBytes) {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
  // "5" resets VmHWM to the current resident set (and nothing else).
  std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
  if (clear == nullptr) return false;
  const bool reset = std::fputs("5", clear) >= 0;
  if (std::fclose(clear) != 0 || !reset) return false;
  *residentBytes = StatusBytes("VmRSS");
  return *residentBytes >= 0;
}

int64_t PeakGrowthSince(int64_t residentBytes) {
  const int64_t peak = StatusBytes("VmHWM");
  if (peak < 0) return -1;
  return peak > residentBytes ? peak - residentBytes : 0;
}

}  // namespace quorvel_bench
