// Pictures through the host's codecs (libspng and TurboJPEG where the build
// has them, stb otherwise): what they write reads back, other writers'
// files read the same as through stb, and what is not 8-bit RGB is refused
// with the words the stb path has always used.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <stb_image.h>
#include <stb_image_write.h>

#include "pictures/picture_files.h"
#include "pictures/rgbe_writer.h"
#include "png_fixture.h"
#include "support/temp_dir.h"
#include "support/tool_error.h"
#include "tool_runner.h"

namespace quorvel_test {
namespace {

using quorvel_hdr::FloatImage;
using quorvel_hdr::RgbImage;

// stb's own decoding of a file, as three 8-bit channels.
std::vector<std::uint8_t> StbDecode(const std::string& path, int& width, int& height) {
  int channels = 0;
  unsigned char* data = stbi_load(path.c_str(), &width, &height, &channels, 3);
  if (data == nullptr) {
    ADD_FAILURE() << "stb cannot read " << path;
    return {};
  }
  std::vector<std::uint8_t> pixels(data, data + static_cast<std::size_t>(width) * height * 3);
  stbi_image_free(data);
  return pixels;
}

std::vector<std::uint8_t> Pixels(const RgbImage& image) {
  return std::vector<std::uint8_t>(image.pixels.begin(), image.pixels.end());
}

int LargestDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return 256;
  int largest = 0;
  for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
  return largest;
}

TEST(PictureFilesTest, PngRoundTripIsExactAndAgreesWithStb) {
  TempDir folder;
  // Odd sizes and a few hundred rows, so that rows and chunks end unevenly.
  const RgbImage source = RandomPicture(301, 211, 21);
  quorvel_hdr::WriteRgb8(folder.File("ours.png"), source);
  EXPECT_EQ(Pixels(quorvel_hdr::LoadRgb8(folder.File("ours.png"))), Pixels(source));
  int width = 0, height = 0;
  EXPECT_EQ(StbDecode(folder.File("ours.png"), width, height), Pixels(source));
  EXPECT_EQ(width, 301);
  EXPECT_EQ(height, 211);

  stbi_write_png(folder.File("stb.png").c_str(), source.width, source.height, 3,
                 source.pixels.data(), source.width * 3);
  const RgbImage fromStb = quorvel_hdr::LoadRgb8(folder.File("stb.png"));
  EXPECT_EQ(fromStb.width, 301);
  EXPECT_EQ(Pixels(fromStb), Pixels(source));
}

TEST(PictureFilesTest, JpegRoundTripStaysCloseAndAgreesWithStb) {
  TempDir folder;
  const RgbImage source = GradientPicture(67, 45);
  // Named .jpeg in capitals: the extension is matched without case.
  quorvel_hdr::WriteRgb8(folder.File("ours.JPEG"), source);
  const RgbImage back = quorvel_hdr::LoadRgb8(folder.File("ours.JPEG"));
  ASSERT_EQ(back.width, 67);
  ASSERT_EQ(back.height, 45);
  // Quality 92 with full-resolution chroma: a few codes at most, on the
  // edge.
  EXPECT_LE(LargestDifference(Pixels(back), Pixels(source)), 12);
  int width = 0, height = 0;
  EXPECT_LE(LargestDifference(StbDecode(folder.File("ours.JPEG"), width, height), Pixels(back)), 2);

  stbi_write_jpg(folder.File("stb.jpg").c_str(), source.width, source.height, 3,
                 source.pixels.data(), 90);
  EXPECT_LE(LargestDifference(Pixels(quorvel_hdr::LoadRgb8(folder.File("stb.jpg"))),
                              StbDecode(folder.File("stb.jpg"), width, height)),
            2);
}

TEST(PictureFilesTest, EachPngKindIsReadAsStbReadsItOrRefused) {
  struct Case {
    const char* what;
    PngFixture png;
    const char* refusal;  // nullptr: read, as RGB
  };
  const std::vector<std::uint8_t> rgb = {10, 20, 30, 40, 50, 60};
  const std::vector<Case> cases = {
      {"RGB", {2, 1, 8, 2, rgb, {}, {}}, nullptr},
      {"RGB with a transparent colour", {2, 1, 8, 2, rgb, {}, {0, 10, 0, 20, 0, 30}}, nullptr},
      {"palette", {2, 1, 8, 3, {0, 1}, {10, 20, 30, 40, 50, 60}, {}}, nullptr},
      {"palette with transparency", {2, 1, 8, 3, {1, 0}, {10, 20, 30, 40, 50, 60}, {255, 0}},
       "is not 8-bit RGB: it has 4 channels"},
      {"16-bit RGB", {1, 1, 16, 2, {1, 2, 3, 4, 5, 6}, {}, {}},
       "is not 8-bit RGB: it holds more than 8 bits per channel"},
      {"16-bit grey", {2, 1, 16, 0, {1, 2, 3, 4}, {}, {}},
       "is not 8-bit RGB: it holds more than 8 bits per channel"},
      {"grey", {2, 1, 8, 0, {7, 9}, {}, {}}, "is not 8-bit RGB: it has 1 channel"},
      {"grey, 1 bit", {8, 1, 1, 0, {0xA5}, {}, {}}, "is not 8-bit RGB: it has 1 channel"},
      {"grey and alpha", {1, 1, 8, 4, {7, 9}, {}, {}}, "is not 8-bit RGB: it has 2 channels"},
      {"RGBA", {1, 1, 8, 6, {1, 2, 3, 4}, {}, {}}, "is not 8-bit RGB: it has 4 channels"},
  };
  TempDir folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder.File("kind.png");
    WritePngFixture(path, c.png);
    if (c.refusal == nullptr) {
      const RgbImage picture = quorvel_hdr::LoadRgb8(path);
      EXPECT_EQ(picture.width, c.png.width);
      EXPECT_EQ(Pixels(picture), rgb);
      continue;
    }
    try {
      quorvel_hdr::LoadRgb8(path);
      ADD_FAILURE() << "read without complaint";
    } catch (const quorvel_hdr::ToolError& error) {
      EXPECT_EQ(std::string(error.what()), path + " " + c.refusal);
    }
  }
}

TEST(PictureFilesTest, PngCutShortIsRefused) {
  TempDir folder;
  quorvel_hdr::WriteRgb8(folder.File("good.png"), RandomPicture(40, 30, 5));
  const std::vector<std::uint8_t> bytes = ReadWholeFile(folder.File("good.png"));
  // A damaged byte inside the pixels is not caught: stb checks no
  // checksum, so neither path can promise to; a file cut short is.
  const struct {
    const char* what;
    std::size_t keep;  // bytes kept from the start
  } cases[] = {{"cut after the header", 40},
               {"cut in the middle of the pixels", bytes.size() / 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> damaged(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.keep));
    WriteWholeFile(folder.File("bad.png"), damaged.data(), damaged.size());
    try {
      quorvel_hdr::LoadRgb8(folder.File("bad.png"));
      ADD_FAILURE() << "read without complaint";
    } catch (const quorvel_hdr::ToolError& error) {
      EXPECT_EQ(std::string(error.what()).rfind("cannot read " + folder.File("bad.png") + ": ", 0),
                0u)
          << error.what();
    }
  }
}

// stb's writer is the reference for the .hdr files: a picture written by
// either decodes to the same floats, whatever the row width (runs are coded
// only from 8 pixels on) and however long the runs.
TEST(PictureFilesTest, HdrFilesDecodeAsStbsOwnDo) {
  TempDir folder;
  for (const int width : {1, 7, 8, 9, 200, 301}) {
    SCOPED_TRACE(width);
    FloatImage source = quorvel_hdr::MakeFloatImage(width, 5);
    std::uint32_t state = 12345u + static_cast<std::uint32_t>(width);
    for (std::size_t i = 0; i < source.pixels.size(); ++i) {
      state = state * 1664525u + 1013904223u;
      const std::size_t row = i / (static_cast<std::size_t>(width) * 3);
      // Row 0 random over many octaves, row 1 one colour (a single run),
      // row 2 zeros, rows 3 and 4 runs of 3 to 200 pixels.
      if (row == 0) {
        source.pixels[i] = std::ldexp(static_cast<float>(state >> 8) / 16777216.0f,
                                      static_cast<int>(state % 40) - 20);
      } else if (row == 1) {
        source.pixels[i] = 0.75f + static_cast<float>(i % 3);
      } else if (row == 2) {
        source.pixels[i] = 0.0f;
      } else {
        const std::size_t x = i / 3 % static_cast<std::size_t>(width);
        source.pixels[i] = static_cast<float>(x / (3 + row * 49 % 197) + 1);
      }
    }
    quorvel_hdr::WriteHdr(folder.File("ours.hdr"), source);
    stbi_write_hdr(folder.File("stb.hdr").c_str(), width, 5, 3, source.pixels.data());
    const FloatImage ours = quorvel_hdr::LoadHdr(folder.File("ours.hdr"));
    const FloatImage stb = quorvel_hdr::LoadHdr(folder.File("stb.hdr"));
    ASSERT_EQ(ours.width, width);
    ASSERT_EQ(ours.height, 5);
    EXPECT_EQ(std::vector<float>(ours.pixels.begin(), ours.pixels.end()),
              std::vector<float>(stb.pixels.begin(), stb.pixels.end()));
  }
}

TEST(PictureFilesTest, HdrWritesOddSamplesAsTheNearestWritableValue) {
  TempDir folder;
  FloatImage source = quorvel_hdr::MakeFloatImage(4, 2);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  const float values[] = {-1.0f,  2.0f, 2.0f, nan,  1.0f, 1.0f,  0.0f, -0.0f,
                           0.0f,   infinity, 0.0f, 0.0f, 1e-40f, 0.0f, 0.0f, 8.0f,
                           nan,    -3.0f, nan,  nan,  nan,  1e-33f, 0.0f, 0.0f};
  std::copy(std::begin(values), std::end(values), source.pixels.begin());
  quorvel_hdr::WriteHdr(folder.File("odd.hdr"), source);
  const FloatImage back = quorvel_hdr::LoadHdr(folder.File("odd.hdr"));
  const std::vector<float> expected = {0.0f, 2.0f, 2.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f,
                                       0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 8.0f,
                                       0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    if (i == 9) {
      // Infinity is written as the largest value the format holds.
      EXPECT_EQ(back.pixels[i], std::ldexp(255.0f, 127 - 8));
    } else {
      EXPECT_EQ(back.pixels[i], expected[i]);
    }
  }
}

}  // namespace
}  // namespace quorvel_test
