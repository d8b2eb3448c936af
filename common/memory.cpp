/*
 * Supplies plain and aligned blocks, each behind a check that lets tests make the request fail.
 * AllocateWorking builds on the aligned kind for buffers of count * size bytes: those under 1 MiB
 * are aligned to kPageBytes, larger ones are rounded up to whole huge pages and advised as such.
 */
#include "common/memory.h"

#include <cstdlib>

#include "common/fault_injection.h"

#if defined(_WIN32)
#include <malloc.h>
#else
#include <sys/mman.h>
#endif

namespace quorvel {

void* Allocate(std::size_t bytes) {
  if (FaultInjected(FaultSite::kAllocation)) return nullptr;
  // malloc(0) may return null, which a caller would take for a failure.
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void Release(void* block) { std::free(block); }

void* AllocateAligned(std::size_t bytes, std::size_t alignment) {
  if (FaultInjected(FaultSite::kAllocation)) return nullptr;
  if (bytes == 0) bytes = 1;
#if defined(_WIN32)
  return _aligned_malloc(bytes, alignment);
#else
  void* block = nullptr;
  if (posix_memalign(&block, alignment, bytes) != 0) return nullptr;
  return block;
#endif
}

void ReleaseAligned(void* block) {
#if defined(_WIN32)
  // Blocks from _aligned_malloc must not go to free, hence a release function of their own.
  _aligned_free(block);
#else
  std::free(block);
#endif
}

// Where the system offers transparent huge pages, backs the block with
// them, which makes first touch several times cheaper. Harmless where it is
// not offered.
static void AdviseHugePages(void* block, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
  // Only whole huge pages inside the block can be advised.
  const std::uintptr_t start =
      (reinterpret_cast<std::uintptr_t>(block) + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const std::uintptr_t end =
      (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(kHugePageBytes - 1);
  // Start was rounded up and end down, so a block holding no whole huge page is skipped.
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

void* AllocateWorking(int64_t count, int64_t size) {
  constexpr std::size_t kLargeBlockBytes = std::size_t{1} << 20;
  if (count < 0 || size <= 0) return nullptr;
  // The rounding below adds less than one huge page; holding one back leaves room for it.
  const uint64_t limit = static_cast<uint64_t>(SIZE_MAX) - kHugePageBytes;
  if (static_cast<uint64_t>(count) > limit / static_cast<uint64_t>(size)) return nullptr;
  std::size_t bytes = static_cast<std::size_t>(count * size);
  if (bytes < kLargeBlockBytes) return AllocateAligned(bytes, kPageBytes);
  bytes = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  void* block = AllocateAligned(bytes, kHugePageBytes);
  if (block != nullptr) AdviseHugePages(block, bytes);
  return block;
}

}  // namespace quorvel
