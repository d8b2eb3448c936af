// What every fuzz target shares: a scratch folder, a recording progress
// callback that cancels at a chosen report, and a loud failure.
#ifndef QUORVEL_FUZZ_FUZZ_SUPPORT_H
#define QUORVEL_FUZZ_FUZZ_SUPPORT_H

#include <cstdint>
#include <initializer_list>
#include <string>

#include "quorvel/quorvel_common.h"

namespace quorvel_fuzz {

// A folder of this process's own, created on first use and removed at exit.
const std::string& ScratchFolder();

// Empties the scratch folder (the fuzz target decides what goes in it).
void ClearScratchFolder();

// Progress reports of the current call.
struct ReportLog {
  static constexpr int kCapacity = 4096;
  std::int32_t steps[kCapacity];
  std::int32_t totals[kCapacity];
  int count = 0;
  int cancelAt = -1;  // index of the report that asks to stop; -1: none
};

ReportLog& Reports();
void StartReports(int cancelAt);
std::uint8_t QUORVEL_CALL RecordProgress(std::int32_t step, std::int32_t total);

// An invariant was broken: print and abort, so the fuzzer keeps the input.
[[noreturn]] void Fail(const char* what);

inline void Check(bool condition, const char* what) {
  if (!condition) Fail(what);
}

// The regular file at `path`: its size, or -1 when there is none.
long long RegularFileSize(const std::string& path);
bool IsDirectory(const std::string& path);
bool Exists(const std::string& path);

// Fails unless every entry of the scratch folder is one of `allowed`.
void CheckScratchHoldsOnly(std::initializer_list<const char*> allowed);

}  // namespace quorvel_fuzz

#endif
