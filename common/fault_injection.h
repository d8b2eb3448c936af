// Test seam for fault injection.
//
// In the shipped libraries FaultInjected is a constant false that the
// compiler folds away. Test builds define QUORVEL_FAULT_INJECTION and link a
// controller (tests/support) that decides which allocation or file operation
// fails.
#ifndef QUORVEL_COMMON_FAULT_INJECTION_H
#define QUORVEL_COMMON_FAULT_INJECTION_H

namespace quorvel {

enum class FaultSite { kAllocation, kFileOpen, kFileWrite, kFileClose, kFileRead };

#if defined(QUORVEL_FAULT_INJECTION)
bool FaultInjected(FaultSite site);
#else
inline constexpr bool FaultInjected(FaultSite) { return false; }
#endif

}  // namespace quorvel

#endif
