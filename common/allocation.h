// The libraries' one way to obtain working memory.
//
// Every buffer of every export comes from Allocate or AllocateAligned and goes
// back through the matching release, so a test build can fail any single
// allocation at this seam. No operator new and no standard containers are
// used inside the libraries.
#ifndef QUORVEL_COMMON_ALLOCATION_H
#define QUORVEL_COMMON_ALLOCATION_H

#include <cstddef>

namespace quorvel {

// Returns a block of at least `bytes` bytes (a zero-byte request still gives
// a distinct block), or nullptr when memory cannot be had.
void* Allocate(std::size_t bytes);
void Release(void* block);

// Same, aligned to `alignment` (a power of two, at least sizeof(void*)).
// Blocks from here go back through ReleaseAligned, never Release.
void* AllocateAligned(std::size_t bytes, std::size_t alignment);
void ReleaseAligned(void* block);

// Advice that `block` (from AllocateAligned, 2 MiB aligned) will be written
// in full soon: where the system offers transparent huge pages it backs the
// block with them, which makes first touch several times cheaper. Harmless
// where it is not offered.
void AdviseLargeBlock(void* block, std::size_t bytes);

// Element-count helper: nullptr when count * size overflows size_t.
template <typename T>
T* AllocateArray(std::size_t count) {
  if (count > static_cast<std::size_t>(-1) / sizeof(T)) return nullptr;
  return static_cast<T*>(Allocate(count * sizeof(T)));
}

}  // namespace quorvel

#endif
