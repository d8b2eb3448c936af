// Ghost removal on small series of known truth: a textured scene through
// the sRGB camera with noise, a patch that moves between the frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "ghosts/ghost_removal.h"
#include "imaging/camera_tables.h"
#include "synthetic_series.h"

namespace quorvel_test {
namespace {

using quorvel_hdr::CameraTables;
using quorvel_hdr::DefaultCameraTables;
using quorvel_hdr::ghosts::GhostOptions;
using quorvel_hdr::ghosts::GhostRemoval;
using quorvel_hdr::ghosts::RemoveGhosts;

constexpr int kSize = 96;
const std::vector<double> kSeconds = {1.0, 1.0 / 4, 1.0 / 16};

// The scene with a grey square of 0.3 at (left, 40), 16 pixels a side.
FloatImage WithSquare(const FloatImage& scene, int left) {
  FloatImage painted = scene;
  for (int y = 40; y < 56; ++y) {
    for (int x = left; x < left + 16; ++x) {
      for (int c = 0; c < 3; ++c) painted.pixels[3 * (y * kSize + x) + c] = 0.3f;
    }
  }
  return painted;
}

// Frame m with the square at lefts[m] (none for a negative left).
std::vector<RgbImage> Shoot(const std::vector<int>& lefts) {
  const FloatImage scene = TexturedScene(kSize, kSize, 4.0, 3);
  std::vector<RgbImage> frames;
  for (std::size_t m = 0; m < kSeconds.size(); ++m) {
    const FloatImage seen = lefts[m] < 0 ? scene : WithSquare(scene, lefts[m]);
    frames.push_back(Photograph(seen, Shot{kSeconds[m], 0, 0}, kSize, kSize, SrgbCamera(), 0.01,
                                70 + m));
  }
  return frames;
}

TEST(GhostRemovalTest, EachFrameTakesTheReferencesSceneWhereSomethingMoved) {
  // The square at 8, 40 and 72: named reference frame 1 sees it at 40.
  std::vector<RgbImage> frames = Shoot({8, 40, 72});
  const std::vector<RgbImage> still = Shoot({40, 40, 40});
  GhostOptions options;
  options.reference = 1;
  const GhostRemoval removal = RemoveGhosts(frames, kSeconds, DefaultCameraTables(), options, 3);
  EXPECT_EQ(removal.reference, 1);
  EXPECT_EQ(removal.treated[1], 0);
  EXPECT_EQ(frames[1].pixels, still[1].pixels) << "the reference itself changed";
  for (int m : {0, 2}) {
    // Both squares' places at least (the one that left, the one that came).
    EXPECT_GE(removal.treated[m], 2 * 16 * 16) << m;
    EXPECT_LE(removal.treated[m], 2 * 24 * 24) << m;
    // Where the squares were, the frame's codes are now those of the still
    // series, up to its noise and a code of rounding.
    int far = 0, compared = 0;
    for (int y = 40; y < 56; ++y) {
      for (int x = 8; x < 88; ++x) {
        for (int c = 0; c < 3; ++c) {
          const std::size_t i = 3 * (y * kSize + x) + c;
          const int code = still[m].pixels[i];
          if (code == 0 || code == 255) continue;
          ++compared;
          far += std::abs(frames[m].pixels[i] - code) > 4 + code / 16 ? 1 : 0;
        }
      }
    }
    EXPECT_LT(far, compared / 50) << m;
  }
  for (std::size_t p = 0; p < removal.mask.size(); ++p) {
    const int y = static_cast<int>(p) / kSize;
    if (y < 36 || y >= 60) {
      ASSERT_EQ(removal.mask[p], 0) << p;
    }
  }
}

TEST(GhostRemovalTest, AStillSeriesIsLeftAsItWas) {
  for (int reference : {-1, 0, 2}) {
    std::vector<RgbImage> frames = Shoot({-1, -1, -1});
    const std::vector<RgbImage> before = frames;
    GhostOptions options;
    options.reference = reference;
    const GhostRemoval removal = RemoveGhosts(frames, kSeconds, DefaultCameraTables(), options, 2);
    for (std::size_t m = 0; m < frames.size(); ++m) {
      EXPECT_EQ(removal.treated[m], 0) << reference << " " << m;
      EXPECT_EQ(frames[m].pixels, before[m].pixels) << reference << " " << m;
    }
  }
}

TEST(GhostRemovalTest, TheSameForEveryThreadCount) {
  std::vector<RgbImage> one = Shoot({8, 40, 72});
  std::vector<RgbImage> many = one;
  const GhostRemoval a = RemoveGhosts(one, kSeconds, DefaultCameraTables(), GhostOptions{}, 1);
  const GhostRemoval b = RemoveGhosts(many, kSeconds, DefaultCameraTables(), GhostOptions{}, 7);
  EXPECT_EQ(a.reference, b.reference);
  EXPECT_EQ(a.mask, b.mask);
  for (std::size_t m = 0; m < one.size(); ++m) EXPECT_EQ(one[m].pixels, many[m].pixels);
}

TEST(GhostRemovalTest, RefusesWhatItCannotCompare) {
  const CameraTables tables = DefaultCameraTables();
  struct Case {
    std::vector<double> seconds;
    int reference;
    int secondWidth;
  };
  const Case cases[] = {
      {{1.0, 0.5}, 2, kSize},     // no such reference
      {{1.0, 0.5}, -2, kSize},    // nor this one
      {{1.0}, -1, kSize},         // a time missing
      {{1.0, 0.0}, -1, kSize},    // a time not positive
      {{1.0, 0.5}, -1, kSize / 2} // frames of two sizes
  };
  for (const Case& c : cases) {
    std::vector<RgbImage> frames = Shoot({-1, -1, -1});
    frames.resize(2);
    if (c.secondWidth != kSize) frames[1] = quorvel_hdr::MakeRgbImage(c.secondWidth, kSize);
    GhostOptions options;
    options.reference = c.reference;
    EXPECT_THROW(RemoveGhosts(frames, c.seconds, tables, options, 1), std::invalid_argument);
  }
  std::vector<RgbImage> none;
  EXPECT_THROW(RemoveGhosts(none, {}, tables, GhostOptions{}, 1), std::invalid_argument);
}

}  // namespace
}  // namespace quorvel_test
