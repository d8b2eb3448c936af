// Aligned working memory from the runtime's allocator.
#include <cstdint>
#include <cstdlib>

#include "allocation.h"
#include "fault_injection.h"

#if defined(_WIN32)
#include <malloc.h>
#else
#include <sys/mman.h>
#endif

namespace quorvel {

void* AllocateAligned(std::size_t bytes, std::size_t alignment) {
  if (FaultInjected(FaultSite::kAllocation)) return nullptr;
  // posix_memalign may meet a zero size with success and a null pointer, which callers would read
  // as a failed allocation.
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
  _aligned_free(block);
#else
  std::free(block);
#endif
}

void AdviseLargeBlock(void* block, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
  // Only whole huge pages inside the block can be advised.
  constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
  // Start rounds up and end rounds down: 5 MiB at address 1 MiB gives 2 MiB to 6 MiB, so 4 MiB is
  // advised.
  const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(kHugePage - 1);
  // A block that spans no whole huge page can leave end below start, where the unsigned difference
  // would wrap. The result is ignored because the advice affects only speed.
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

}  // namespace quorvel
