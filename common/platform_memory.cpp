// Aligned working memory from the runtime's allocator.
#include <cstdlib>

#include "allocation.h"
#include "fault_injection.h"

#if defined(_WIN32)
#include <malloc.h>
#endif

namespace quorvel {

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
  _aligned_free(block);
#else
  std::free(block);
#endif
}

}  // namespace quorvel
