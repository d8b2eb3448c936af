// quorvel-hdr merge --deghost on the demo's scene with someone walking
// across it between the frames, against the same scene standing still.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "demo/camera_simulation.h"
#include "demo/scene_synthesis.h"
#include "pictures/picture_files.h"
#include "pictures/radiance_file.h"
#include "support/temp_dir.h"
#include "tool_runner.h"

namespace quorvel_test {
namespace {

using quorvel_hdr::FloatImage;
using quorvel_hdr::RgbImage;
using quorvel_hdr::Walker;

constexpr int kWidth = 192, kHeight = 128;
const char* const kTimes = "16,2,1/4,1/32,1/256,1/2048";

// Frame m's walker: 12 x 28 pixels, a step of its own width to the right
// per frame.
Walker WalkerIn(int frame) { return {48 + 12 * frame, 64, 12, 28}; }

// The demo's six exposures of its scene, frame m showing walkers[m] (none
// when it is empty), written as frame-m.png.
std::vector<std::string> Shoot(const TempDir& folder, const std::vector<Walker>& walkers) {
  const FloatImage scene = quorvel_hdr::SynthesiseScene(kWidth, kHeight);
  const std::vector<quorvel_hdr::ExposureTime> times = quorvel_hdr::DemoExposureTimes();
  std::vector<std::string> files;
  for (std::size_t m = 0; m < times.size(); ++m) {
    const FloatImage seen = walkers.empty() ? scene : quorvel_hdr::WithWalker(scene, walkers[m]);
    const RgbImage frame = quorvel_hdr::RenderExposure(
        seen, quorvel_hdr::DemoShot{times[m].seconds, 0, 0, kWidth, kHeight},
        quorvel_hdr::DemoCamera::kSrgb, 40 + m);
    files.push_back("frame-" + std::to_string(m) + ".png");
    quorvel_hdr::WriteRgb8(folder.File(files.back()), frame);
  }
  return files;
}

FloatImage Merge(const TempDir& folder, const std::vector<std::string>& files,
                 const std::string& prefix, std::vector<std::string> options,
                 std::string* out = nullptr) {
  std::vector<std::string> args = {"merge", "--times", kTimes, "-o", prefix, "--force",
                                   "--outputs", "radiance,preview"};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), files.begin(), files.end());
  const ToolRun run = RunTool(folder.path(), args);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  if (out != nullptr) *out = run.out;
  return quorvel_hdr::ReadRadianceFile(folder.File(prefix + ".radiance"), kWidth, kHeight);
}

bool Inside(const Walker& w, int x, int y) {
  return x >= w.left && x < w.left + w.width && y >= w.top && y < w.top + w.height;
}

// The 90th percentile of |a - b| / b over the channels of the pixels any
// walker covered.
double SweptP90(const FloatImage& a, const FloatImage& b) {
  std::vector<double> errors;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      bool swept = false;
      for (int m = 0; m < 6; ++m) swept = swept || Inside(WalkerIn(m), x, y);
      if (!swept) continue;
      for (int c = 0; c < 3; ++c) {
        const std::size_t i = 3 * (static_cast<std::size_t>(y) * kWidth + x) + c;
        errors.push_back(std::fabs(a.pixels[i] - b.pixels[i]) / b.pixels[i]);
      }
    }
  }
  std::sort(errors.begin(), errors.end());
  return errors[errors.size() * 9 / 10];
}

std::vector<Walker> Walking() {
  std::vector<Walker> walkers;
  for (int m = 0; m < 6; ++m) walkers.push_back(WalkerIn(m));
  return walkers;
}

// The reference's walker standing in every frame: the scene a merge
// without ghosts shows.
std::vector<Walker> Standing(int reference) { return std::vector<Walker>(6, WalkerIn(reference)); }

TEST(DeghostTest, WhatMovedIsShownWhereTheReferenceSawItAsIfItHadStoodStill) {
  TempDir folder;
  const std::vector<std::string> files = Shoot(folder, Walking());
  std::string out;
  const FloatImage ghosted = Merge(folder, files, "ghosted", {});
  const FloatImage deghosted =
      Merge(folder, files, "deghosted", {"--deghost", "--deghost-mask", "mask.png"}, &out);
  EXPECT_NE(out.find("pixels treated"), std::string::npos) << out;
  // The reference the tool chose, named among its notes.
  int reference = -1;
  for (int m = 0; m < 6; ++m) {
    if (out.find("shows frame-" + std::to_string(m) + ".png") != std::string::npos) reference = m;
  }
  ASSERT_GE(reference, 0) << out;
  TempDir stillFolder;
  const FloatImage truth = Merge(stillFolder, Shoot(stillFolder, Standing(reference)), "still", {});
  const FloatImage truthTrue = quorvel_hdr::WithWalker(
      quorvel_hdr::SynthesiseScene(kWidth, kHeight), WalkerIn(reference));
  // At this size part of the walker's path is clipped in every frame but
  // the shortest, which shows the walker: 2.2 times the error standing
  // still (1.5 on the benchmark's 768x512 series), 124 times without.
  const double still = SweptP90(truth, truthTrue);
  EXPECT_LT(SweptP90(deghosted, truthTrue), 2.5 * still) << "standing still: " << still << "\n" << out;
  EXPECT_GT(SweptP90(ghosted, truthTrue), 20.0 * still) << "the series shows no ghosts";

  // The mask: the merge's size, lit where the walker went, dark far from it.
  const RgbImage mask = quorvel_hdr::LoadRgb8(folder.File("mask.png"));
  ASSERT_EQ(mask.width, kWidth);
  ASSERT_EQ(mask.height, kHeight);
  int lit = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool near = x >= 40 && x < 130 && y >= 56 && y < 100;
      const int code = mask.pixels[3 * (static_cast<std::size_t>(y) * kWidth + x)];
      if (!near) {
        ASSERT_EQ(code, 0) << x << ", " << y;
      }
      lit += code > 0 ? 1 : 0;
    }
  }
  EXPECT_GT(lit, 12 * 28 * 2);
}

TEST(DeghostTest, AStillSeriesIsLeftAlone) {
  TempDir folder;
  const std::vector<std::string> files = Shoot(folder, {});
  const FloatImage plain = Merge(folder, files, "plain", {});
  const FloatImage deghosted = Merge(folder, files, "deghosted", {"--deghost"});
  std::size_t changed = 0;
  for (std::size_t p = 0; p < plain.pixels.size(); p += 3) {
    changed += !std::equal(plain.pixels.begin() + p, plain.pixels.begin() + p + 3,
                           deghosted.pixels.begin() + p);
  }
  EXPECT_LE(changed, plain.pixels.size() / 3 / 1000);
}

TEST(DeghostTest, ANamedReferenceIsHonoured) {
  TempDir folder;
  const std::vector<std::string> files = Shoot(folder, Walking());
  // The files given shortest first: the third named is frame 3 (1/32 s).
  const std::vector<std::string> reversed(files.rbegin(), files.rend());
  std::vector<std::string> args = {"merge", "--times", "1/2048,1/256,1/32,1/4,2,16", "--force",
                                   "--outputs", "radiance", "--deghost", "--deghost-reference", "3"};
  args.insert(args.end(), reversed.begin(), reversed.end());
  const ToolRun run = RunTool(folder.path(), args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("shows frame-3.png (1/32 s)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("as --deghost-reference names"), std::string::npos) << run.out;
  // The walker stands where frame 3 saw it: its blue coat, darker there
  // than where frame 0 saw it and frame 3 did not.
  const FloatImage merged =
      quorvel_hdr::ReadRadianceFile(folder.File("merged.radiance"), kWidth, kHeight);
  const Walker seen = WalkerIn(3);
  const std::size_t centre =
      3 * (static_cast<std::size_t>(seen.top + seen.height / 2) * kWidth + seen.left + 6);
  EXPECT_NEAR(merged.pixels[centre + 2], 0.12f, 0.03f);
}

// The mean difference of two fused pictures' codes over the pixels any
// walker covered.
double SweptCodeDifference(const RgbImage& a, const RgbImage& b) {
  double sum = 0.0;
  int samples = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      bool swept = false;
      for (int m = 0; m < 6; ++m) swept = swept || Inside(WalkerIn(m), x, y);
      for (int c = 0; swept && c < 3; ++c) {
        const std::size_t i = 3 * (static_cast<std::size_t>(y) * kWidth + x) + c;
        sum += std::abs(a.pixels[i] - b.pixels[i]);
        ++samples;
      }
    }
  }
  return sum / samples;
}

TEST(DeghostTest, AFusionLosesItsGhostsToo) {
  TempDir folder;
  const std::vector<std::string> files = Shoot(folder, Walking());
  std::vector<std::string> args = {"fuse", "-o", "plain.png"};
  args.insert(args.end(), files.begin(), files.end());
  ASSERT_EQ(RunTool(folder.path(), args).exitCode, 0);
  args[2] = "deghosted.png";
  args.push_back("--deghost");
  const ToolRun run = RunTool(folder.path(), args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  int reference = -1;
  for (int m = 0; m < 6; ++m) {
    if (run.out.find("shows frame-" + std::to_string(m) + ".png where") != std::string::npos) {
      reference = m;
    }
  }
  ASSERT_GE(reference, 0) << run.out;
  TempDir stillFolder;
  std::vector<std::string> still = {"fuse", "-o", "still.png"};
  for (const std::string& file : Shoot(stillFolder, Standing(reference))) still.push_back(file);
  ASSERT_EQ(RunTool(stillFolder.path(), still).exitCode, 0);
  const RgbImage truth = quorvel_hdr::LoadRgb8(stillFolder.File("still.png"));
  const double without =
      SweptCodeDifference(quorvel_hdr::LoadRgb8(folder.File("plain.png")), truth);
  const double with =
      SweptCodeDifference(quorvel_hdr::LoadRgb8(folder.File("deghosted.png")), truth);
  // A mean of 16.3 codes from the still scene's fusion without, 6.1 with:
  // the exposures are estimated, and the blend's pyramid spreads what is
  // left of the walker's edges.
  EXPECT_LT(with, without / 2) << "without: " << without << ", with: " << with;
}

TEST(DeghostTest, RefusesOptionsThatMakeNoSense) {
  TempDir folder;
  quorvel_hdr::WriteRgb8(folder.File("a.png"), UniformPicture(8, 8, 100));
  quorvel_hdr::WriteRgb8(folder.File("b.png"), UniformPicture(8, 8, 30));
  struct Case {
    std::vector<std::string> options;
    const char* message;
  };
  const Case cases[] = {
      {{"--deghost-reference", "1"}, "go with --deghost"},
      {{"--deghost-mask", "m.png"}, "go with --deghost"},
      {{"--deghost", "--deghost-reference", "0"}, "from 1, not '0'"},
      {{"--deghost", "--deghost-reference", "two"}, "from 1, not 'two'"},
      {{"--deghost", "--deghost-reference", "-1"}, "not '-1'"},
      {{"--deghost", "--deghost-reference", "3"}, "names no file: there are 2"},
      {{"--deghost", "--deghost-mask", "m.jpg"}, "name it FILE.png"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"merge", "--times", "1,1/8"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("a.png");
    args.push_back("b.png");
    const ToolRun run = RunTool(folder.path(), args);
    EXPECT_EQ(run.exitCode, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_FALSE(FileExists(folder.File("merged.radiance")));
}

}  // namespace
}  // namespace quorvel_test
