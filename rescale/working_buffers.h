// Working memory of the fast resizes: page-aligned blocks, so that rows
// start on page boundaries and page-cache copies run at full speed.
#ifndef QUORVEL_RESCALE_WORKING_BUFFERS_H
#define QUORVEL_RESCALE_WORKING_BUFFERS_H

#include <cstdint>

namespace quorvel {

// `count` elements of `size` bytes, or nullptr when the size overflows or
// memory cannot be had. Released with ReleaseWorking.
void* AllocateWorking(int64_t count, int64_t size);
void ReleaseWorking(void* block);

}  // namespace quorvel

#endif
