// The imaging algorithms' per-pixel loops spread over threads. Every loop
// is cut into blocks that depend on its length and block size alone, and
// whatever a block sums it keeps apart until the blocks are added up in
// their order: results are the same to the bit for every thread count.
#ifndef QUORVEL_TOOLS_IMAGING_PARALLEL_BLOCKS_H
#define QUORVEL_TOOLS_IMAGING_PARALLEL_BLOCKS_H

#include <cstdint>
#include <functional>

namespace quorvel_hdr {
namespace imaging {

// Runs work(begin, end) over [0, count) in blocks of blockSize items on up
// to `threads` threads, the caller's among them (threads < 2: all on the
// caller's). When blocks throw, the exception of the lowest block is
// rethrown once all have ended. A build whose C++ runtime has no threads
// (MinGW's win32 model) runs every block on the caller's thread.
void ForEachBlock(int threads, std::int64_t count, std::int64_t blockSize,
                  const std::function<void(std::int64_t begin, std::int64_t end)>& work);

// The number of blocks ForEachBlock cuts [0, count) into.
inline std::int64_t BlockCount(std::int64_t count, std::int64_t blockSize) {
  return count <= 0 ? 0 : (count + blockSize - 1) / blockSize;
}

}  // namespace imaging
}  // namespace quorvel_hdr

#endif
