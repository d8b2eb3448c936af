#include "fault_controller.h"

namespace fault_test {

namespace {
constexpr int kSites = 5;
int g_calls[kSites];
int g_failAt[kSites];
std::function<void()> g_onFailure;
}  // namespace

void Reset() {
  for (int i = 0; i < kSites; ++i) g_calls[i] = g_failAt[i] = 0;
  g_onFailure = nullptr;
}

void FailAt(quorvel::FaultSite site, int index, std::function<void()> onFailure) {
  g_failAt[static_cast<int>(site)] = index;
  g_onFailure = std::move(onFailure);
}

int Calls(quorvel::FaultSite site) { return g_calls[static_cast<int>(site)]; }

}  // namespace fault_test

namespace quorvel {

bool FaultInjected(FaultSite site) {
  const int i = static_cast<int>(site);
  if (++fault_test::g_calls[i] != fault_test::g_failAt[i]) return false;
  if (fault_test::g_onFailure) fault_test::g_onFailure();
  return true;
}

}  // namespace quorvel
