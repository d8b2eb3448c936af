#include "support/dispatch_probe.h"

#include <mutex>

namespace {

std::mutex probeMutex;
std::vector<quorvel::SimdLevel> dispatched;

}  // namespace

namespace quorvel {

void NoteDispatchedLevel(SimdLevel level) {
  std::lock_guard<std::mutex> lock(probeMutex);
  dispatched.push_back(level);
}

}  // namespace quorvel

namespace quorvel_test {

std::vector<quorvel::SimdLevel> TakeDispatchedLevels() {
  std::lock_guard<std::mutex> lock(probeMutex);
  std::vector<quorvel::SimdLevel> levels;
  levels.swap(dispatched);
  return levels;
}

}  // namespace quorvel_test
