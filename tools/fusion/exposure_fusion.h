// Exposure fusion: a bracket blended straight into one displayable picture,
// with no radiance and no tone mapping in between (Mertens, Kautz and Van
// Reeth 2007). Each frame counts at each pixel by its weight
// (fusion_weights.h); the blend is made level by level of a Laplacian
// pyramid (image_pyramids.h), the weights smoothed by a Gaussian pyramid of
// their own, so that a frame's detail enters at its own scale and the seams
// between frames do not show.
#ifndef QUORVEL_TOOLS_FUSION_EXPOSURE_FUSION_H
#define QUORVEL_TOOLS_FUSION_EXPOSURE_FUSION_H

#include <vector>

#include "fusion/fusion_weights.h"
#include "imaging/image_types.h"

namespace quorvel_hdr {
namespace fusion {

// The frames (8-bit RGB, one size, any order) fused into values of the
// frames' own scale, code / 255: at every level of the pyramids, the sum
// over the frames of each frame's Laplacian level times its weights'
// Gaussian level, the frames added in their order; then the pyramid
// collapsed. The values are not clipped: the blend may overshoot [0, 1] a
// little at sharp edges. Deterministic for every thread count. Throws
// std::invalid_argument as FusionWeights does.
FloatImage FuseExposures(const std::vector<RgbBytesView>& frames,
                         const FusionExponents& exponents, int threads);

// Values of the scale code / 255 as 8-bit codes: clipped to [0, 1] (NaN to
// 0) and rounded to nearest.
RgbImage FusedCodes(const FloatImage& fused, int threads);

}  // namespace fusion
}  // namespace quorvel_hdr

#endif
