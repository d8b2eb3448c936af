// quorvel-hdr fuse from the outside: what it writes, and that --align cuts
// a shaken series to the part every frame covers. The algorithm's own
// cases are in tests/imaging/fusion_test.cpp; the command's mistakes in
// errors_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Two flat frames, a dark one and a middling one twice as saturated (the
// standard deviation of 40, 30, 60 is half that of 150, 110, 90). Flat
// frames have no contrast, so while it counts both weigh alike and the
// result is their mean; without it saturation weighs them 1 : 2; well
// exposedness raised to 6 leaves the dark frame (about 1e-10 of the other's
// weight) nothing.
TEST(FuseTest, TheExponentOptionsDecideTheWeights) {
  TempDir folder;
  auto flat = [](int r, int g, int b) {
    RgbImage picture = quorvel_hdr::MakeRgbImage(12, 8);
    for (std::size_t i = 0; i < picture.pixels.size(); i += 3) {
      picture.pixels[i] = static_cast<std::uint8_t>(r);
      picture.pixels[i + 1] = static_cast<std::uint8_t>(g);
      picture.pixels[i + 2] = static_cast<std::uint8_t>(b);
    }
    return picture;
  };
  WriteRgb8(folder.File("dark.png"), flat(40, 30, 60));
  WriteRgb8(folder.File("middle.png"), flat(150, 110, 90));
  const struct {
    std::vector<std::string> options;
    int expected[3];
  } cases[] = {
      {{}, {95, 70, 75}},
      {{"--contrast-exponent", "0", "--saturation-exponent", "0", "--exposedness-exponent", "0"},
       {95, 70, 75}},
      {{"--contrast-exponent", "0", "--exposedness-exponent", "0"}, {113, 83, 80}},
      {{"--contrast-exponent", "0", "--saturation-exponent", "0", "--exposedness-exponent", "6"},
       {150, 110, 90}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"fuse", "dark.png", "middle.png", "--force", "--quiet"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::string given = "defaults";
    if (!c.options.empty()) given.clear();
    for (const std::string& option : c.options) given += option + " ";
    SCOPED_TRACE(given);
    const ToolRun run = RunTool(folder.path(), args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const RgbImage fused = LoadRgb8(folder.File("fused.png"));
    for (std::size_t i = 0; i < fused.pixels.size(); ++i) {
      ASSERT_EQ(fused.pixels[i], c.expected[i % 3]) << "sample " << i;
    }
  }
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
