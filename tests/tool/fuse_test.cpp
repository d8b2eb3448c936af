// quorvel-hdr fuse from the outside: what it writes, and that --align cuts
// a shaken series to the part every frame covers. The algorithm's own
// cases are in tests/imaging/fusion_test.cpp; the command's mistakes in
// errors_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "pictures/picture_files.h"
#include "support/temp_dir.h"
#include "tool_runner.h"

namespace quorvel_test {
namespace {

using quorvel_hdr::LoadRgb8;
using quorvel_hdr::RgbImage;
using quorvel_hdr::WriteRgb8;

// Frames that agree fuse to themselves: into a PNG exactly, into a JPEG as
// its compression allows; the output's folder is made.
TEST(FuseTest, FramesThatAgreeFuseToThemselvesInEitherFormat) {
  TempDir folder;
  const RgbImage frame = GradientPicture(40, 30);
  WriteRgb8(folder.File("a.png"), frame);
  WriteRgb8(folder.File("b.png"), frame);
  WriteRgb8(folder.File("c.png"), frame);
  const struct {
    const char* output;
    int tolerance;
  } cases[] = {{"out/fused.png", 0}, {"out/fused.jpg", 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const ToolRun run = RunTool(folder.path(), {"fuse", "a.png", "b.png", "c.png", "-o", c.output});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(std::string("Wrote ") + c.output + " (40x30, 3 exposures fused)"),
              std::string::npos) << run.out;
    const RgbImage fused = LoadRgb8(folder.File(c.output));
    ASSERT_EQ(fused.width, 40);
    ASSERT_EQ(fused.height, 30);
    for (std::size_t i = 0; i < fused.pixels.size(); ++i) {
      ASSERT_NEAR(fused.pixels[i], frame.pixels[i], c.tolerance) << "sample " << i;
    }
  }
  // The default output, and --force over it.
  ASSERT_EQ(RunTool(folder.path(), {"fuse", "a.png", "b.png", "--quiet"}).exitCode, 0);
  EXPECT_EQ(RunTool(folder.path(), {"fuse", "a.png", "b.png"}).exitCode, 1);
  const ToolRun again = RunTool(folder.path(), {"fuse", "a.png", "b.png", "--force"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(LoadRgb8(folder.File("fused.png")).pixels, frame.pixels);
}

// A frame moved by (3, -2) against the others: --align finds it, prints
// it, and the result is the 3x2 pixels smaller overlap, which (the frames
// agreeing once aligned) is the reference's own content there.
TEST(FuseTest, AlignCutsAShakenSeriesToItsOverlap) {
  TempDir folder;
  const int width = 96, height = 64;
  const RgbImage scene = RandomPicture(width + 8, height + 8, 7);
  auto window = [&](int left, int top) {
    RgbImage picture = quorvel_hdr::MakeRgbImage(width, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        for (int c = 0; c < 3; ++c) {
          picture.pixels[(y * width + x) * 3 + c] =
              scene.pixels[((y + top) * (width + 8) + x + left) * 3 + c];
        }
      }
    }
    return picture;
  };
  const RgbImage still = window(4, 4);
  WriteRgb8(folder.File("a.png"), still);
  WriteRgb8(folder.File("b.png"), still);
  WriteRgb8(folder.File("moved.png"), window(7, 2));
  const ToolRun run =
      RunTool(folder.path(), {"fuse", "--align", "a.png", "moved.png", "b.png", "-o", "f.png"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The frames are alike in brightness, so any of them may be the middle.
  EXPECT_TRUE(run.out.find("shift (-3, +2)") != std::string::npos ||
              run.out.find("shift (+3, -2)") != std::string::npos) << run.out;
  const RgbImage fused = LoadRgb8(folder.File("f.png"));
  ASSERT_EQ(fused.width, width - 3);
  ASSERT_EQ(fused.height, height - 2);
  EXPECT_NE(run.out.find("(93x62, 3 exposures fused)"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace quorvel_test
