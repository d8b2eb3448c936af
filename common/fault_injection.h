// Test seam for fault injection.
//
// In the shipped libraries FaultInjected is a constant false that the
// compiler folds away. Test builds define QUORVEL_FAULT_INJECTION and link a
// controller (tests/support) that decides which allocation or file operation
// fails.
#ifndef QUORVEL_COMMON_FAULT_INJECTION_H
#define QUORVEL_COMMON_FAULT_INJECTION_H

#include <cstddef>

namespace quorvel {

enum class FaultSite { kAllocation, kFileOpen, kFileWrite, kFileClose, kFileRead };

#if defined(QUORVEL_FAULT_INJECTION)
bool FaultInjected(FaultSite site);
// How many of the `bytes` a read that passed the seam asks for it may
// deliver: all of them, or fewer where the test plans a short read (which a
// regular file never gives before its end, so nothing else can show how a
// reader takes one).
std::size_t InjectedReadLength(std::size_t bytes);
#else
inline constexpr bool FaultInjected(FaultSite) { return false; }
inline constexpr std::size_t InjectedReadLength(std::size_t bytes) { return bytes; }
#endif

}  // namespace quorvel

#endif
