// Samples that are no number (+Inf, -Inf, NaN), as an OpenEXR file or a
// radiance file may hold: a single one must not change the rest of a
// picture, as it would through a tone map's log average and maximum or
// through the resize kernel's taps (one +Inf turned a whole tone-mapped
// picture white, and spread to 27 samples of a resize).
#ifndef QUORVEL_TOOLS_REPAIR_NON_FINITE_SAMPLES_H
#define QUORVEL_TOOLS_REPAIR_NON_FINITE_SAMPLES_H

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/image_types.h"

namespace quorvel_hdr::imaging {

enum class NonFiniteKind : std::uint8_t { kPositiveInfinity, kNegativeInfinity, kNaN };

struct NonFiniteSamples {
  std::vector<std::size_t> positions;  // sample indices into the picture
  std::vector<NonFiniteKind> kinds;
  std::int64_t Count(NonFiniteKind kind) const;
  bool Empty() const { return positions.empty(); }
  // "3 samples are not finite (1 +Inf, 2 NaN)".
  std::string Describe() const;
};

// Finds every non-finite sample and puts in its place the mean of the
// finite samples of the same channel beside it (left, right, above,
// below; 0 when none is finite), as if the pixel had never been recorded:
// the picture's statistics and every other pixel are then as the finite
// samples make them.
NonFiniteSamples FillNonFinite(FloatImage& image);

// After the tone map: a +Inf sample shown at the brightest output, NaN and
// -Inf black. picture has the radiance's size.
void PaintNonFinite(const NonFiniteSamples& samples, RgbImage& picture);

}  // namespace quorvel_hdr::imaging

#endif
