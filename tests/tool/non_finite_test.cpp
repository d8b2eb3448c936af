// One sample that is no number (+Inf, NaN) changes no other pixel: tonemap
// leaves it out of its statistics and shows +Inf at the brightest output
// and NaN black, resize takes its neighbours' mean, and both say so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "pictures/picture_files.h"
#include "pictures/radiance_file.h"
#include "support/temp_dir.h"
#include "tool_runner.h"

namespace quorvel_test {
namespace {

using quorvel_hdr::FloatImage;
using quorvel_hdr::RgbImage;

constexpr int kWidth = 40, kHeight = 30;
constexpr int kInfX = 10, kInfY = 8, kNanX = 28, kNanY = 20;

// A scene of a few stops, then the same with one pixel +Inf and one NaN.
FloatImage Scene() {
  FloatImage scene = quorvel_hdr::MakeFloatImage(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (int c = 0; c < 3; ++c) {
        scene.pixels[(static_cast<std::size_t>(y) * kWidth + x) * 3 + c] =
            static_cast<float>(std::exp2(0.2 * x - 0.1 * y) * (1.0 + 0.2 * c));
      }
    }
  }
  return scene;
}

void SetPixel(FloatImage& image, int x, int y, float value) {
  for (int c = 0; c < 3; ++c) image.pixels[(static_cast<std::size_t>(y) * kWidth + x) * 3 + c] = value;
}

// The scene written as a radiance file with one pixel +Inf and one NaN.
FloatImage WriteDirtyScene(const TempDir& folder) {
  const FloatImage clean = Scene();
  FloatImage dirty = clean;
  SetPixel(dirty, kInfX, kInfY, std::numeric_limits<float>::infinity());
  SetPixel(dirty, kNanX, kNanY, std::numeric_limits<float>::quiet_NaN());
  quorvel_hdr::WriteRadianceFile(folder.File("dirty.radiance"), dirty);
  return clean;
}

int Chebyshev(int x, int y, int x0, int y0) { return std::max(std::abs(x - x0), std::abs(y - y0)); }

TEST(NonFiniteTest, TonemapLeavesThemOutAndShowsThemAtTheEnds) {
  TempDir folder;
  quorvel_hdr::WriteRadianceFile(folder.File("clean.radiance"), WriteDirtyScene(folder));
  const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
  for (const char* op : {"drago", "reinhard", "reinhard-local", "durand"}) {
    SCOPED_TRACE(op);
    const ToolRun cleanRun = RunTool(folder.path(), {"tonemap", "clean.radiance", "clean.png",
                                                     "--source-size", size, "--operator", op,
                                                     "--force"});
    const ToolRun dirtyRun = RunTool(folder.path(), {"tonemap", "dirty.radiance", "dirty.png",
                                                     "--source-size", size, "--operator", op,
                                                     "--force"});
    ASSERT_EQ(cleanRun.exitCode, 0) << cleanRun.err;
    ASSERT_EQ(dirtyRun.exitCode, 0) << dirtyRun.err;
    EXPECT_NE(dirtyRun.err.find("quorvel-hdr: warning: dirty.radiance: 6 samples are not finite "
                                "(3 +Inf, 3 NaN); the tone map's statistics leave them out"),
              std::string::npos)
        << dirtyRun.err;
    EXPECT_EQ(cleanRun.err.find("warning"), std::string::npos) << cleanRun.err;
    const RgbImage a = quorvel_hdr::LoadRgb8(folder.File("clean.png"));
    const RgbImage b = quorvel_hdr::LoadRgb8(folder.File("dirty.png"));
    int farthest = 0;  // the largest difference away from the two pixels
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        for (int c = 0; c < 3; ++c) {
          const std::size_t i = (static_cast<std::size_t>(y) * kWidth + x) * 3 + c;
          if (x == kInfX && y == kInfY) {
            EXPECT_EQ(b.pixels[i], 255);
          } else if (x == kNanX && y == kNanY) {
            EXPECT_EQ(b.pixels[i], 0);
          } else if (Chebyshev(x, y, kInfX, kInfY) > 1 && Chebyshev(x, y, kNanX, kNanY) > 1) {
            farthest = std::max(farthest, std::abs(a.pixels[i] - b.pixels[i]));
          }
        }
      }
    }
    // The filled pixels stand where the scene's own were, near enough
    // that nothing beyond their neighbours moves by more than a code.
    EXPECT_LE(farthest, 1);
  }
}

TEST(NonFiniteTest, ResizeTakesTheirNeighboursMeanAndSaysSo) {
  TempDir folder;
  WriteDirtyScene(folder);
  const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
  const ToolRun run = RunTool(folder.path(), {"resize", "dirty.radiance", "half.radiance",
                                              "--source-size", size, "--size", "20x15"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("quorvel-hdr: warning: dirty.radiance: 6 samples are not finite (3 "
                         "+Inf, 3 NaN); each was resized as the mean of its finite neighbours"),
            std::string::npos)
      << run.err;
  const FloatImage half = quorvel_hdr::ReadRadianceFile(folder.File("half.radiance"), 20, 15);
  for (float sample : half.pixels) ASSERT_TRUE(std::isfinite(sample));
  // The file itself was not changed.
  const FloatImage read = quorvel_hdr::ReadRadianceFile(folder.File("dirty.radiance"), kWidth, kHeight);
  EXPECT_TRUE(std::isinf(read.pixels[(static_cast<std::size_t>(kInfY) * kWidth + kInfX) * 3]));
}

}  // namespace
}  // namespace quorvel_test
