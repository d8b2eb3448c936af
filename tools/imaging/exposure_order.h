// What the frames themselves say about their exposure times: a longer
// exposure of the same scene records every unclipped pixel brighter, so
// the median of the codes that neither of two frames clipped rises with
// the time.
#ifndef QUORVEL_TOOLS_IMAGING_EXPOSURE_ORDER_H
#define QUORVEL_TOOLS_IMAGING_EXPOSURE_ORDER_H

#include <cstdint>

#include "imaging/image_types.h"

namespace quorvel_hdr::imaging {

// Codes below and above these are taken as clipped (black or white) here:
// clipped codes say nothing about the exposure.
constexpr int kDarkestUnclippedCode = 8;
constexpr int kBrightestUnclippedCode = 247;

struct BrightnessComparison {
  std::int64_t samples = 0;  // samples (pixel channels) unclipped in both frames
  int firstMedian = 0, secondMedian = 0;
};

// Over the samples unclipped in both frames (of one size; every pixel of
// up to a million, an even spread of a million of larger frames): the
// median code of each.
BrightnessComparison CompareBrightness(RgbBytesView first, RgbBytesView second);

}  // namespace quorvel_hdr::imaging

#endif
