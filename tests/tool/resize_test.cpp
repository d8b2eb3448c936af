// quorvel-hdr resize on both paths. Halving with the usual a = -0.5 puts
// every sample on a source sample, so the result is known exactly: result
// pixel (x, y) is source pixel (2x, 2y).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "library/host_calls.h"
#include "library/library_loader.h"
#include "pictures/picture_files.h"
#include "pictures/radiance_file.h"
#include "pictures/rgbe_writer.h"
#include "resampling/box_shrink.h"
#include "resampling/zone_plate.h"
#include "support/float_compare.h"
#include "support/temp_dir.h"
#include "tool_runner.h"

namespace quorvel_test {
namespace {

using quorvel_hdr::FloatImage;
using quorvel_hdr::RgbImage;

template <typename Image>
auto SourcePixel(const Image& image, int x, int y, int c) {
  return image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 3 + c];
}

// Checks that result is source sampled at every second pixel; same(a, b)
// compares two samples.
template <typename Image, typename Same>
void ExpectEverySecondPixel(const Image& source, const Image& result, Same same) {
  for (int y = 0; y < result.height; ++y) {
    for (int x = 0; x < result.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        ASSERT_TRUE(same(SourcePixel(source, 2 * x, 2 * y, c), SourcePixel(result, x, y, c)))
            << "pixel " << x << "," << y << " channel " << c;
      }
    }
  }
}

TEST(ResizeTest, HalvesAnEightBitPictureOntoEverySecondPixel) {
  TempDir folder;
  const RgbImage source = RandomPicture(64, 48, 11);
  quorvel_hdr::WriteRgb8(folder.File("in.png"), source);
  const ToolRun run = RunTool(folder.path(), {"resize", "in.png", "out.png", "--width", "32"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("32x24 from 64x48"), std::string::npos) << run.out;
  const RgbImage result = quorvel_hdr::LoadRgb8(folder.File("out.png"));
  ASSERT_EQ(result.width, 32);
  ASSERT_EQ(result.height, 24);
  ExpectEverySecondPixel(source, result, [](std::uint8_t a, std::uint8_t b) { return a == b; });
}

TEST(ResizeTest, HalvesARadianceFileExactly) {
  TempDir folder;
  FloatImage source = quorvel_hdr::MakeFloatImage(10, 6);
  std::mt19937 generator(5);
  std::uniform_real_distribution<float> radiance(0.0f, 1000.0f);
  for (float& value : source.pixels) value = radiance(generator);
  quorvel_hdr::WriteRadianceFile(folder.File("in.radiance"), source);
  const ToolRun run = RunTool(folder.path(), {"resize", "in.radiance", "out.radiance",
                                              "--source-size", "10x6", "--scale", "0.5"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const FloatImage result = quorvel_hdr::ReadRadianceFile(folder.File("out.radiance"), 5, 3);
  ExpectEverySecondPixel(source, result, SameFloat);
}

TEST(ResizeTest, ResizesAnHdrFileAndLeavesNoScratchCopy) {
  TempDir folder;
  FloatImage source = quorvel_hdr::MakeFloatImage(12, 8);
  for (std::size_t i = 0; i < source.pixels.size(); ++i) {
    source.pixels[i] = static_cast<float>(1 << (i % 12));
  }
  quorvel_hdr::WriteHdr(folder.File("in.hdr"), source);
  const ToolRun run = RunTool(folder.path(), {"resize", "in.hdr", "out.hdr", "--height", "4"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const FloatImage result = quorvel_hdr::LoadHdr(folder.File("out.hdr"));
  ASSERT_EQ(result.width, 6);
  ASSERT_EQ(result.height, 4);
  // The file stores powers of two, which RGBE holds exactly.
  ExpectEverySecondPixel(source, result, SameFloat);
  EXPECT_EQ(FilesBelow(folder.path()), (std::set<std::string>{"in.hdr", "out.hdr"}));
}

TEST(ResizeTest, CtrlCWritesNoResult) {
  TempDir folder;
  quorvel_hdr::WriteRgb8(folder.File("in.png"), RandomPicture(64, 64, 3));
  FloatImage radiance = quorvel_hdr::MakeFloatImage(64, 64);
  quorvel_hdr::WriteHdr(folder.File("in.hdr"), radiance);
  const std::set<std::string> before = FilesBelow(folder.path());
  for (const char* input : {"in.png", "in.hdr"}) {
    SCOPED_TRACE(input);
    const std::string output = std::string("out") + quorvel_hdr::ExtensionOf(input);
    const ToolRun run = RunTool(folder.path(), {"resize", input, output, "--size", "128x128",
                                                "--interrupt-after", "5"});
    EXPECT_EQ(run.exitCode, 130);
    EXPECT_NE(run.err.find("quorvel-hdr: cancelled"), std::string::npos) << run.err;
    EXPECT_EQ(FilesBelow(folder.path()), before);
  }
}

// The libraries beside the program under test, for calling them directly.
const quorvel_hdr::QuorvelExports& LibraryExports() {
  static const quorvel_hdr::QuorvelExports exports = quorvel_hdr::LoadQuorvelExports(
      std::filesystem::path(QUORVEL_HDR_EXECUTABLE).parent_path().string());
  return exports;
}

// Reductions beyond 2x are box-shrunk first; --exact, and every reduction up
// to 2x, give the library's own result bit for bit.
TEST(ResizeTest, ExactGivesTheLibrarysOwnResultAndTheDefaultShrinksBeyondTwice) {
  TempDir folder;
  const RgbImage source = RandomPicture(97, 61, 26);
  quorvel_hdr::WriteRgb8(folder.File("in.png"), source);
  FloatImage radiance = quorvel_hdr::MakeFloatImage(97, 61);
  std::mt19937 generator(26);
  std::uniform_real_distribution<float> values(0.0f, 5000.0f);
  for (float& value : radiance.pixels) value = values(generator);
  quorvel_hdr::WriteRadianceFile(folder.File("in.radiance"), radiance);
  struct Case {
    int width, height;
    bool shrinks;  // without --exact
  };
  const Case cases[] = {{49, 31, false},  // just under 2x: the cubic alone
                        {48, 30, true},   // just over 2x on both sides
                        {12, 7, true},    // 8x
                        {30, 61, true},   // one side only
                        {97, 61, false}};
  for (const Case& c : cases) {
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    SCOPED_TRACE(size);
    const RgbImage library =
        quorvel_hdr::RescaleRgb8(LibraryExports(), source, c.width, c.height, -0.5f, "");
    const FloatImage libraryRadiance = quorvel_hdr::RescaleRadianceFile(
        LibraryExports(), folder.File("in.radiance"), 97, 61, c.width, c.height, -0.5f, "");
    for (bool exact : {true, false}) {
      std::vector<std::string> bytes = {"resize", "in.png", "out.png", "--size", size, "--force"};
      std::vector<std::string> floats = {"resize",  "in.radiance", "out.radiance", "--size",
                                         size,      "--source-size", "97x61",      "--force"};
      if (exact) {
        bytes.push_back("--exact");
        floats.push_back("--exact");
      }
      ASSERT_EQ(RunTool(folder.path(), bytes).exitCode, 0);
      ASSERT_EQ(RunTool(folder.path(), floats).exitCode, 0);
      const RgbImage result = quorvel_hdr::LoadRgb8(folder.File("out.png"));
      const FloatImage resultRadiance =
          quorvel_hdr::ReadRadianceFile(folder.File("out.radiance"), c.width, c.height);
      const bool same = exact || !c.shrinks;
      EXPECT_EQ(result.pixels == library.pixels, same) << (exact ? "--exact" : "default");
      EXPECT_EQ(std::memcmp(resultRadiance.pixels.data(), libraryRadiance.pixels.data(),
                            libraryRadiance.pixels.size() * sizeof(float)) == 0,
                same)
          << (exact ? "--exact" : "default");
    }
  }
  // No scratch copy of the shrunk radiance is left behind.
  EXPECT_EQ(FilesBelow(folder.path()),
            (std::set<std::string>{"in.png", "in.radiance", "out.png", "out.radiance"}));
}

// A whole-factor reduction is the box shrink alone: the cubic is left a
// step of exactly 1, which copies.
TEST(ResizeTest, AWholeFactorReductionIsTheBoxMean) {
  TempDir folder;
  const RgbImage source = RandomPicture(64, 40, 8);
  quorvel_hdr::WriteRgb8(folder.File("in.png"), source);
  FloatImage radiance = quorvel_hdr::MakeFloatImage(64, 40);
  for (std::size_t i = 0; i < radiance.pixels.size(); ++i) {
    radiance.pixels[i] = static_cast<float>(i % 1000) * 0.37f;
  }
  quorvel_hdr::WriteRadianceFile(folder.File("in.radiance"), radiance);
  ASSERT_EQ(RunTool(folder.path(), {"resize", "in.png", "out.png", "--size", "8x5"}).exitCode, 0);
  ASSERT_EQ(RunTool(folder.path(), {"resize", "in.radiance", "out.radiance", "--source-size",
                                    "64x40", "--size", "16x10"})
                .exitCode,
            0);
  EXPECT_EQ(quorvel_hdr::LoadRgb8(folder.File("out.png")).pixels,
            quorvel_hdr::resampling::BoxShrinkRgb8(source.View(), 8, 8, 1).pixels);
  const FloatImage mean = quorvel_hdr::resampling::BoxShrinkFloats(radiance.View(), 4, 4, 1);
  const FloatImage result = quorvel_hdr::ReadRadianceFile(folder.File("out.radiance"), 16, 10);
  EXPECT_TRUE(SameFloats(mean.pixels.data(), result.pixels.data(), mean.pixels.size()));
}

// The property the shrink is for: a zone plate reduced 8x keeps its fine
// rings as aliasing with --exact and nearly none without.
TEST(ResizeTest, AZonePlateReducedEightTimesKeepsLittleAliasing) {
  TempDir folder;
  quorvel_hdr::WriteRgb8(folder.File("plate.png"), quorvel_hdr::resampling::ZonePlate(512));
  for (bool exact : {true, false}) {
    std::vector<std::string> args = {"resize", "plate.png", "small.png", "--width", "64",
                                     "--force"};
    if (exact) args.push_back("--exact");
    ASSERT_EQ(RunTool(folder.path(), args).exitCode, 0);
    const quorvel_hdr::resampling::ZonePlateFigures figures = quorvel_hdr::resampling::MeasureZonePlate(
        quorvel_hdr::LoadRgb8(folder.File("small.png")).View(), 512);
    if (exact) {
      EXPECT_GT(figures.aliasingEnergy, 80.0);
    } else {
      EXPECT_LT(figures.aliasingEnergy, 15.0);
      EXPECT_GT(figures.contrastKept, 0.9);
    }
  }
}

}  // namespace
}  // namespace quorvel_test
