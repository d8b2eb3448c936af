// OpenEXR files: half and float round trips, the odd values, and files
// that are not what they claim.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "pictures/exr_file.h"
#include "support/temp_dir.h"

namespace quorvel_test {
namespace {

using quorvel_hdr::ExrCompression;
using quorvel_hdr::ExrPixelType;
using quorvel_hdr::ExrWriteOptions;

std::vector<float> Samples(int width, int height) {
  std::vector<float> rgb;
  for (int i = 0; i < width * height * 3; ++i) {
    rgb.push_back(static_cast<float>(std::exp2((i % 97) / 4.0 - 12.0)) * (1.0f + 0.001f * (i % 13)));
  }
  return rgb;
}

TEST(ExrFileTest, FloatFilesRoundTripExactlyHalfFilesToTheNearestHalf) {
  TempDir folder;
  const int width = 37, height = 23;
  std::vector<float> rgb = Samples(width, height);
  const float inf = std::numeric_limits<float>::infinity();
  rgb[0] = 0.0f;
  rgb[1] = -2.5f;
  rgb[2] = inf;
  rgb[3] = std::nanf("");
  rgb[4] = 1e5f;   // beyond half
  rgb[5] = -7e4f;  // beyond half
  // The largest half itself is held exactly and is not counted as clamped.
  rgb[6] = 65504.0f;
  rgb[7] = -65504.0f;
  for (ExrCompression compression : {ExrCompression::kNone, ExrCompression::kRle,
                                     ExrCompression::kZip, ExrCompression::kPiz}) {
    for (ExrPixelType type : {ExrPixelType::kHalf, ExrPixelType::kFloat}) {
      SCOPED_TRACE(static_cast<int>(compression) * 2 + static_cast<int>(type));
      const std::string path = folder.File("round.exr");
      ExrWriteOptions options;
      options.pixelType = type;
      options.compression = compression;
      options.threads = 3;
      const quorvel_hdr::ExrWriteReport report =
          quorvel_hdr::WriteExr(path, rgb.data(), width, height, options);
      const quorvel_hdr::FloatImage read = quorvel_hdr::ReadExr(path, 2);
      ASSERT_EQ(read.width, width);
      ASSERT_EQ(read.height, height);
      ASSERT_EQ(read.pixels.size(), rgb.size());
      EXPECT_TRUE(std::isnan(read.pixels[3]));
      EXPECT_EQ(read.pixels[2], inf);
      if (type == ExrPixelType::kFloat) {
        EXPECT_EQ(report.clampedSamples, 0);
        for (std::size_t i = 0; i < rgb.size(); ++i) {
          if (i != 3) {
            ASSERT_EQ(read.pixels[i], rgb[i]) << i;
          }
        }
      } else {
        EXPECT_EQ(report.clampedSamples, 2);
        EXPECT_EQ(read.pixels[4], 65504.0f);
        EXPECT_EQ(read.pixels[5], -65504.0f);
        EXPECT_EQ(read.pixels[1], -2.5f);
        for (std::size_t i = 6; i < rgb.size(); ++i) {
          // Half keeps 11 significant bits; values this small are normal.
          ASSERT_NEAR(read.pixels[i] / rgb[i], 1.0f, 1.0f / 2048) << i;
        }
      }
    }
  }
}

TEST(ExrFileTest, DamagedAndForeignFilesAreRefusedNamingTheFile) {
  TempDir folder;
  const std::vector<float> rgb = Samples(64, 48);
  const std::string good = folder.File("good.exr");
  quorvel_hdr::WriteExr(good, rgb.data(), 64, 48, ExrWriteOptions{});
  const std::vector<std::uint8_t> bytes = ReadWholeFile(good);
  const std::string truncated = folder.File("truncated.exr");
  WriteWholeFile(truncated, bytes.data(), bytes.size() / 2);
  const std::string text = folder.File("text.exr");
  WriteWholeFile(text, "not a picture", 13);
  for (const std::string& path : {truncated, text, folder.File("missing.exr")}) {
    try {
      quorvel_hdr::ReadExr(path, 1);
      ADD_FAILURE() << path << " was read";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
  }
  EXPECT_THROW(quorvel_hdr::WriteExr(folder.File("no/folder/x.exr"), rgb.data(), 64, 48,
                                     ExrWriteOptions{}),
               std::runtime_error);
  EXPECT_THROW(quorvel_hdr::WriteExr(folder.File("x.exr"), rgb.data(), 0, 48, ExrWriteOptions{}),
               std::invalid_argument);
  EXPECT_THROW(quorvel_hdr::WriteExr(folder.File("x.exr"), nullptr, 4, 4, ExrWriteOptions{}),
               std::invalid_argument);
}

}  // namespace
}  // namespace quorvel_test
