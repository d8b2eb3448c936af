// Bracketed series of known truth for the imaging tests: scenes of known
// radiance, and a camera with a known response, noise and clipping that
// photographs a window of them.
#ifndef QUORVEL_TESTS_IMAGING_SYNTHETIC_SERIES_H
#define QUORVEL_TESTS_IMAGING_SYNTHETIC_SERIES_H

#include <cstdint>
#include <vector>

#include "calibration/calibration_samples.h"
#include "imaging/camera_tables.h"
#include "imaging/image_types.h"

namespace quorvel_test {

using quorvel_hdr::RgbImage;
using quorvel_hdr::FloatImage;

// Square patches, each at a level log-uniform over `stops` stops below 1.0
// and rising by half a stop from its left edge to its right, each channel
// a little apart from the others (a tint of up to half a stop).
FloatImage PatchScene(int width, int height, int patchSize, double stops, std::uint64_t seed);

// A random texture spanning about `stops` stops of log radiance: octaves of
// value noise with detail at every scale from 2 to 256 pixels, and
// sharp-edged blobs of 6 to 48 pixels.
FloatImage TexturedScene(int width, int height, double stops, std::uint64_t seed);

// A camera's curve: exposure (radiance x seconds, full scale 1.0 for sRGB)
// to the encoded value 0..1, and back.
struct CameraCurve {
  double (*encode)(double exposure);
  double (*decode)(double encoded);
};
CameraCurve SrgbCamera();
// The demo's film camera's curve (demo/camera_simulation.h), 1 / (1 +
// (0.18 / E)^0.8): a long toe and a long shoulder, nothing like sRGB.
CameraCurve FilmCamera();

struct Shot {
  double seconds = 1.0;
  int left = 0, top = 0;  // the window of the scene this frame sees
};

// The frame: codes lround(255 * encode(E')) with E' the exposure
// radiance x seconds times (1 + noise * g1) plus 1e-4 * noise * g2 (g
// standard normal from `seed`), clipped to 0..1. width x height pixels of
// the scene from (left, top).
RgbImage Photograph(const FloatImage& scene, const Shot& shot, int width, int height,
                    const CameraCurve& camera, double noise, std::uint64_t seed);
// The same with a curve of its own for each channel (red, green, blue), as
// a sensor's colour processing gives them; the noise is the same.
RgbImage Photograph(const FloatImage& scene, const Shot& shot, int width, int height,
                    const CameraCurve (&curves)[3], double noise, std::uint64_t seed);

// The exposure each code stands for under the camera: decode(z / 255),
// the middle of the exposures that round to z.
double TrueExposure(const CameraCurve& camera, int code);

// Views of the frames with their times.
quorvel_hdr::imaging::ExposureSeries SeriesOf(const std::vector<RgbImage>& frames,
                                              const std::vector<double>& seconds);

}  // namespace quorvel_test

#endif
