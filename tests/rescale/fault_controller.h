// Decides which call at the fault seam fails, and counts the calls.
#ifndef QUORVEL_TESTS_RESCALE_FAULT_CONTROLLER_H
#define QUORVEL_TESTS_RESCALE_FAULT_CONTROLLER_H

#include <functional>

#include "common/fault_injection.h"

namespace fault_test {

// No failures, every count back to zero, no hook.
void Reset();
// The index-th call (from 1) at `site` fails; `onFailure` runs just before.
void FailAt(quorvel::FaultSite site, int index,
            std::function<void()> onFailure = nullptr);
int Calls(quorvel::FaultSite site);

// Blocks obtained from malloc or posix_memalign and not yet freed, counted
// for the objects linked with --wrap (the library copy under test), so a
// call that gives back everything leaves the count as it found it.
long LiveBlocks();

}  // namespace fault_test

#endif
