// The pictures Ward's alignment compares: a frame's grey pyramid, and the
// threshold and exclusion bitmaps of one level, 64 pixels to a word.
#ifndef QUORVEL_TOOLS_ALIGNMENT_THRESHOLD_BITMAPS_H
#define QUORVEL_TOOLS_ALIGNMENT_THRESHOLD_BITMAPS_H

#include <array>
#include <cstdint>
#include <vector>

#include "imaging/image_types.h"

namespace quorvel_hdr {
namespace imaging {

struct GreyPicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  std::array<std::int64_t, 256> histogram{};
};

// What a frame's bitmap is cut from. One channel keeps the order of the
// pixels' codes from one exposure to the next whatever the camera's curve
// (it rises), so the threshold's contour stays where it is; the paper's
// grey, (54 R + 183 G + 19 B) >> 8, keeps it only when the three channels
// share one curve: a camera whose red follows one curve and whose green
// another reorders the greys of pixels of different hues between
// exposures, and the contour moves (a tripod series' longest frames by a
// pixel or two in y).
enum class AlignmentChannel { kGreen, kRed, kBlue, kGrey };

// Level 0 is the frame's channel (or grey); each level after it the
// rounded mean of 2x2 pixels of the one before (an odd last row or column
// is dropped). `levels` levels at most, none under 8 pixels in width or
// height (but always level 0).
std::vector<GreyPicture> GreyPyramid(const RgbBytesView& frame, AlignmentChannel channel,
                                     int levels, int threads);

// The pyramid over a grey picture of its own: `finest` as level 0, the
// coarser levels made as GreyPyramid makes them.
std::vector<GreyPicture> CoarserLevels(GreyPicture finest, int levels, int threads);

// The part [left, left + width) x [top, top + height) of a picture (which
// must lie inside it), with its own histogram.
GreyPicture CropGrey(const GreyPicture& picture, int left, int top, int width, int height);

// Bit x % 64 of word x / 64 of a row is pixel x; the bits past the width
// are 0 in both bitmaps.
struct ThresholdBitmaps {
  int width = 0, height = 0, wordsPerRow = 0;
  std::vector<std::uint64_t> above;     // grey > threshold
  std::vector<std::uint64_t> distinct;  // |grey - threshold| > exclusion
};

ThresholdBitmaps MakeThresholdBitmaps(const GreyPicture& picture, int threshold, int exclusion,
                                      int threads);

// The grey level at percentile `fraction` (0..1): the smallest level
// whose cumulative share of the pixels reaches it.
int GreyAtPercentile(const GreyPicture& picture, double fraction);

// The share of the pixels at or below `level`.
double ShareAtOrBelow(const GreyPicture& picture, int level);

// The pixels (x, y) of a with (x + dx, y + dy) inside b whose exclusion
// bits are both set; of those, the ones above the threshold in a and in b,
// and the ones whose threshold bits differ.
struct Compared {
  std::int64_t pixels = 0;
  std::int64_t aboveInA = 0;
  std::int64_t aboveInB = 0;
  std::int64_t disagreeing = 0;
};
Compared CountCompared(const ThresholdBitmaps& a, const ThresholdBitmaps& b, int dx, int dy,
                       int threads);

}  // namespace imaging
}  // namespace quorvel_hdr

#endif
