// quorvel-hdr merge on small series whose radiance is known.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "exif_jpeg_fixture.h"
#include "imaging/camera_tables.h"
#include "imaging/srgb_encoding.h"
#include "pictures/picture_files.h"
#include "pictures/radiance_file.h"
#include "support/temp_dir.h"
#include "tool_runner.h"

namespace quorvel_test {
namespace {

using quorvel_hdr::FloatImage;
using quorvel_hdr::ReadRadianceFile;
using quorvel_hdr::WriteRgb8;

// The code a noiseless sRGB camera records for radiance x seconds.
int CodeFor(double radiance, double seconds) {
  return static_cast<int>(
      std::lround(255.0 * quorvel_hdr::SrgbEncode(radiance * seconds)));
}

TEST(MergeTest, PairsEachFileWithItsTimeWhateverTheOrder) {
  TempDir folder;
  // Radiance 2.0 through 1/16 s, 1 s (clipped) and 1/4 s, named out of order.
  WriteRgb8(folder.File("short.png"), UniformPicture(8, 6, CodeFor(2.0, 1.0 / 16)));
  WriteRgb8(folder.File("long.png"), UniformPicture(8, 6, 255));
  WriteRgb8(folder.File("mid.png"), UniformPicture(8, 6, CodeFor(2.0, 0.25)));
  const ToolRun run = RunTool(folder.path(), {"merge", "--outputs", "all", "--times", "1/16,1,0.25", "short.png",
                                              "long.png", "mid.png", "-o", "out/m"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const FloatImage merged = ReadRadianceFile(folder.File("out/m.radiance"), 8, 6);
  for (float value : merged.pixels) ASSERT_NEAR(value, 2.0f, 0.04f);
  EXPECT_LT(run.out.find("long.png"), run.out.find("mid.png")) << run.out;
  EXPECT_LT(run.out.find("mid.png"), run.out.find("short.png")) << run.out;
  EXPECT_EQ(quorvel_hdr::LoadHdr(folder.File("out/m.hdr")).width, 8);
  EXPECT_EQ(quorvel_hdr::LoadRgb8(folder.File("out/m-preview.png")).height, 6);
}

TEST(MergeTest, ReadsExposureTimesFromExif) {
  TempDir folder;
  // Radiance 20 through 1/250 s and 1/30 s: 1/250 s is the darker picture.
  WriteJpegWithExposureTime(folder.File("a.jpg"), UniformPicture(16, 16, CodeFor(20.0, 1.0 / 250)),
                            1, 250);
  WriteJpegWithExposureTime(folder.File("b.jpg"), UniformPicture(16, 16, CodeFor(20.0, 1.0 / 30)),
                            10, 300);
  const ToolRun run = RunTool(folder.path(), {"merge", "--outputs", "all", "a.jpg", "b.jpg"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find(" 1/250 s\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" 1/30 s\n"), std::string::npos) << run.out;
  const FloatImage merged = ReadRadianceFile(folder.File("merged.radiance"), 16, 16);
  for (float value : merged.pixels) ASSERT_NEAR(value, 20.0f, 1.0f);
}

// A pixel clipped in every exposure: by default it takes the brightest value
// the series can prove, the top usable code (254) over the shortest exposure
// (1/8 s), in all three channels; --keep-fallback leaves the library's dark
// fallback, the lowest usable code (1) over the longest exposure (2 s).
// Either way the count is reported.
TEST(MergeTest, PixelClippedInEveryExposureIsRepairedUnlessTheFallbackIsKept) {
  TempDir folder;
  WriteRgb8(folder.File("a.png"), UniformPicture(4, 4, 255));
  WriteRgb8(folder.File("b.png"), UniformPicture(4, 4, 255));
  const auto& response = quorvel_hdr::DefaultCameraTables().response;
  const struct {
    const char* option;
    float expected;
    const char* outcome;
  } cases[] = {
      {nullptr, response[0][254] * 8.0f, "repaired, the channels of each together"},
      {"--keep-fallback", response[0][1] / 2.0f, "left as the library gives them (--keep-fallback)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option ? c.option : "default");
    std::vector<std::string> args = {"merge", "--outputs", "all", "-t", "1/8,2", "a.png", "b.png", "--force"};
    if (c.option) args.push_back(c.option);
    const ToolRun run = RunTool(folder.path(), args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Pixels no exposure weighs: 16 (16 clipped in every exposure, 0 black "
                           "in every exposure"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(c.outcome), std::string::npos) << run.out;
    const FloatImage merged = ReadRadianceFile(folder.File("merged.radiance"), 4, 4);
    for (float value : merged.pixels) ASSERT_FLOAT_EQ(value, c.expected);
  }
}

TEST(MergeTest, TakesTheUsersOwnTablesChannelByChannel) {
  TempDir folder;
  std::string weights, response;
  for (int code = 0; code < 256; ++code) {
    weights += code == 0 || code == 255 ? "0\n" : "1\n";
    response += std::to_string(code) + ", " + std::to_string(2 * code) + ", " +
                std::to_string(3 * code) + "\n";
  }
  WriteWholeFile(folder.File("w.txt"), weights.data(), weights.size());
  WriteWholeFile(folder.File("r.txt"), response.data(), response.size());
  WriteRgb8(folder.File("a.png"), UniformPicture(4, 4, 100));
  // One frame is no bracket: --trust-times lets the tables be seen alone.
  const ToolRun run = RunTool(folder.path(), {"merge", "--outputs", "all", "-t", "1/2", "--weights", "w.txt",
                                              "--response", "r.txt", "a.png", "--trust-times"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const FloatImage merged = ReadRadianceFile(folder.File("merged.radiance"), 4, 4);
  for (std::size_t i = 0; i < merged.pixels.size(); i += 3) {
    EXPECT_FLOAT_EQ(merged.pixels[i + 0], 200.0f);
    EXPECT_FLOAT_EQ(merged.pixels[i + 1], 400.0f);
    EXPECT_FLOAT_EQ(merged.pixels[i + 2], 600.0f);
  }
}

TEST(MergeTest, CtrlCLeavesNoPartialFileAndKeepsTheOldOne) {
  TempDir folder;
  WriteRgb8(folder.File("a.png"), RandomPicture(64, 64, 7));
  WriteRgb8(folder.File("b.png"), RandomPicture(64, 64, 8));
  const std::set<std::string> before = FilesBelow(folder.path());
  const ToolRun run = RunTool(folder.path(), {"merge", "--outputs", "all", "-t", "1,1/4", "a.png", "b.png",
                                              "--interrupt-after", "3"});
  EXPECT_EQ(run.exitCode, 130);
  EXPECT_NE(run.err.find("quorvel-hdr: cancelled"), std::string::npos) << run.err;
  EXPECT_EQ(FilesBelow(folder.path()), before);

  // With --force over an earlier result, a cancel keeps the earlier result.
  const std::string old = "an earlier result\n";
  WriteWholeFile(folder.File("merged.radiance"), old.data(), old.size());
  const ToolRun forced = RunTool(folder.path(), {"merge", "--outputs", "all", "-t", "1,1/4", "a.png", "b.png",
                                                 "--force", "--interrupt-after", "3"});
  EXPECT_EQ(forced.exitCode, 130);
  const std::vector<std::uint8_t> kept = ReadWholeFile(folder.File("merged.radiance"));
  EXPECT_EQ(std::string(kept.begin(), kept.end()), old);
  EXPECT_EQ(FilesBelow(folder.path()).size(), before.size() + 1);
}

}  // namespace
}  // namespace quorvel_test
