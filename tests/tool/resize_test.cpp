// quorvel-hdr resize on both paths. Halving with the usual a = -0.5 puts
// every sample on a source sample, so the result is known exactly: result
// pixel (x, y) is source pixel (2x, 2y).
#include <gtest/gtest.h>

#include <random>

#include "pictures/picture_files.h"
#include "pictures/radiance_file.h"
#include "pictures/rgbe_writer.h"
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

}  // namespace
}  // namespace quorvel_test
