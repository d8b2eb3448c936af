// Calling the host's progress callback.
#ifndef QUORVEL_COMMON_PROGRESS_H
#define QUORVEL_COMMON_PROGRESS_H

#include <cstdint>

#include "quorvel/quorvel_common.h"

namespace quorvel {

// Reports (step, total) and returns true when the host asks to stop. A null
// callback never stops the call. The callback's result is a byte: only its
// low eight bits are ever looked at.
inline bool ProgressAsksToStop(ProgressCallback progress, int32_t step,
                               int32_t total) {
  if (progress == nullptr) return false;
  const uint8_t answer = progress(step, total);
  return answer != 0;
}

}  // namespace quorvel

#endif
