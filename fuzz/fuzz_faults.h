// Failing seam for the fault builds of the fuzz targets.
//
// Built with QUORVEL_FAULT_INJECTION (and the libraries compiled the same
// way), some allocations and stream operations fail, chosen from the input
// itself so that every finding replays. Other builds fail nothing.
#ifndef QUORVEL_FUZZ_FUZZ_FAULTS_H
#define QUORVEL_FUZZ_FUZZ_FAULTS_H

#include <cstddef>
#include <cstdint>

namespace quorvel_fuzz {

// Chooses the failures for one input.
void StartFaults(const std::uint8_t* data, std::size_t size);

bool AnyFaultFired();
// Sites as numbered in common/fault_injection.h (allocation, open, write,
// close, read).
bool FaultFiredAt(int site);
constexpr int kAllocationSite = 0, kOpenSite = 1, kReadSite = 4;

}  // namespace quorvel_fuzz

#endif
