// Ward's alignment on textured scenes photographed from shifted windows at
// different exposures: the shifts come back exactly, and the crop to the
// common part maps every pixel where it belongs.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/frame_alignment.h"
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

// Frame m sees the scene from (kMargin + offset), the middle exposure from
// (kMargin, kMargin) and every other frame from up to `reach` pixels away
// in each direction.
ShakenSeries Shake(const FloatImage& scene, int width, int height, const CameraCurve& camera,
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
    shaken.frames.push_back(Photograph(scene, Shot{seconds[m], kMargin + o.dx, kMargin + o.dy},
                                       width, height, camera, noise, 77 + m));
  }
  const int reference = MiddleExposure(seconds);
  for (const FrameShift& o : offsets) {
    shaken.truth.push_back({offsets[reference].dx - o.dx, offsets[reference].dy - o.dy});
  }
  return shaken;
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
  EXPECT_LT(guess.evidence[0], 0.01);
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
