/*
 * Makes a chosen visit to a fault site fail and keeps a balance of heap blocks. A test calls
 * Reset, then FailAt; the code under test asks FaultInjected at each site, which counts the visit.
 * The __wrap_ functions take effect when the program is linked with the linker's --wrap option.
 */
#include "fault_controller.h"

#include <cstddef>

namespace fault_test {

namespace {
constexpr int kSites = 5;
int g_calls[kSites];
int g_failAt[kSites];
std::function<void()> g_onFailure;
}  // namespace

// The block balance is not reset, so LiveBlocks is meaningful as a difference between two
// readings.
void Reset() {
  for (int i = 0; i < kSites; ++i) g_calls[i] = g_failAt[i] = 0;
  g_onFailure = nullptr;
}

// Each site keeps its own index, but the hook is shared: a later call replaces it for all sites.
void FailAt(quorvel::FaultSite site, int index, std::function<void()> onFailure) {
  g_failAt[static_cast<int>(site)] = index;
  g_onFailure = std::move(onFailure);
}

int Calls(quorvel::FaultSite site) { return g_calls[static_cast<int>(site)]; }

namespace {
long g_liveBlocks = 0;
}

long LiveBlocks() { return g_liveBlocks; }

}  // namespace fault_test

namespace quorvel {

bool FaultInjected(FaultSite site) {
  const int i = static_cast<int>(site);
  // Counting comes first, so index 1 is the first visit since Reset and 0 means no failure. Visits
  // after the chosen one succeed again.
  if (++fault_test::g_calls[i] != fault_test::g_failAt[i]) return false;
  if (fault_test::g_onFailure) fault_test::g_onFailure();
  return true;
}

}  // namespace quorvel

extern "C" {
void* __real_malloc(std::size_t bytes);
void __real_free(void* block);
int __real_posix_memalign(void** block, std::size_t alignment, std::size_t bytes);

void* __wrap_malloc(std::size_t bytes) {
  void* block = __real_malloc(bytes);
  if (block != nullptr) ++fault_test::g_liveBlocks;
  return block;
}

void __wrap_free(void* block) {
  // Freeing null is legal and releases nothing, so it must not lower the balance.
  if (block != nullptr) --fault_test::g_liveBlocks;
  __real_free(block);
}

int __wrap_posix_memalign(void** block, std::size_t alignment, std::size_t bytes) {
  const int result = __real_posix_memalign(block, alignment, bytes);
  if (result == 0) ++fault_test::g_liveBlocks;
  return result;
}
}
