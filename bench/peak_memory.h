// The memory one call takes beyond what the process already holds: how far
// the resident set grows, from just before the call to its peak during it.
//
// The caller's own buffers (inputs, the result) are touched before the call
// and so are already resident: only what the call itself brings in counts.
// A file the call writes goes to the page cache, which is not the process's
// memory and does not count either. Linux only (/proc); elsewhere no figure.
#ifndef QUORVEL_BENCH_PEAK_MEMORY_H
#define QUORVEL_BENCH_PEAK_MEMORY_H

#include <cstdint>

namespace quorvel_bench {

// Starts a measurement. Hands the pages that the heap keeps for blocks
// already freed back to the system, so that a call reusing such a block
// has to touch it again and it counts; then resets the kernel's peak of the
// resident set to the resident set now, which goes to *residentBytes.
// False when the peak cannot be reset (not Linux, or /proc not writable).
bool StartPeakMeasurement(int64_t* residentBytes);

// The peak resident set since StartPeakMeasurement, less residentBytes (at
// least 0); -1 when it cannot be read.
int64_t PeakGrowthSince(int64_t residentBytes);

}  // namespace quorvel_bench

#endif
