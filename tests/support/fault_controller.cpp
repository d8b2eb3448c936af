/*
 * Decides which allocation or stream operation of the library fails, and checks that such calls
 * asked first. FaultInjected and InjectedReadLength answer the library from the plans that
 * PlanFault and PlanShortRead leave in the globals. Behind that seam, the __wrap_ functions and
 * the operator new replacements tally what really gets called, and SeamDisagreement compares the
 * two tallies. A test calls ResetFaults first, since that also drops plans, then plans, and
 * switches counting on around the library call only; ResetFaults does not touch that switch.
 */
#include "support/fault_controller.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>

namespace quorvel_test {
namespace {

struct SiteState {
  std::int64_t hits = 0;
  std::int64_t passed = 0;  // hits that did not fail
  std::int64_t failAt = 0;  // 0: never
  bool persistent = false;
};

// One test thread drives the fault builds, so plain globals will do.
SiteState g_sites[kFaultSiteCount];
std::int64_t g_injected = 0;
std::int64_t g_reports = 0;
std::int32_t g_lastStep = -1;
// Copies of the two values above, taken when the first fault fires at whichever site.
std::int64_t g_reportsAtFault = -1;
std::int32_t g_lastStepAtFault = -1;

std::int64_t g_shortReadAt = -1;  // -1: no short read planned
bool g_shortReadDone = false;
std::int64_t g_readOffset = 0;    // bytes the seam has let reads deliver

bool g_counting = false;
WrappedCalls g_calls;

// Passes seen while counting was on, per site.
std::int64_t g_countedPasses[kFaultSiteCount];
std::int64_t g_countedHits[kFaultSiteCount];

void NoteBypass(const char* name) {
  // Also covers operator new calls made during static initialisation, when g_calls may not be
  // constructed yet: g_counting starts as a constant false, so they return here.
  if (!g_counting) return;
  // The count goes up before the name is stored. Storing may allocate through operator new below,
  // and that nested call must find a non-zero count or it would store again, without end.
  if (g_calls.bypasses++ == 0) g_calls.firstBypass = name;
}

}  // namespace

const char* FaultSiteName(FaultSite site) {
  switch (site) {
    case FaultSite::kAllocation: return "allocation";
    case FaultSite::kFileOpen: return "open";
    case FaultSite::kFileWrite: return "write";
    case FaultSite::kFileClose: return "close";
    case FaultSite::kFileRead: return "read";
  }
  return "?";
}

void ResetFaults() {
  for (auto& site : g_sites) site = SiteState{};
  for (int i = 0; i < kFaultSiteCount; ++i) {
    g_countedPasses[i] = 0;
    g_countedHits[i] = 0;
  }
  g_injected = 0;
  g_reports = 0;
  g_lastStep = -1;
  g_reportsAtFault = -1;
  g_lastStepAtFault = -1;
  g_calls = WrappedCalls{};
  g_shortReadAt = -1;
  g_shortReadDone = false;
  g_readOffset = 0;
}

void PlanShortRead(std::int64_t byte) {
  g_shortReadAt = byte;
  g_shortReadDone = false;
}

// Hits are numbered from the last ResetFaults, so a hit already past can no longer match; with
// `persistent` the next one fails instead. A `hit` of 0 cancels the site's plan, and other sites
// keep theirs.
void PlanFault(FaultSite site, std::int64_t hit, bool persistent) {
  SiteState& state = g_sites[static_cast<int>(site)];
  state.failAt = hit;
  state.persistent = persistent;
}

std::int64_t FaultHits(FaultSite site) {
  return g_sites[static_cast<int>(site)].hits;
}

std::int64_t FaultsInjected() { return g_injected; }

void NoteReport(std::int32_t step) {
  ++g_reports;
  g_lastStep = step;
}

std::int64_t ReportsBeforeFirstFault() { return g_reportsAtFault; }
std::int32_t LastStepBeforeFirstFault() { return g_lastStepAtFault; }

void CountWrappedCalls(bool on) { g_counting = on; }
WrappedCalls CountedCalls() { return g_calls; }

// Call with counting off: `calls` refers to the live tally, and the stream built here may allocate
// through operator new, which would then add bypasses. The window must also enclose whole
// lifetimes, since a block allocated before it and freed inside shows up as a mismatch.
std::string SeamDisagreement() {
  std::ostringstream out;
  const WrappedCalls& calls = g_calls;
  auto passes = [](FaultSite site) {
    return g_countedPasses[static_cast<int>(site)];
  };
  auto hits = [](FaultSite site) {
    return g_countedHits[static_cast<int>(site)];
  };
  if (calls.bypasses != 0) {
    out << calls.bypasses << " call(s) that bypass the seam, first "
        << calls.firstBypass << "; ";
  }
  if (calls.allocations != passes(FaultSite::kAllocation)) {
    out << calls.allocations << " allocator call(s) for "
        << passes(FaultSite::kAllocation) << " allocation(s) let through; ";
  }
  if (calls.allocations != calls.releases) {
    out << calls.allocations << " block(s) allocated, " << calls.releases
        << " released; ";
  }
  // An fopen that the seam lets through but that returns null counts as a pass and not as an open,
  // so it is reported here.
  if (calls.opens != passes(FaultSite::kFileOpen)) {
    out << calls.opens << " stream(s) opened for "
        << passes(FaultSite::kFileOpen) << " open(s) let through; ";
  }
  if (calls.closes != calls.opens) {
    out << calls.opens << " stream(s) opened, " << calls.closes
        << " closed; ";
  }
  // Closes are held against hits, not passes: a close that is told to fail must still reach
  // fclose, or the stream would leak. With 2 closes, 1 of them made to fail, hits are 2 and passes
  // 1, and 2 fclose calls agree.
  if (calls.closes != hits(FaultSite::kFileClose)) {
    out << calls.closes << " close(s) for " << hits(FaultSite::kFileClose)
        << " pass(es) of the close seam; ";
  }
  if (calls.writes != passes(FaultSite::kFileWrite)) {
    out << calls.writes << " write(s) for " << passes(FaultSite::kFileWrite)
        << " write(s) let through; ";
  }
  if (calls.reads != passes(FaultSite::kFileRead)) {
    out << calls.reads << " read(s) for " << passes(FaultSite::kFileRead)
        << " read(s) let through; ";
  }
  return out.str();
}

}  // namespace quorvel_test

namespace quorvel {

bool FaultInjected(FaultSite site) {
  using namespace quorvel_test;
  SiteState& state = g_sites[static_cast<int>(site)];
  const std::int64_t hit = ++state.hits;
  if (g_counting) ++g_countedHits[static_cast<int>(site)];
  // With failAt 3, hits 1 and 2 pass and hit 3 fails; hit 4 passes again unless the plan is
  // persistent.
  const bool fail = state.failAt != 0 &&
                    (hit == state.failAt ||
                     (state.persistent && hit > state.failAt));
  if (fail) {
    // Later failures, such as those of a persistent plan, must not overwrite what had been
    // reported before the first.
    if (g_injected++ == 0) {
      g_reportsAtFault = g_reports;
      g_lastStepAtFault = g_lastStep;
    }
  } else {
    ++state.passed;
    if (g_counting) ++g_countedPasses[static_cast<int>(site)];
  }
  return fail;
}

std::size_t InjectedReadLength(std::size_t bytes) {
  using namespace quorvel_test;
  std::int64_t allowed = static_cast<std::int64_t>(bytes);
  // The read is cut only if it would deliver the planned byte itself. With byte 100 and reads of
  // 64, the first passes whole, the second would reach 128 and is cut to 36, and the third gets
  // its full 64 from offset 100. A read that starts on the planned byte gets 0.
  if (g_shortReadAt >= 0 && !g_shortReadDone && g_readOffset + allowed > g_shortReadAt) {
    allowed = g_shortReadAt > g_readOffset ? g_shortReadAt - g_readOffset : 0;
    g_shortReadDone = true;
  }
  g_readOffset += allowed;
  return static_cast<std::size_t>(allowed);
}

}  // namespace quorvel

// Link-time wraps (-Wl,--wrap=NAME): calls from the objects of the test
// binary, the library code included, land here; libc's own internal calls
// do not.
extern "C" {

// The linker's --wrap=NAME sends calls of NAME to __wrap_NAME and binds __real_NAME to the genuine
// function, so each pair below needs its own flag at link time.
void* __real_malloc(std::size_t);
void __real_free(void*);
int __real_posix_memalign(void**, std::size_t, std::size_t);
std::FILE* __real_fopen(const char*, const char*);
int __real_fclose(std::FILE*);
std::size_t __real_fwrite(const void*, std::size_t, std::size_t, std::FILE*);
std::size_t __real_fread(void*, std::size_t, std::size_t, std::FILE*);
void* __real_calloc(std::size_t, std::size_t);
void* __real_realloc(void*, std::size_t);
void* __real_aligned_alloc(std::size_t, std::size_t);
int __real_fputc(int, std::FILE*);
int __real_putc(int, std::FILE*);
int __real_fgetc(std::FILE*);
int __real_getc(std::FILE*);
int __real_fputs(const char*, std::FILE*);
std::FILE* __real_fdopen(int, const char*);
std::FILE* __real_freopen(const char*, const char*, std::FILE*);
std::FILE* __real_tmpfile(void);

void* __wrap_malloc(std::size_t bytes) {
  void* block = __real_malloc(bytes);
  if (quorvel_test::g_counting && block != nullptr)
    ++quorvel_test::g_calls.allocations;
  return block;
}

void __wrap_free(void* block) {
  // free(nullptr) does nothing, so counting it would upset the balance of blocks allocated and
  // released.
  if (quorvel_test::g_counting && block != nullptr)
    ++quorvel_test::g_calls.releases;
  __real_free(block);
}

int __wrap_posix_memalign(void** block, std::size_t alignment,
                          std::size_t bytes) {
  const int status = __real_posix_memalign(block, alignment, bytes);
  // Failure comes back as the status, so that is tested and not the pointer.
  if (quorvel_test::g_counting && status == 0)
    ++quorvel_test::g_calls.allocations;
  return status;
}

std::FILE* __wrap_fopen(const char* path, const char* mode) {
  std::FILE* stream = __real_fopen(path, mode);
  if (quorvel_test::g_counting && stream != nullptr)
    ++quorvel_test::g_calls.opens;
  return stream;
}

int __wrap_fclose(std::FILE* stream) {
  if (quorvel_test::g_counting) ++quorvel_test::g_calls.closes;
  return __real_fclose(stream);
}

std::size_t __wrap_fwrite(const void* data, std::size_t size, std::size_t count,
                          std::FILE* stream) {
  if (quorvel_test::g_counting) ++quorvel_test::g_calls.writes;
  return __real_fwrite(data, size, count, stream);
}

std::size_t __wrap_fread(void* data, std::size_t size, std::size_t count,
                         std::FILE* stream) {
  const std::size_t got = __real_fread(data, size, count, stream);
  if (quorvel_test::g_counting) {
    ++quorvel_test::g_calls.reads;
    // fread returns whole items: 3 items of 4 bytes add 12.
    quorvel_test::g_calls.bytesRead += static_cast<std::int64_t>(got * size);
  }
  return got;
}

// Never called by the libraries: every one of these would slip past the seam.
void* __wrap_calloc(std::size_t count, std::size_t size) {
  quorvel_test::NoteBypass("calloc");
  return __real_calloc(count, size);
}
void* __wrap_realloc(void* block, std::size_t bytes) {
  quorvel_test::NoteBypass("realloc");
  return __real_realloc(block, bytes);
}
void* __wrap_aligned_alloc(std::size_t alignment, std::size_t bytes) {
  quorvel_test::NoteBypass("aligned_alloc");
  return __real_aligned_alloc(alignment, bytes);
}
int __wrap_fputc(int c, std::FILE* stream) {
  quorvel_test::NoteBypass("fputc");
  return __real_fputc(c, stream);
}
int __wrap_putc(int c, std::FILE* stream) {
  quorvel_test::NoteBypass("putc");
  return __real_putc(c, stream);
}
int __wrap_fgetc(std::FILE* stream) {
  quorvel_test::NoteBypass("fgetc");
  return __real_fgetc(stream);
}
int __wrap_getc(std::FILE* stream) {
  quorvel_test::NoteBypass("getc");
  return __real_getc(stream);
}
int __wrap_fputs(const char* text, std::FILE* stream) {
  quorvel_test::NoteBypass("fputs");
  return __real_fputs(text, stream);
}
std::FILE* __wrap_fdopen(int fd, const char* mode) {
  quorvel_test::NoteBypass("fdopen");
  return __real_fdopen(fd, mode);
}
std::FILE* __wrap_freopen(const char* path, const char* mode,
                          std::FILE* stream) {
  quorvel_test::NoteBypass("freopen");
  return __real_freopen(path, mode, stream);
}
std::FILE* __wrap_tmpfile(void) {
  quorvel_test::NoteBypass("tmpfile");
  return __real_tmpfile();
}

}  // extern "C"

// operator new is not used inside the libraries; the test code's own uses
// outside the counted window are not counted.
void* operator new(std::size_t bytes) {
  quorvel_test::NoteBypass("operator new");
  // malloc(0) may return null, which would look like running out of memory, while operator new
  // must give a non-null pointer even for 0 bytes. Calling __real_malloc keeps the block out of
  // the allocation count, as it is already noted as a bypass.
  void* block = __real_malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](std::size_t bytes) {
  quorvel_test::NoteBypass("operator new[]");
  void* block = __real_malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  quorvel_test::NoteBypass("operator new (nothrow)");
  return __real_malloc(bytes == 0 ? 1 : bytes);
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
  quorvel_test::NoteBypass("operator new[] (nothrow)");
  return __real_malloc(bytes == 0 ? 1 : bytes);
}
// These blocks came from __real_malloc, so they go straight to __real_free; __wrap_free would
// count a release with no matching allocation.
void operator delete(void* block) noexcept { __real_free(block); }
void operator delete[](void* block) noexcept { __real_free(block); }
void operator delete(void* block, std::size_t) noexcept { __real_free(block); }
void operator delete[](void* block, std::size_t) noexcept { __real_free(block); }
