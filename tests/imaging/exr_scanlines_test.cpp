// The tool's own OpenEXR writer (what builds without OpenEXR write .exr
// files with, uncompressed or ZIP), held to OpenEXR itself: its halves are Imath's, bit for
// bit, and OpenEXR reads its files to the same samples as the files
// OpenEXR writes.
#include <gtest/gtest.h>
#include <half.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "pictures/exr_file.h"
#include "pictures/exr_scanlines.h"
#include "support/temp_dir.h"

namespace quorvel_test {
namespace {

using quorvel_hdr::ExrCompression;
using quorvel_hdr::ExrPixelType;

float FromBits(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Every sign, exponent and upper mantissa (the top 16 bits) with low bits
// at and around each rounding boundary: normals, denormals, the flush to
// zero, the overflow to infinity, NaNs of every payload.
TEST(ExrScanlinesTest, HalvesAreImathsBitForBit) {
  const std::uint32_t lows[] = {0x0000, 0x0001, 0x0FFF, 0x1000, 0x1001, 0x1FFF, 0x2000,
                                0x7FFF, 0x8000, 0xEFFF, 0xF000, 0xFFFF};
  std::int64_t mismatches = 0;
  for (std::uint32_t high = 0; high <= 0xFFFF; ++high) {
    for (std::uint32_t low : lows) {
      const float value = FromBits(high << 16 | low);
      const Imath::half theirs(value);
      if (quorvel_hdr::HalfBits(value) != theirs.bits() && ++mismatches <= 5) {
        ADD_FAILURE() << std::hex << "float bits " << (high << 16 | low) << ": ours "
                      << quorvel_hdr::HalfBits(value) << ", Imath " << theirs.bits();
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Half and float files, uncompressed and ZIP, of sizes that end inside a
// 16-line chunk, with the odd values and with smooth rows (which deflate
// shrinks) beside noisy ones (which it may not): OpenEXR reads ours to
// exactly what it reads from its own files, NaN bits included, and both
// count the same clamped samples.
TEST(ExrScanlinesTest, OpenExrReadsOurFilesAsItsOwn) {
  TempDir folder;
  const float inf = std::numeric_limits<float>::infinity();
  std::mt19937 random(7);
  for (const auto& size : {std::pair<int, int>{1, 1}, {37, 23}, {3, 130}, {64, 16}}) {
    const int width = size.first, height = size.second;
    std::vector<float> rgb(static_cast<std::size_t>(width) * height * 3);
    std::uniform_real_distribution<float> stops(-30.0f, 20.0f);
    for (std::size_t i = 0; i < rgb.size(); ++i) {
      const bool smooth = (i / (3 * static_cast<std::size_t>(width))) % 2 == 0;
      rgb[i] = smooth ? 0.25f + 0.001f * static_cast<float>(i % 7)
                      : std::exp2(stops(random)) * (random() % 5 == 0 ? -1.0f : 1.0f);
    }
    const float odd[] = {0.0f, -0.0f, inf, -inf, std::nanf(""), 1e5f, -7e4f, 65504.0f,
                         65520.0f, 6e-8f, 3e-8f, FromBits(0x7F800001u), 1e-45f};
    for (std::size_t i = 0; i < sizeof odd / sizeof odd[0] && i < rgb.size(); ++i) rgb[i] = odd[i];
    for (ExrPixelType type : {ExrPixelType::kHalf, ExrPixelType::kFloat}) {
      for (ExrCompression compression : {ExrCompression::kNone, ExrCompression::kZip}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) +
                     (type == ExrPixelType::kHalf ? " half" : " float") +
                     (compression == ExrCompression::kZip ? " zip" : " none"));
        const quorvel_hdr::ExrWriteReport ours = quorvel_hdr::WriteScanlineExr(
            folder.File("ours.exr"), rgb.data(), width, height, type, compression, 3);
        const quorvel_hdr::FloatImage read = quorvel_hdr::ReadExr(folder.File("ours.exr"), 1);
        ASSERT_EQ(read.width, width);
        ASSERT_EQ(read.height, height);
        quorvel_hdr::ExrWriteOptions options;
        options.pixelType = type;
        options.compression = compression;
        const quorvel_hdr::ExrWriteReport theirs =
            quorvel_hdr::WriteExr(folder.File("theirs.exr"), rgb.data(), width, height, options);
        const quorvel_hdr::FloatImage expected = quorvel_hdr::ReadExr(folder.File("theirs.exr"), 1);
        ASSERT_EQ(expected.pixels.size(), read.pixels.size());
        EXPECT_EQ(std::memcmp(read.pixels.data(), expected.pixels.data(),
                              read.pixels.size() * sizeof(float)),
                  0);
        EXPECT_EQ(ours.clampedSamples, theirs.clampedSamples);
        if (type == ExrPixelType::kFloat) {
          EXPECT_EQ(std::memcmp(read.pixels.data(), rgb.data(), rgb.size() * sizeof(float)), 0);
        }
        // The same file on one thread as on three.
        quorvel_hdr::WriteScanlineExr(folder.File("one.exr"), rgb.data(), width, height, type,
                                      compression, 1);
        EXPECT_EQ(ReadWholeFile(folder.File("one.exr")), ReadWholeFile(folder.File("ours.exr")));
        if (compression == ExrCompression::kZip && height >= 16) {
          EXPECT_LT(ReadWholeFile(folder.File("ours.exr")).size(),
                    static_cast<std::size_t>(width) * height * 3 * (type == ExrPixelType::kHalf ? 2 : 4));
        }
      }
    }
  }
  EXPECT_THROW(quorvel_hdr::WriteScanlineExr(folder.File("none.exr"), nullptr, 1, 1,
                                             ExrPixelType::kHalf, ExrCompression::kZip, 1),
               std::invalid_argument);
  EXPECT_THROW(quorvel_hdr::WriteScanlineExr(folder.File("missing/x.exr"), &inf, 1, 1,
                                             ExrPixelType::kFloat, ExrCompression::kZip, 1),
               std::runtime_error);
}

}  // namespace
}  // namespace quorvel_test
