// The three per-channel float lines (row or column arrays) of the plain
// resizes.
#ifndef QUORVEL_RESCALE_LINE_ARRAYS_H
#define QUORVEL_RESCALE_LINE_ARRAYS_H

#include <cstdint>

#include "common/image_layout.h"

namespace quorvel {

// All three or none: on failure whatever was had is given back and every
// entry is nullptr.
bool AllocateLines(float* lines[kChannels], int64_t length);
void ReleaseLines(float* lines[kChannels]);

}  // namespace quorvel

#endif
