/*
 * Handles the per-channel lines as one unit, so a caller checks a single result.
 */
#include "rescale/line_arrays.h"

#include "common/allocation.h"

namespace quorvel {

void ReleaseLines(float* lines[kChannels]) {
  for (int c = 0; c < kChannels; ++c) {
    Release(lines[c]);
    lines[c] = nullptr;
  }
}

bool AllocateLines(float* lines[kChannels], int64_t length) {
  // Old pointers are overwritten, not freed, so release them before calling again.
  for (int c = 0; c < kChannels; ++c) lines[c] = nullptr;
  for (int c = 0; c < kChannels; ++c) {
    lines[c] = AllocateArray<float>(static_cast<std::size_t>(length));
    if (lines[c] == nullptr) {
      ReleaseLines(lines);
      return false;
    }
  }
  return true;
}

}  // namespace quorvel
