// Ward's alignment on textured scenes photographed from shifted windows at
// different exposures: the shifts come back exactly, and the crop to the
// common part maps every pixel where it belongs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "alignment/frame_alignment.h"
#include "alignment/frame_turns.h"
#include "demo/camera_simulation.h"
#include "pictures/picture_files.h"
#include "support/temp_dir.h"
#include "synthetic_series.h"

namespace quorvel_test {
namespace {

using namespace quorvel_hdr;
using namespace quorvel_hdr::imaging;

constexpr int kMargin = 40;

struct ShakenSeries {
  std::vector<RgbImage> frames;
  std::vector<double> seconds;
  std::vector<FrameShift> truth;  // against the middle exposure
};

// A camera whose channels have curves of their own, as a real sensor's
// colour processing gives them: red a plain gamma of 2.2, green sRGB, blue
// the film curve's long toe and shoulder. A pixel's grey then ranks
// differently against its neighbours from one exposure to the next.
double GammaEncode(double exposure) { return std::pow(std::max(exposure, 0.0), 1.0 / 2.2); }
double GammaDecode(double encoded) { return std::pow(encoded, 2.2); }
double FilmEncodeWide(double exposure) {
  return exposure > 0.0 ? 1.0 / (1.0 + std::pow(0.18 / exposure, 0.8)) : 0.0;
}
double FilmDecodeWide(double encoded) { return 0.18 * std::pow(encoded / (1.0 - encoded), 1.25); }

RgbImage PhotographThreeCurves(const FloatImage& scene, const Shot& shot, int width, int height,
                               double noise, std::uint64_t seed) {
  const CameraCurve curves[3] = {{GammaEncode, GammaDecode}, SrgbCamera(),
                                 {FilmEncodeWide, FilmDecodeWide}};
  return Photograph(scene, shot, width, height, curves, noise, seed);
}


// Frame m sees the scene from (kMargin + offset), the middle exposure from
// (kMargin, kMargin) and every other frame from up to `reach` pixels away
// in each direction.
// A camera: the frame it takes of `scene` for a shot, its noise drawn from
// the seed.
using Camera = std::function<RgbImage(const FloatImage& scene, const Shot& shot, int width,
                                      int height, double noise, std::uint64_t seed)>;

ShakenSeries Shake(const FloatImage& scene, int width, int height, const Camera& camera,
                   const std::vector<double>& seconds, std::uint32_t seed, double noise,
                   int reach) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> offset(-reach, reach);
  ShakenSeries shaken;
  shaken.seconds = seconds;
  std::vector<FrameShift> offsets;
  for (std::size_t m = 0; m < seconds.size(); ++m) {
    FrameShift o{offset(generator), offset(generator)};
    if (static_cast<int>(m) == MiddleExposure(seconds)) o = FrameShift{};
    offsets.push_back(o);
    shaken.frames.push_back(camera(scene, Shot{seconds[m], kMargin + o.dx, kMargin + o.dy},
                                   width, height, noise, 77 + m));
  }
  const int reference = MiddleExposure(seconds);
  for (const FrameShift& o : offsets) {
    shaken.truth.push_back({offsets[reference].dx - o.dx, offsets[reference].dy - o.dy});
  }
  return shaken;
}


ShakenSeries Shake(const FloatImage& scene, int width, int height, const CameraCurve& curve,
                   const std::vector<double>& seconds, std::uint32_t seed, double noise,
                   int reach) {
  const Camera camera = [&curve](const FloatImage& s, const Shot& shot, int w, int h, double n,
                                 std::uint64_t noiseSeed) {
    return Photograph(s, shot, w, h, curve, n, noiseSeed);
  };
  return Shake(scene, width, height, camera, seconds, seed, noise, reach);
}

TEST(AlignmentTest, RecoversRandomShiftsExactly) {
  const int width = 800, height = 544;
  // Scenes as wide as their brackets, so that every frame shows something.
  const FloatImage scene = TexturedScene(width + 2 * kMargin, height + 2 * kMargin, 10.0, 21);
  const FloatImage wide = TexturedScene(width + 2 * kMargin, height + 2 * kMargin, 16.0, 22);
  const struct {
    const char* camera;
    const FloatImage* scene;
    CameraCurve curve;
    std::vector<double> seconds;
  } cases[] = {
      {"sRGB, five frames two stops apart", &scene, SrgbCamera(), {4.0, 1.0, 0.25, 1.0 / 16, 1.0 / 64}},
      {"sRGB, three frames three stops apart", &scene, SrgbCamera(), {2.0, 0.25, 1.0 / 32}},
      {"film, four frames three stops apart", &wide, FilmCamera(), {2.0, 0.25, 1.0 / 32, 1.0 / 256}},
  };
  for (const auto& test : cases) {
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(std::string(test.camera) + ", seed " + std::to_string(seed));
      const ShakenSeries shaken =
          Shake(*test.scene, width, height, test.curve, test.seconds, seed, 0.01, 32);
      const SeriesAlignment alignment =
          AlignSeries(SeriesOf(shaken.frames, shaken.seconds), AlignmentOptions{}, 4);
      EXPECT_EQ(alignment.reference, MiddleExposure(test.seconds));
      ASSERT_EQ(alignment.shifts.size(), shaken.truth.size());
      for (std::size_t m = 0; m < shaken.truth.size(); ++m) {
        EXPECT_GT(alignment.evidence[m], 0.05) << "frame " << m;
        EXPECT_EQ(alignment.shifts[m].dx, shaken.truth[m].dx) << "frame " << m;
        EXPECT_EQ(alignment.shifts[m].dy, shaken.truth[m].dy) << "frame " << m;
      }
    }
  }
}

// The demo's series through a camera whose red and blue channels have the
// film curve and whose green has sRGB's, with the demo's photon and read
// noise: the scene synthesised once, each frame's channels through their
// own curves with the same noise.
ShakenSeries DemoSeriesTwoCurves(int width, int height, int shake, std::uint64_t shakeSeed,
                                 double turnDegrees = 0.0, std::vector<FrameMotion>* motions = nullptr) {
  const DemoCamera channels[3] = {DemoCamera::kFilm, DemoCamera::kSrgb, DemoCamera::kFilm};
  DemoSeries shot = ShootDemoSeries(width, height, channels, shake, shakeSeed, 5, turnDegrees);
  ShakenSeries series;
  series.frames = std::move(shot.frames);
  for (const ExposureTime& time : shot.times) series.seconds.push_back(time.seconds);
  const int reference = MiddleExposure(series.seconds);
  for (const FrameOffset& o : shot.offsets) {
    series.truth.push_back({shot.offsets[reference].dx - o.dx, shot.offsets[reference].dy - o.dy});
  }
  // Frame m shows the scene at o + c + R(turn) (p - c) where the reference
  // shows it at p: its motion is R(-turn) (p - c) + c - R(-turn) o.
  for (std::size_t m = 0; motions != nullptr && m < series.frames.size(); ++m) {
    const double angle = -shot.turns[m], c = std::cos(angle), s = std::sin(angle);
    const FrameOffset o = shot.offsets[m];
    motions->push_back({angle, -(c * o.dx - s * o.dy), -(s * o.dx + c * o.dy)});
  }
  return series;
}

// What a JPEG at the tool's quality makes of a frame.
RgbImage ThroughJpeg(const RgbImage& frame, const std::string& path) {
  quorvel_hdr::WriteRgb8(path, frame);
  return quorvel_hdr::LoadRgb8(path);
}

// Tripod series stay where they are and every shift up to the largest a
// hand makes comes back exactly, on cameras whose channels follow curves of
// their own (the paper's grey moved the demo's tripod series' two longest
// frames by (0, -1), and 2 of 72 frames of 32 px shakes by 1 to 4 px),
// with noise, as PNG and as JPEG.
TEST(AlignmentTest, TripodStaysAndShiftsComeBackWithACurvePerChannel) {
  const int width = 800, height = 544;
  const FloatImage texture = TexturedScene(width + 2 * kMargin, height + 2 * kMargin, 16.0, 31);
  const std::vector<double> seconds = {16.0, 2.0, 0.25, 1.0 / 32, 1.0 / 256, 1.0 / 2048};
  TempDir folder;
  // Each series is shot once: its first seed is aligned as PNG and then,
  // the same frames through the encoder, as JPEG.
  for (int reach : {0, 4, 32}) {
    for (std::uint64_t seed = 1; seed <= 2; ++seed) {
      for (int scene = 0; scene < 2; ++scene) {
        ShakenSeries shaken =
            scene == 0 ? DemoSeriesTwoCurves(768, 512, reach, seed)
                       : Shake(texture, width, height, Camera(PhotographThreeCurves), seconds,
                               static_cast<std::uint32_t>(seed), 0.02, reach);
        for (bool jpeg : {false, true}) {
          if (jpeg && seed != 1) break;
          SCOPED_TRACE(std::string(jpeg ? "JPEG" : "PNG") + ", reach " + std::to_string(reach) +
                       ", seed " + std::to_string(seed));
          SCOPED_TRACE(scene == 0 ? "the demo's scene, red and blue film, green sRGB"
                                  : "a texture, red gamma 2.2, green sRGB, blue film");
          if (jpeg) {
            for (RgbImage& frame : shaken.frames) frame = ThroughJpeg(frame, folder.File("f.jpg"));
          }
          const SeriesAlignment alignment =
              AlignSeries(SeriesOf(shaken.frames, shaken.seconds), AlignmentOptions{}, 4);
          for (std::size_t m = 0; m < shaken.truth.size(); ++m) {
            EXPECT_EQ(alignment.shifts[m], shaken.truth[m])
                << "frame " << m << " found (" << alignment.shifts[m].dx << ", "
                << alignment.shifts[m].dy << ")";
            EXPECT_GT(alignment.evidence[m], 0.9) << "frame " << m;
          }
        }
      }
    }
  }
}

// The largest distance between where two motions put a corner of a
// width x height picture.
double CornerDistance(const FrameMotion& a, const FrameMotion& b, int width, int height) {
  double worst = 0.0;
  for (double u : {-0.5 * (width - 1), 0.5 * (width - 1)}) {
    for (double v : {-0.5 * (height - 1), 0.5 * (height - 1)}) {
      const auto at = [&](const FrameMotion& motion, int axis) {
        const double c = std::cos(motion.angle), s = std::sin(motion.angle);
        return axis == 0 ? c * u - s * v + motion.dx : s * u + c * v + motion.dy;
      };
      worst = std::max(worst, std::hypot(at(a, 0) - at(b, 0), at(a, 1) - at(b, 1)));
    }
  }
  return worst;
}

// A hand turns the camera too: frames turned each way (neighbours twice
// the turn apart) come back with their turn and shift to a fraction of a
// pixel at the corners, the reference unturned, on the two-curve camera
// with noise. Whole-pixel shifts would leave a quarter of a pixel on
// average, and the merge sees that at every edge. The shortest exposure
// shows the sun alone, whose disc tells a turn from a shift by nothing: it
// is held to where the sun lands, within a pixel.
TEST(AlignmentTest, TurnsComeBackToAFractionOfAPixel) {
  struct Case {
    int width, height;
    double turn;
    int shake;
    double bound;  // pixels at the corners, frames 0 to 4 (whole shifts: 2 to 8)
  };
  const Case cases[] = {
      {1200, 800, 0.5, 0, 0.5},  {1200, 800, -0.5, 12, 0.5}, {768, 512, 0.5, 32, 0.5},
      {768, 512, -0.5, 8, 0.5},  {768, 512, 0.25, 20, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", turn " +
                 std::to_string(c.turn) + ", shake " + std::to_string(c.shake));
    std::vector<FrameMotion> truth;
    const ShakenSeries series = DemoSeriesTwoCurves(c.width, c.height, c.shake, 7, c.turn, &truth);
    const SeriesAlignment alignment =
        AlignSeries(SeriesOf(series.frames, series.seconds), AlignmentOptions{}, 4);
    ASSERT_EQ(alignment.reference, 3);
    EXPECT_EQ(alignment.motions[3].angle, 0.0);
    for (std::size_t m = 0; m < truth.size(); ++m) {
      const FrameMotion& found = alignment.motions[m];
      EXPECT_GT(alignment.evidence[m], 0.5) << "frame " << m;
      const double worst = CornerDistance(found, truth[m], c.width, c.height);
      if (m == 5) {
        // The sun: the centroid of the frame's bright pixels, the
        // reference's point the true motion takes there, and where the
        // found motion takes that point.
        const RgbImage& frame = series.frames[m];
        double qx = 0.0, qy = 0.0, count = 0.0;
        for (int y = 0; y < c.height; ++y) {
          for (int x = 0; x < c.width; ++x) {
            if (frame.pixels[(static_cast<std::size_t>(y) * c.width + x) * 3 + 1] > 128) {
              qx += x;
              qy += y;
              count += 1.0;
            }
          }
        }
        ASSERT_GT(count, 100.0);
        qx /= count;
        qy /= count;
        const double cx = 0.5 * (c.width - 1), cy = 0.5 * (c.height - 1);
        const FrameMotion& t = truth[m];
        const double ct = std::cos(-t.angle), st = std::sin(-t.angle);
        const double pu = ct * (qx - cx - t.dx) - st * (qy - cy - t.dy);
        const double pv = st * (qx - cx - t.dx) + ct * (qy - cy - t.dy);
        const double cf = std::cos(found.angle), sf = std::sin(found.angle);
        const double sunOff = std::hypot(cf * pu - sf * pv + cx + found.dx - qx,
                                         sf * pu + cf * pv + cy + found.dy - qy);
        EXPECT_LT(sunOff, 1.0) << "the sun lands " << sunOff << " px off";
        continue;
      }
      EXPECT_LT(worst, c.bound) << "frame " << m << ": turn " << found.angle * 180 / 3.14159265
                                << " deg, shift (" << found.dx << ", " << found.dy << ")";
    }
  }
}

// Frames all unturned with whole shifts are cut exactly as CropToOverlap
// cuts them; a turned one is resampled where its motion puts each pixel
// (the cubic kernel reproduces a ramp), inside a rectangle every frame
// covers.
TEST(AlignmentTest, ResampleFollowsTheMotions) {
  const int width = 64, height = 48;
  std::vector<RgbImage> frames(2, RgbImage{width, height, quorvel_hdr::PixelVector<std::uint8_t>(width * height * 3)});
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        frames[0].pixels[(y * width + x) * 3 + c] = static_cast<std::uint8_t>(x + y);
        frames[1].pixels[(y * width + x) * 3 + c] = static_cast<std::uint8_t>(2 * x + y + 20);
      }
    }
  }
  const std::vector<RgbBytesView> views = {frames[0].View(), frames[1].View()};
  const AlignedFrames whole = ResampleToOverlap(views, {{0.0, 0.0, 0.0}, {0.0, 3.0, -2.0}}, 2);
  const AlignedFrames cropped = CropToOverlap(views, {{0, 0}, {3, -2}}, 2);
  EXPECT_EQ(whole.left, cropped.left);
  EXPECT_EQ(whole.width, cropped.width);
  EXPECT_EQ(whole.frames[1].pixels, cropped.frames[1].pixels);
  const FrameMotion turned{0.01, 1.5, -0.5};
  const AlignedFrames resampled = ResampleToOverlap(views, {{0.0, 0.0, 0.0}, turned}, 2);
  ASSERT_GT(resampled.width, 40);
  ASSERT_GT(resampled.height, 30);
  const double cx = 0.5 * (width - 1), cy = 0.5 * (height - 1);
  for (int y = 0; y < resampled.height; ++y) {
    for (int x = 0; x < resampled.width; ++x) {
      const double u = resampled.left + x - cx, v = resampled.top + y - cy;
      const double fx = std::cos(0.01) * u - std::sin(0.01) * v + cx + 1.5;
      const double fy = std::sin(0.01) * u + std::cos(0.01) * v + cy - 0.5;
      ASSERT_GE(fx, 1.0);
      ASSERT_LE(fx, width - 3.0);
      ASSERT_GE(fy, 1.0);
      ASSERT_LE(fy, height - 3.0);
      ASSERT_NEAR(resampled.frames[1].pixels[(y * resampled.width + x) * 3], 2 * fx + fy + 20, 0.51)
          << x << ", " << y;
      ASSERT_EQ(resampled.frames[0].pixels[(y * resampled.width + x) * 3],
                resampled.left + x + resampled.top + y);
    }
  }
  EXPECT_THROW(ResampleToOverlap(views, {{0.0, 0.0, 0.0}}, 1), std::invalid_argument);
  EXPECT_THROW(ResampleToOverlap(views, {{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}}, 1),
               std::invalid_argument);
}

// The evidence is agreement beyond chance: near 1 for a frame of the same
// scene, near 0 for an unrelated picture, low for a mirrored frame (which
// a share of agreeing pixels rated 0.97), 0 for a frame with nothing on
// one side of its threshold.
TEST(AlignmentTest, EvidenceIsAgreementBeyondChance) {
  const int width = 1200, height = 800;
  const ShakenSeries shaken = DemoSeriesTwoCurves(width, height, 4, 3);
  const RgbImage& reference = shaken.frames[2];
  const FloatImage texture = TexturedScene(width, height, 10.0, 7);
  const RgbImage unrelated = Photograph(texture, Shot{0.5, 0, 0}, width, height, SrgbCamera(), 0.01, 3);
  RgbImage mirrored = reference, flipped = reference, black = reference;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3 + c;
        mirrored.pixels[at] = reference.pixels[(static_cast<std::size_t>(y) * width + width - 1 - x) * 3 + c];
        flipped.pixels[at] = reference.pixels[(static_cast<std::size_t>(height - 1 - y) * width + x) * 3 + c];
        black.pixels[at] = y == 0 && x < 20 ? 200 : 0;
      }
    }
  }
  const struct {
    const char* what;
    const RgbImage* frame;
    double low, high;
  } cases[] = {
      {"the next exposure", &shaken.frames[1], 0.9, 1.0},
      {"an unrelated picture", &unrelated, -0.15, 0.15},
      {"mirrored left to right", &mirrored, -0.4, 0.4},
      {"upside down", &flipped, -0.4, 0.4},
      {"black but for 20 pixels", &black, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<RgbImage> pair = {reference, *c.frame};
    const SeriesAlignment alignment = AlignSeries(SeriesOf(pair, {1.0, 2.0}), AlignmentOptions{}, 4);
    ASSERT_EQ(alignment.reference, 0);
    EXPECT_EQ(alignment.evidence[0], 1.0);
    EXPECT_EQ(alignment.neighbour[1], 0);
    EXPECT_GE(alignment.evidence[1], c.low);
    EXPECT_LE(alignment.evidence[1], c.high);
  }
}

TEST(AlignmentTest, SameShiftsForEveryThreadCount) {
  const FloatImage scene = TexturedScene(200 + 2 * kMargin, 136 + 2 * kMargin, 8.0, 5);
  const ShakenSeries shaken =
      Shake(scene, 200, 136, SrgbCamera(), {1.0, 0.25, 1.0 / 16}, 9, 0.02, 10);
  const ExposureSeries series = SeriesOf(shaken.frames, shaken.seconds);
  const SeriesAlignment one = AlignSeries(series, AlignmentOptions{}, 1);
  for (int threads : {2, 7}) {
    EXPECT_EQ(AlignSeries(series, AlignmentOptions{}, threads).shifts, one.shifts);
  }
  EXPECT_EQ(one.shifts, shaken.truth);
  // Turned frames too: their motions to the last bit.
  const ShakenSeries turned = DemoSeriesTwoCurves(384, 256, 6, 3, 0.5);
  const ExposureSeries turnedSeries = SeriesOf(turned.frames, turned.seconds);
  const SeriesAlignment first = AlignSeries(turnedSeries, AlignmentOptions{}, 1);
  ASSERT_NE(first.motions[2].angle, 0.0);
  for (int threads : {2, 7}) {
    const SeriesAlignment other = AlignSeries(turnedSeries, AlignmentOptions{}, threads);
    for (std::size_t m = 0; m < first.motions.size(); ++m) {
      EXPECT_EQ(other.motions[m].angle, first.motions[m].angle) << "frame " << m;
      EXPECT_EQ(other.motions[m].dx, first.motions[m].dx) << "frame " << m;
      EXPECT_EQ(other.motions[m].dy, first.motions[m].dy) << "frame " << m;
    }
  }
}

TEST(AlignmentTest, PairAndEdgeCases) {
  const FloatImage scene = TexturedScene(128, 128, 6.0, 2);
  const RgbImage a = Photograph(scene, Shot{0.5, 10, 10}, 96, 96, SrgbCamera(), 0.0, 1);
  const RgbImage b = Photograph(scene, Shot{0.5, 13, 5}, 96, 96, SrgbCamera(), 0.0, 2);
  // b's pixel (x - 3, y + 5) shows a's (x, y).
  EXPECT_EQ(AlignFrame(a.View(), b.View(), AlignmentOptions{}, 1), (FrameShift{-3, 5}));
  EXPECT_EQ(AlignFrame(a.View(), a.View(), AlignmentOptions{}, 1), (FrameShift{0, 0}));
  AlignmentOptions none;
  none.maxShift = 0;
  EXPECT_EQ(AlignFrame(a.View(), b.View(), none, 1), (FrameShift{0, 0}));
  // A single frame is its own reference; a tiny picture has one level.
  const std::vector<RgbImage> one = {a};
  const SeriesAlignment single = AlignSeries(SeriesOf(one, {1.0}), AlignmentOptions{}, 1);
  EXPECT_EQ(single.reference, 0);
  EXPECT_EQ(single.shifts, std::vector<FrameShift>(1));
  EXPECT_EQ(single.evidence, std::vector<double>(1, 1.0));
  // A frame black but for a few pixels has almost nothing to compare.
  RgbImage dark = a;
  for (std::size_t i = 300; i < dark.pixels.size(); ++i) dark.pixels[i] = 0;
  const std::vector<RgbImage> pair = {a, dark};
  const SeriesAlignment guess = AlignSeries(SeriesOf(pair, {1.0, 1.0 / 64}), AlignmentOptions{}, 2);
  ASSERT_EQ(guess.reference, 1);  // the shorter of the two middle ones
  EXPECT_EQ(guess.evidence[0], 0.0);
  const RgbImage tiny = Photograph(scene, Shot{0.5, 0, 0}, 5, 3, SrgbCamera(), 0.0, 1);
  EXPECT_EQ(AlignFrame(tiny.View(), tiny.View(), AlignmentOptions{}, 1), (FrameShift{0, 0}));
  const RgbImage other = Photograph(scene, Shot{0.5, 0, 0}, 95, 96, SrgbCamera(), 0.0, 1);
  EXPECT_THROW(AlignFrame(a.View(), other.View(), AlignmentOptions{}, 1), std::invalid_argument);
  AlignmentOptions negative;
  negative.exclusion = -1;
  EXPECT_THROW(AlignFrame(a.View(), a.View(), negative, 1), std::invalid_argument);
  EXPECT_EQ(MiddleExposure({1.0, 8.0, 2.0, 4.0}), 2);
  EXPECT_EQ(MiddleExposure({1.0 / 4, 1.0, 2.0}), 1);
}

TEST(AlignmentTest, CropKeepsWhatEveryFrameCovers) {
  // Pixels that carry their own coordinates.
  const int width = 20, height = 12;
  std::vector<RgbImage> frames(3, RgbImage{width, height, quorvel_hdr::PixelVector<std::uint8_t>(width * height * 3)});
  for (std::size_t m = 0; m < frames.size(); ++m) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        std::uint8_t* pixel = &frames[m].pixels[(y * width + x) * 3];
        pixel[0] = static_cast<std::uint8_t>(x);
        pixel[1] = static_cast<std::uint8_t>(y);
        pixel[2] = static_cast<std::uint8_t>(m);
      }
    }
  }
  const std::vector<RgbBytesView> views = {frames[0].View(), frames[1].View(), frames[2].View()};
  const std::vector<FrameShift> shifts = {{3, -2}, {0, 0}, {-4, 1}};
  const AlignedFrames aligned = CropToOverlap(views, shifts, 3);
  // x + dx in 0..19 for dx = 3 and -4: x in 4..16; y + dy for -2 and 1: 2..10.
  EXPECT_EQ(aligned.left, 4);
  EXPECT_EQ(aligned.top, 2);
  EXPECT_EQ(aligned.width, 13);
  EXPECT_EQ(aligned.height, 9);
  for (std::size_t m = 0; m < 3; ++m) {
    ASSERT_EQ(aligned.frames[m].pixels.size(), 13u * 9u * 3u);
    for (int y = 0; y < aligned.height; ++y) {
      for (int x = 0; x < aligned.width; ++x) {
        const std::uint8_t* pixel = &aligned.frames[m].pixels[(y * 13 + x) * 3];
        ASSERT_EQ(pixel[0], aligned.left + x + shifts[m].dx);
        ASSERT_EQ(pixel[1], aligned.top + y + shifts[m].dy);
        ASSERT_EQ(pixel[2], m);
      }
    }
  }
  const AlignedFrames unmoved = CropToOverlap(views, std::vector<FrameShift>(3), 1);
  EXPECT_EQ(unmoved.width, width);
  EXPECT_EQ(unmoved.frames[2].pixels, frames[2].pixels);
  EXPECT_THROW(CropToOverlap(views, {{20, 0}, {0, 0}, {0, 0}}, 1), std::invalid_argument);
  EXPECT_THROW(CropToOverlap(views, {{0, 0}}, 1), std::invalid_argument);
}

}  // namespace
}  // namespace quorvel_test
