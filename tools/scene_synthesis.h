// The demo's built-in sample: a synthetic scene of known radiance and the
// bracketed series a camera would take of it.
#ifndef QUORVEL_TOOLS_SCENE_SYNTHESIS_H
#define QUORVEL_TOOLS_SCENE_SYNTHESIS_H

#include <cstdint>
#include <vector>

#include "image_files.h"

namespace quorvel_hdr {

// A sunlit courtyard: sky gradient with a sun disc and its glow, colour
// patches in sunlight, a doorway in deep shadow holding a checkerboard and a
// small lamp. About 18 stops from the darkest square to the sun.
FloatImage SynthesiseScene(int width, int height);

// Exposure times in seconds, longest first, three stops apart: the longest
// lifts the darkest shadow well above black, the shortest keeps the sun
// below clipping.
std::vector<double> DemoExposureTimes();

// What a camera records: radiance x time, photon and read noise, clipping
// at full scale, the sRGB curve and 8-bit quantisation. The noise is drawn
// from a generator seeded with seed, so a run repeats exactly.
RgbImage RenderExposure(const FloatImage& scene, double seconds,
                        std::uint64_t seed);

}  // namespace quorvel_hdr

#endif
