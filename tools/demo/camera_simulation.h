// The demo's camera: the bracketed series it takes of the synthetic scene,
// through one of two responses, held still or by hand.
#ifndef QUORVEL_TOOLS_DEMO_CAMERA_SIMULATION_H
#define QUORVEL_TOOLS_DEMO_CAMERA_SIMULATION_H

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/camera_tables.h"
#include "imaging/image_types.h"
#include "imaging/quantised_curve.h"
#include "support/exposure_time.h"

namespace quorvel_hdr {

// Exposure times, longest first, three stops apart: the longest
// lifts the darkest shadow well above black, the shortest keeps the sun
// below clipping.
std::vector<ExposureTime> DemoExposureTimes();

// The camera's response, from exposure (radiance x seconds) to code:
//   kSrgb  the sRGB curve, clipping at an exposure of 1.0: what the merge
//          assumes by default;
//   kFilm  an S-shaped film-like curve, 1 / (1 + (0.18 / E)^0.8): a long toe
//          and a long shoulder in log exposure, nothing like sRGB, so a
//          merge must calibrate it. It clips only where the curve itself
//          reaches code 255, at about 400 times the sRGB camera's full scale.
enum class DemoCamera { kSrgb, kFilm };

// "srgb", "film"; false for another name.
bool DemoCameraNamed(const std::string& name, DemoCamera& camera);
const char* DemoCameraName(DemoCamera camera);

// The film curve and its inverse (infinite from 1 up).
double FilmEncode(double exposure);
double FilmDecode(double encoded);

// The film curve over u = E / (1 + E) on 0..1, so that a QuantisedCurve can
// tabulate exposures from 0 to infinity; and that table.
double FilmCodesCurve(double u);
const QuantisedCurve& FilmCodes();

// The camera's true response as the merge's tables: code z stands for
// decode(z / 255), the middle (in encoded value) of the exposures that
// give it; the film camera's code 255, which has no top, for decode(254.5 /
// 255), the least exposure that gives it.
ResponseCurves TrueResponse(DemoCamera camera);

// One frame: its exposure time and the window of the scene it sees, the
// frame's size from (left, top).
struct DemoShot {
  double seconds = 1.0;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// What the camera records: radiance x time, photon and read noise, clipping
// (at full scale for sRGB), the camera's curve and 8-bit quantisation. The
// noise is drawn from a generator seeded with seed, so a run repeats
// exactly.
RgbImage RenderExposure(const FloatImage& scene, const DemoShot& shot, DemoCamera camera,
                        std::uint64_t seed);
// The same through a camera whose channels (red, green, blue) have
// responses of their own; the noise is the same as through one response.
RgbImage RenderExposure(const FloatImage& scene, const DemoShot& shot,
                        const DemoCamera (&channels)[3], std::uint64_t seed);

// Where a hand holding the camera puts each of `count` frames: a whole-pixel
// shift of up to `reach` in each direction, drawn from seed; frame
// `reference` (the one the others are aligned to) stays at (0, 0). All
// (0, 0) for a reach of 0.
struct FrameOffset {
  int dx = 0;
  int dy = 0;
};
std::vector<FrameOffset> HandShake(int count, int reference, int reach, std::uint64_t seed);

// The demo's series of its scene, width x height: the scene synthesised
// with a margin of `shake` on every side, one frame per DemoExposureTimes()
// entry (longest first), frame m's noise drawn from noiseSeed + m whatever
// the shake, every frame but the middle exposure moved as HandShake(...,
// shake, shakeSeed) says, and turned by turnDegrees about its centre
// (odd frames one way, even ones the other) as a hand turns it. truth is
// what the middle exposure sees.
struct DemoSeries {
  std::vector<ExposureTime> times;
  std::vector<FrameOffset> offsets;
  std::vector<double> turns;  // per frame, radians, counter-clockwise in x right, y down
  std::vector<RgbImage> frames;
  FloatImage truth;
};
DemoSeries ShootDemoSeries(int width, int height, DemoCamera camera, int shake,
                           std::uint64_t shakeSeed, std::uint64_t noiseSeed,
                           double turnDegrees = 0.0);
// The same series through a response per channel (red, green, blue): each
// channel's codes are those of the series shot through its response alone.
DemoSeries ShootDemoSeries(int width, int height, const DemoCamera (&channels)[3], int shake,
                           std::uint64_t shakeSeed, std::uint64_t noiseSeed,
                           double turnDegrees = 0.0);

}  // namespace quorvel_hdr

#endif
