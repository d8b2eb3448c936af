/*
 * Wraps malloc and free so that a test build can make an allocation fail.
 */
#include "allocation.h"

#include <cstdlib>

#include "fault_injection.h"

namespace quorvel {

void* Allocate(std::size_t bytes) {
  if (FaultInjected(FaultSite::kAllocation)) return nullptr;
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void Release(void* block) { std::free(block); }

}  // namespace quorvel
