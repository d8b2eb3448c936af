/*
 * Gives fuzz targets a private folder to write in, a recorder for progress calls, and file checks.
 * A target empties the folder, calls StartReports, passes RecordProgress to the code under test,
 * then compares the log and the folder with what it expected. The log is a single unguarded
 * global, so it serves one call at a time.
 */
#include "fuzz_support.h"

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace quorvel_fuzz {
namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW* ftw) {
  if (ftw->level == 0) return 0;  // keep the folder itself
  return std::remove(path);
}

void RemoveScratchFolder() {
  ClearScratchFolder();
  rmdir(ScratchFolder().c_str());
}

ReportLog g_reports;

}  // namespace

const std::string& ScratchFolder() {
  static const std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") +
                          "/quorvel-fuzz-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) Fail("cannot create a scratch folder");
    std::atexit(RemoveScratchFolder);
    return std::string(buffer.data());
  }();
  return folder;
}

void ClearScratchFolder() {
  // FTW_DEPTH visits a folder after its contents, so each subfolder is empty when RemoveEntry
  // reaches it. FTW_PHYS keeps the walk from following symbolic links out of the folder.
  nftw(ScratchFolder().c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

ReportLog& Reports() { return g_reports; }

void StartReports(int cancelAt) {
  // Old steps and totals stay in the arrays; only entries below count belong to the current call.
  g_reports.count = 0;
  g_reports.cancelAt = cancelAt;
}

std::uint8_t QUORVEL_CALL RecordProgress(std::int32_t step, std::int32_t total) {
  const int index = g_reports.count;
  if (index >= ReportLog::kCapacity) Fail("more reports than any call can make");
  g_reports.steps[index] = step;
  g_reports.totals[index] = total;
  ++g_reports.count;
  // Reports count from zero, so cancelAt 0 stops at the first one and -1 matches none.
  return index == g_reports.cancelAt ? 1 : 0;
}

void Fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::fflush(stderr);
  // abort skips exit handlers, so the scratch folder is left on disk after a failure.
  std::abort();
}

long long RegularFileSize(const std::string& path) {
  struct stat info;
  // lstat does not follow links, so a symbolic link gives -1 even when it leads to a regular file.
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<long long>(info.st_size);
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path) {
  struct stat info;
  // A dangling symbolic link counts as existing here.
  return lstat(path.c_str(), &info) == 0;
}

// Allowed names may be absent without failing, and only the top level is listed.
void CheckScratchHoldsOnly(std::initializer_list<const char*> allowed) {
  DIR* folder = opendir(ScratchFolder().c_str());
  if (folder == nullptr) Fail("the scratch folder is gone");
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool known = false;
    for (const char* wanted : allowed) known = known || name == wanted;
    if (!known) {
      closedir(folder);
      Fail("the call created something besides its output");
    }
  }
  closedir(folder);
}

}  // namespace quorvel_fuzz
