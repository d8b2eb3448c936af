// The record of one test binary's dispatches. The dispatch test calls the
// exports from one thread only, so the record needs no lock (nor can it
// have one in every toolchain: MinGW's win32 thread model has no
// std::mutex).
#include "support/dispatch_probe.h"

namespace {

std::vector<quorvel::SimdLevel> dispatched;

}  // namespace

namespace quorvel {

void NoteDispatchedLevel(SimdLevel level) { dispatched.push_back(level); }

}  // namespace quorvel

namespace quorvel_test {

std::vector<quorvel::SimdLevel> TakeDispatchedLevels() {
  std::vector<quorvel::SimdLevel> levels;
  levels.swap(dispatched);
  return levels;
}

}  // namespace quorvel_test
