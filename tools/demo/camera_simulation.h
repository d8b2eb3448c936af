// The demo's camera: the bracketed series it takes of the synthetic scene.
#ifndef QUORVEL_TOOLS_DEMO_CAMERA_SIMULATION_H
#define QUORVEL_TOOLS_DEMO_CAMERA_SIMULATION_H

#include <cstdint>
#include <vector>

#include "imaging/image_types.h"
#include "support/exposure_time.h"

namespace quorvel_hdr {

// Exposure times, longest first, three stops apart: the longest
// lifts the darkest shadow well above black, the shortest keeps the sun
// below clipping.
std::vector<ExposureTime> DemoExposureTimes();

// What a camera records: radiance x time, photon and read noise, clipping
// at full scale, the sRGB curve and 8-bit quantisation. The noise is drawn
// from a generator seeded with seed, so a run repeats exactly.
RgbImage RenderExposure(const FloatImage& scene, double seconds,
                        std::uint64_t seed);

}  // namespace quorvel_hdr

#endif
