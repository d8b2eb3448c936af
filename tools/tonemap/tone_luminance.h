// What the tone operators share: a picture's cleaned luminance and its
// statistics, the separable Gaussian blur of the local operator, and the
// last step from world and display luminance to sRGB codes.
#ifndef QUORVEL_TOOLS_TONEMAP_TONE_LUMINANCE_H
#define QUORVEL_TOOLS_TONEMAP_TONE_LUMINANCE_H

#include <vector>

#include "imaging/image_types.h"

namespace quorvel_hdr {
namespace imaging {

struct WorldLuminance {
  int width = 0, height = 0;
  std::vector<float> values;   // per pixel, from cleaned samples
  float infinity = 0.0f;       // what an infinite sample counts as
  double logAverage = 0.0;     // exp(mean ln L) over L > 0; 0 when none
  double largest = 0.0;
};

// A sample as the operators see it: NaN and negatives 0, +infinity
// `infinity`.
inline float CleanSample(float value, float infinity) {
  if (!(value > 0.0f)) return 0.0f;
  return value <= 3.4028235e38f ? value : infinity;
}

// Luminance with the given channel weights (Rec. 709's by default).
WorldLuminance MeasureLuminance(const RgbFloatsView& radiance, int threads,
                                const float weights[3] = nullptr);

// display[i] is the luminance to show for pixel i whose world luminance is
// world.values[i]; each channel C becomes display x (C / world)^saturation,
// clamped and encoded. At saturation 1 the colour ratios are kept exactly;
// below 1 every colour moves towards grey, as a scene compressed by many
// stops looks to the eye (Schlick 1994; Mantiuk et al. 2009).
RgbImage EncodeDisplayLuminance(const RgbFloatsView& radiance, const WorldLuminance& world,
                                const std::vector<float>& display, int threads,
                                double saturation = 1.0);

// A Gaussian blur of standard deviation sigma (pixels) of a width x height
// plane, edges extended: direct taps below sigma 2, Young and van Vliet's
// recursive filter from there (the same cost at every width).
std::vector<float> GaussianBlur(const std::vector<float>& plane, int width, int height,
                                double sigma, int threads);

}  // namespace imaging
}  // namespace quorvel_hdr

#endif
