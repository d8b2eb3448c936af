#include "fuzz_faults.h"

#include "common/fault_injection.h"

namespace quorvel_fuzz {
namespace {

std::uint32_t g_state = 0;
std::uint32_t g_rateMask = 0;  // a hit fails when the draw & mask is 0
unsigned g_firedSites = 0;  // one bit per site

}  // namespace

void StartFaults(const std::uint8_t* data, std::size_t size) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  g_state = hash | 1u;
  // One failure in 4, 16, 64 or 256 hits.
  g_rateMask = (1u << (2 + 2 * (hash >> 30))) - 1;
  g_firedSites = 0;
}

bool AnyFaultFired() { return g_firedSites != 0; }
bool FaultFiredAt(int site) { return (g_firedSites >> site) & 1u; }

}  // namespace quorvel_fuzz

#if defined(QUORVEL_FAULT_INJECTION)
namespace quorvel {

bool FaultInjected(FaultSite site) {
  using namespace quorvel_fuzz;
  g_state = g_state * 1103515245u + 12345u;
  if (((g_state >> 8) & g_rateMask) != 0) return false;
  g_firedSites |= 1u << static_cast<int>(site);
  return true;
}

// Now and then a read that passed the seam stops short, anywhere in what it
// asked for: counted as a read fault.
std::size_t InjectedReadLength(std::size_t bytes) {
  using namespace quorvel_fuzz;
  g_state = g_state * 1103515245u + 12345u;
  if (bytes == 0 || ((g_state >> 8) & g_rateMask) != 0) return bytes;
  g_firedSites |= 1u << static_cast<int>(FaultSite::kFileRead);
  return static_cast<std::size_t>(g_state >> 4) % bytes;
}

}  // namespace quorvel
#endif
