#include "rescale/working_buffers.h"

#include <cstddef>

#include "common/allocation.h"

namespace quorvel {

namespace {
constexpr std::size_t kPageSize = 4096;
// Blocks this large are mapped fresh on every call, and faulting them in
// 4 KiB page by page costs more than the resampling itself. They are
// rounded up to whole huge pages so that all of them can be backed by one.
constexpr std::size_t kLargeBlock = std::size_t{1} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}

void* AllocateWorking(int64_t count, int64_t size) {
  if (count < 0 || size <= 0) return nullptr;
  const uint64_t limit = static_cast<uint64_t>(SIZE_MAX) - kHugePage;
  if (static_cast<uint64_t>(count) > limit / static_cast<uint64_t>(size)) return nullptr;
  std::size_t bytes = static_cast<std::size_t>(count * size);
  if (bytes < kLargeBlock) return AllocateAligned(bytes, kPageSize);
  bytes = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* block = AllocateAligned(bytes, kHugePage);
  if (block != nullptr) AdviseLargeBlock(block, bytes);
  return block;
}

void ReleaseWorking(void* block) { ReleaseAligned(block); }

}  // namespace quorvel
