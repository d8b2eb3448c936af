// How much each frame of a bracket counts at each pixel in exposure fusion
// (Mertens, Kautz and Van Reeth, "Exposure Fusion", Pacific Graphics 2007):
// the product of three measures of the frame's quality there, each raised
// to its own exponent, normalised so that the frames' weights add up to 1.
#ifndef QUORVEL_TOOLS_FUSION_FUSION_WEIGHTS_H
#define QUORVEL_TOOLS_FUSION_FUSION_WEIGHTS_H

#include <vector>

#include "imaging/image_types.h"

namespace quorvel_hdr {
namespace fusion {

// The exponents of the three measures; 0 leaves a measure out, a larger
// one makes it decide more. Each must be finite and not negative.
struct FusionExponents {
  float contrast = 1.0f;
  float saturation = 1.0f;
  float wellExposedness = 1.0f;
};

// Well-exposedness is a Gaussian of each channel's value v = code / 255
// around the middle, exp(-(v - 0.5)^2 / (2 sigma^2)), multiplied over the
// channels.
constexpr float kWellExposedMiddle = 0.5f;
constexpr float kWellExposedSigma = 0.2f;

// Added to every frame's weight, so that a pixel at which every frame
// weighs nothing (a flat grey, say, has no contrast) takes the frames'
// plain mean instead of dividing 0 by 0.
constexpr float kWeightFloor = 1e-12f;

// Per frame, width x height weights: contrast^contrast (the absolute
// response of the 3x3 Laplacian 0 1 0 / 1 -4 1 / 0 1 0 to the frame's grey,
// 0.299 R + 0.587 G + 0.114 B of the values code / 255, mirrored at the
// borders) times saturation^saturation (the standard deviation of R, G and
// B) times wellExposedness^wellExposedness, plus kWeightFloor, divided by
// the sum over the frames. Deterministic for every thread count. Throws
// std::invalid_argument for no frames, frames of different sizes or empty
// ones, or an exponent that is negative or not finite.
std::vector<PixelVector<float>> FusionWeights(const std::vector<RgbBytesView>& frames,
                                              const FusionExponents& exponents, int threads);

}  // namespace fusion
}  // namespace quorvel_hdr

#endif
