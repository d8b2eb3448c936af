// The other end of the libraries' dispatch probe (QUORVEL_DISPATCH_PROBE,
// common/simd.h): a test linked with the probed build of a library learns
// which SIMD level each of its dispatches chose.
#ifndef QUORVEL_TESTS_SUPPORT_DISPATCH_PROBE_H
#define QUORVEL_TESTS_SUPPORT_DISPATCH_PROBE_H

#include <vector>

#include "common/simd.h"

namespace quorvel_test {

// The levels dispatched since the last call, in order, and forgets them.
std::vector<quorvel::SimdLevel> TakeDispatchedLevels();

}  // namespace quorvel_test

#endif
