// The libraries' one way to obtain working memory, and its page policy.
//
// Every buffer of every export comes from here and goes back through the
// matching release, so a test build can fail any single allocation at this
// seam. No operator new and no standard containers are used inside the
// libraries.
#ifndef QUORVEL_COMMON_MEMORY_H
#define QUORVEL_COMMON_MEMORY_H

#include <cstddef>
#include <cstdint>

namespace quorvel {

// The page size buffers are aligned to, so that rows and writes start on
// page boundaries and page-cache copies run at full speed.
constexpr int64_t kPageBytes = 4096;
// The transparent huge page of x86-64 Linux.
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Returns a block of at least `bytes` bytes (a zero-byte request still gives
// a distinct block), or nullptr when memory cannot be had.
void* Allocate(std::size_t bytes);
void Release(void* block);

// Same, aligned to `alignment` (a power of two, at least sizeof(void*)).
// Blocks from here (and from AllocateWorking) go back through
// ReleaseAligned, never Release.
void* AllocateAligned(std::size_t bytes, std::size_t alignment);
void ReleaseAligned(void* block);

// Working memory of the fast rescale: `count` elements of `size` bytes,
// page aligned; blocks of 1 MiB and more are rounded up to whole huge pages
// and advised as such, since they are mapped fresh on every call and
// faulting them in 4 KiB page by page costs more than the rescale itself.
// nullptr when the size overflows or memory cannot be had. Released with
// ReleaseAligned.
void* AllocateWorking(int64_t count, int64_t size);

// Element-count helper: nullptr when count * size overflows size_t.
template <typename T>
T* AllocateArray(std::size_t count) {
  if (count > static_cast<std::size_t>(-1) / sizeof(T)) return nullptr;
  return static_cast<T*>(Allocate(count * sizeof(T)));
}

}  // namespace quorvel

#endif
