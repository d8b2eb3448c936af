// The photographer's steps on a handheld series from a film-like camera, as
// the demo shoots it: calibrate, align, merge to OpenEXR, tone-map, and
// read .exr back in resize and tonemap.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "calibration/calibrated_response.h"
#include "pictures/exr_file.h"
#include "pictures/picture_files.h"
#include "pictures/radiance_file.h"
#include "support/temp_dir.h"
#include "tool_runner.h"

namespace quorvel_test {
namespace {

using quorvel_hdr::FloatImage;

const char kTimes[] = "16,2,1/4,1/32,1/256,1/2048";

std::vector<std::string> Frames() {
  std::vector<std::string> frames;
  for (int m = 0; m < 6; ++m) frames.push_back("demo/exposure-" + std::to_string(m) + ".png");
  return frames;
}

std::vector<std::string> Merge(std::vector<std::string> options) {
  std::vector<std::string> args = {"merge", "-q", "--outputs", "all", "-t", kTimes};
  args.insert(args.end(), options.begin(), options.end());
  for (const std::string& frame : Frames()) args.push_back(frame);
  return args;
}

// "Merging the WxH pixels every frame covers": the aligned merge's size.
bool AlignedSize(const std::string& out, int& width, int& height) {
  std::smatch match;
  if (!std::regex_search(out, match, std::regex("Merging the ([0-9]+)x([0-9]+) pixels"))) {
    return false;
  }
  width = std::stoi(match[1]);
  height = std::stoi(match[2]);
  return true;
}

class WorkflowTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!quorvel_hdr::imaging::CalibrationAvailable() || !quorvel_hdr::ExrReadable()) {
      GTEST_SKIP() << "this build has no response calibration or no OpenEXR";
    }
    const ToolRun demo = RunTool(folder_.path(), {"demo", "--size", "320x224", "--camera", "film",
                                                  "--shake", "6", "--out", "demo", "--quiet"});
    ASSERT_EQ(demo.exitCode, 0) << demo.err;
  }
  TempDir folder_;
};

// The demo's own report: with a film camera held by hand, the alignment
// finds every shift, and each step brings the merge closer to the truth.
TEST_F(WorkflowTest, DemoShowsWhatEachStepIsWorth) {
  const ToolRun run = RunTool(folder_.path(), {"demo", "--size", "320x224", "--camera", "film",
                                               "--shake", "6", "--out", "again"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("The alignment found the hand's shift exactly for 6 of the 6 frames"),
            std::string::npos)
      << run.out;
  // response | median / 99th not aligned | median / 99th aligned
  double errors[3][4] = {};
  const char* names[3] = {"true curve", "calibrated", "sRGB curve"};
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(names[r]);
    std::smatch match;
    const std::string number = "([0-9.]+) % / ([0-9.]+) %";
    ASSERT_TRUE(std::regex_search(
        run.out, match, std::regex(std::string("\\n  ") + names[r] + " +" + number + " +" + number)))
        << run.out;
    for (int k = 0; k < 4; ++k) errors[r][k] = std::stod(match[k + 1]);
  }
  for (int r = 0; r < 3; ++r) {
    // Aligning helps every response, at the 99th percentile most.
    EXPECT_LT(errors[r][3], errors[r][1]) << names[r];
  }
  // Calibrating beats assuming sRGB, by far, and, aligned, comes within
  // 1.5 times the true curve's error (about 1.15 here).
  EXPECT_LT(2.0 * errors[1][2], errors[2][2]);
  EXPECT_LT(2.0 * errors[1][3], errors[2][3]);
  EXPECT_LT(errors[1][2], 1.5 * errors[0][2]);
  EXPECT_LT(errors[1][3], 1.5 * errors[0][3]);
}

// calibrate writes the response in the format --response reads, with its
// plot; merging with that file gives the very radiance merge --calibrate
// gives. --align cuts the result to what every frame covers.
TEST_F(WorkflowTest, CalibratedResponseFileMergesAsTheCalibratedMergeDoes) {
  const std::vector<std::string> frames = Frames();
  std::vector<std::string> calibrate = {"calibrate", "-q", "-t", kTimes, "--align", "-o", "film.txt"};
  calibrate.insert(calibrate.end(), frames.begin(), frames.end());
  ToolRun run = RunTool(folder_.path(), calibrate);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_GT(quorvel_hdr::LoadRgb8(folder_.File("film.png")).height, 0);

  std::vector<std::string> merge = Merge({"--align", "--calibrate", "-o", "calibrated"});
  merge.erase(merge.begin() + 1);  // not quiet: the size is in the notes
  run = RunTool(folder_.path(), merge);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  int width = 0, height = 0;
  ASSERT_TRUE(AlignedSize(run.out, width, height)) << run.out;
  EXPECT_LT(width, 320);
  EXPECT_LT(height, 224);
  EXPECT_GE(width, 320 - 2 * 6);
  EXPECT_GE(height, 224 - 2 * 6);
  EXPECT_NE(run.out.find("Pixels no exposure weighs: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("calibrated-response.txt (the calibrated response), calibrated-response.png"),
            std::string::npos)
      << run.out;

  run = RunTool(folder_.path(), Merge({"--align", "--response", "film.txt", "-o", "from-file"}));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::uint8_t> calibrated = ReadWholeFile(folder_.File("calibrated.radiance"));
  EXPECT_EQ(calibrated.size(), static_cast<std::size_t>(width) * height * 12);
  EXPECT_EQ(ReadWholeFile(folder_.File("from-file.radiance")), calibrated);
  EXPECT_FALSE(ReadWholeFile(folder_.File("calibrated-response.txt")).empty());

  // Robertson's method is the other way to the same kind of file.
  calibrate.push_back("--method");
  calibrate.push_back("robertson");
  calibrate[6] = "robertson.txt";
  run = RunTool(folder_.path(), calibrate);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  run = RunTool(folder_.path(), Merge({"--response", "robertson.txt", "-o", "robertson"}));
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

// --align prints each frame's evidence, and refuses a frame that does not
// match its neighbour (here one mirrored left to right) instead of merging
// it at a guessed shift, naming both.
TEST_F(WorkflowTest, AlignmentRefusesAFrameThatMatchesNoNeighbour) {
  std::vector<std::string> merge = Merge({"--align", "-o", "aligned"});
  merge.erase(merge.begin() + 1);  // not quiet: the evidence is in the notes
  ToolRun run = RunTool(folder_.path(), merge);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(std::regex_search(run.out, std::regex("exposure-0.png +16 s +shift \\([-+0-9]+, "
                                                    "[-+0-9]+\\) +evidence [01]\\.[0-9]{3}\n")))
      << run.out;
  quorvel_hdr::RgbImage frame = quorvel_hdr::LoadRgb8(folder_.File("demo/exposure-4.png"));
  quorvel_hdr::RgbImage mirrored = frame;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        mirrored.pixels[(static_cast<std::size_t>(y) * frame.width + x) * 3 + c] =
            frame.pixels[(static_cast<std::size_t>(y) * frame.width + frame.width - 1 - x) * 3 + c];
      }
    }
  }
  quorvel_hdr::WriteRgb8(folder_.File("demo/exposure-4.png"), mirrored);
  run = RunTool(folder_.path(), Merge({"--align", "-o", "mirrored"}));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("cannot align demo/exposure-4.png: at its best shift it matches "
                         "demo/exposure-3.png only "),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(FileExists(folder_.File("mirrored.radiance")));
}

// The .exr beside every merge holds its radiance: 32-bit floats exactly
// with --exr-float, the nearest half floats by default. tonemap and resize
// read it as they read the radiance file.
TEST_F(WorkflowTest, ExrHoldsTheMergeAndReadsBackEverywhere) {
  ASSERT_EQ(RunTool(folder_.path(), Merge({"-o", "half"})).exitCode, 0);
  ASSERT_EQ(RunTool(folder_.path(), Merge({"--exr-float", "-o", "float"})).exitCode, 0);
  const FloatImage radiance = quorvel_hdr::ReadRadianceFile(folder_.File("float.radiance"), 320, 224);
  const FloatImage full = quorvel_hdr::ReadExr(folder_.File("float.exr"), 1);
  const FloatImage half = quorvel_hdr::ReadExr(folder_.File("half.exr"), 1);
  ASSERT_EQ(full.width, 320);
  ASSERT_EQ(half.height, 224);
  ASSERT_EQ(full.pixels.size(), radiance.pixels.size());
  for (std::size_t i = 0; i < radiance.pixels.size(); ++i) {
    ASSERT_EQ(full.pixels[i], radiance.pixels[i]) << i;
    // Half floats keep 11 significant bits.
    ASSERT_NEAR(half.pixels[i], radiance.pixels[i], std::fabs(radiance.pixels[i]) / 1024.0f) << i;
  }

  // The same floats give the same picture, whichever file holds them.
  for (const char* op : {"drago", "reinhard", "reinhard-local", "durand"}) {
    SCOPED_TRACE(op);
    ToolRun run = RunTool(folder_.path(), {"tonemap", "-q", "--operator", op, "float.exr",
                                           std::string("exr-") + op + ".png"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = RunTool(folder_.path(), {"tonemap", "-q", "--operator", op, "--source-size", "320x224",
                                   "float.radiance", std::string("raw-") + op + ".png"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadWholeFile(folder_.File(std::string("exr-") + op + ".png")),
              ReadWholeFile(folder_.File(std::string("raw-") + op + ".png")));
    EXPECT_EQ(quorvel_hdr::LoadRgb8(folder_.File(std::string("exr-") + op + ".png")).width, 320);
  }
  // The merge's preview is the default operator's picture.
  ASSERT_EQ(RunTool(folder_.path(), {"tonemap", "-q", "float.exr", "default.png"}).exitCode, 0);
  EXPECT_EQ(ReadWholeFile(folder_.File("default.png")), ReadWholeFile(folder_.File("exr-drago.png")));
  // Operators differ; their options change their pictures.
  EXPECT_NE(ReadWholeFile(folder_.File("exr-reinhard.png")), ReadWholeFile(folder_.File("exr-durand.png")));
  const struct {
    const char *op, *option, *value;
  } changes[] = {{"reinhard", "--key", "0.36"},
                 {"drago", "--exposure", "0"},
                 {"durand", "--saturation", "1"}};
  for (const auto& change : changes) {
    SCOPED_TRACE(change.option);
    ASSERT_EQ(RunTool(folder_.path(), {"tonemap", "-q", "--operator", change.op, change.option,
                                       change.value, "float.exr", "changed.png", "--force"})
                  .exitCode,
              0);
    EXPECT_NE(ReadWholeFile(folder_.File("changed.png")),
              ReadWholeFile(folder_.File(std::string("exr-") + change.op + ".png")));
  }

  ASSERT_EQ(RunTool(folder_.path(), {"resize", "-q", "float.exr", "small.exr", "--exr-float",
                                     "--size", "160x112"})
                .exitCode,
            0);
  ASSERT_EQ(RunTool(folder_.path(), {"resize", "-q", "float.radiance", "small.radiance",
                                     "--source-size", "320x224", "--size", "160x112"})
                .exitCode,
            0);
  const FloatImage small = quorvel_hdr::ReadExr(folder_.File("small.exr"), 1);
  const FloatImage expected = quorvel_hdr::ReadRadianceFile(folder_.File("small.radiance"), 160, 112);
  EXPECT_TRUE(small.pixels == expected.pixels);
}

}  // namespace
}  // namespace quorvel_test
