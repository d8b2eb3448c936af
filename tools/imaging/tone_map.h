// Tone mapping of radiance to an 8-bit sRGB picture for viewing.
#ifndef QUORVEL_TOOLS_IMAGING_TONE_MAP_H
#define QUORVEL_TOOLS_IMAGING_TONE_MAP_H

#include "imaging/image_types.h"

namespace quorvel_hdr {

// A global logarithmic curve: luminance scaled so the log-average lands at
// 100, mapped by log(1 + L) / log(1 + W) with W the luminance near the top
// of the image (so only the brightest spots burn out), then a mild gamma.
// An 18-stop scene keeps detail in its shadows and around its sun. Two
// images of one scene tone-map alike when given the same mapping, so the
// mapping can be chosen from one and used for the other.
struct ToneMapping {
  double scale = 1.0;
  double white = 1.0;
};

ToneMapping ChooseToneMapping(const FloatImage& radiance);
RgbImage ToneMap(const FloatImage& radiance, const ToneMapping& mapping);

}  // namespace quorvel_hdr

#endif
