// What a picture carries beside its pixels: EXIF orientation honoured on
// the way in (JPEG APP1 and PNG eXIf), the sRGB chunk and an EXIF segment
// on the way out, and what merge --outputs and --jpeg-quality choose.
#include <gtest/gtest.h>
#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "pictures/exif_exposure.h"
#include "pictures/exr_file.h"
#include "pictures/picture_damage.h"
#include "pictures/picture_files.h"
#include "pictures/picture_tags.h"
#include "exif_jpeg_fixture.h"
#include "support/temp_dir.h"
#include "tool_runner.h"

namespace quorvel_test {
namespace {

using quorvel_hdr::RgbImage;

// Six labels, 8x8 pixels each (one JPEG block, so that compression keeps
// each colour), upright as the photographer framed them: 1 2 3 over 4 5 6.
constexpr int kBlock = 8;
const std::uint8_t kColours[6][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                      {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};

// rows of labels ("123/456") as a picture.
RgbImage Labelled(const std::vector<std::string>& rows) {
  const int columns = static_cast<int>(rows[0].size());
  RgbImage image = quorvel_hdr::MakeRgbImage(columns * kBlock, static_cast<int>(rows.size()) * kBlock);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const int label = rows[y / kBlock][x / kBlock] - '1';
      std::memcpy(&image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 3],
                  kColours[label], 3);
    }
  }
  return image;
}

// Little-endian TIFF with Orientation alone (the writer's own is big-endian).
std::vector<std::uint8_t> OrientationTiff(int orientation) {
  return {'I', 'I', 42, 0, 8, 0, 0, 0,                         // header, IFD0 at 8
          1,   0,                                              // one entry
          0x12, 0x01, 3, 0, 1, 0, 0, 0,                        // Orientation, SHORT, 1
          static_cast<std::uint8_t>(orientation), 0, 0, 0,     // its value
          0,   0,   0,  0};                                    // no next IFD
}

// The JPEG with its EXIF segment (the writer's, Orientation 1) replaced by
// one holding tiff.
std::vector<std::uint8_t> WithExifSegment(std::vector<std::uint8_t> jpeg,
                                          const std::vector<std::uint8_t>& tiff) {
  const quorvel_hdr::ExifBlock block = quorvel_hdr::FindExifBlock(jpeg);
  EXPECT_GT(block.size, 0u);
  const std::size_t start = block.offset - sizeof quorvel_hdr::kExifPrefix - 4;
  std::vector<std::uint8_t> segment = {0xFF, 0xE1};
  const std::size_t length = 2 + sizeof quorvel_hdr::kExifPrefix + tiff.size();
  segment.push_back(static_cast<std::uint8_t>(length >> 8));
  segment.push_back(static_cast<std::uint8_t>(length));
  segment.insert(segment.end(), std::begin(quorvel_hdr::kExifPrefix),
                 std::end(quorvel_hdr::kExifPrefix));
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  jpeg.erase(jpeg.begin() + static_cast<std::ptrdiff_t>(start),
             jpeg.begin() + static_cast<std::ptrdiff_t>(block.offset + block.size));
  jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(start), segment.begin(), segment.end());
  return jpeg;
}

// Each block's centre has its label's colour, within tolerance.
void ExpectLabels(const RgbImage& image, const std::vector<std::string>& rows, int tolerance) {
  ASSERT_EQ(image.width, static_cast<int>(rows[0].size()) * kBlock);
  ASSERT_EQ(image.height, static_cast<int>(rows.size()) * kBlock);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const std::size_t at =
          ((r * kBlock + kBlock / 2) * static_cast<std::size_t>(image.width) + c * kBlock + kBlock / 2) * 3;
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(image.pixels[at + k], kColours[rows[r][c] - '1'][k], tolerance)
            << "block " << r << "," << c;
      }
    }
  }
}

// A camera stores the sensor's rows and says in Orientation how to turn
// them; every reader turns each of the eight back to 123/456 exactly (PNG)
// or as the compression allows (JPEG).
TEST(PictureTagsTest, EveryOrientationIsTurnedUprightInPngAndJpeg) {
  const std::vector<std::string> upright = {"123", "456"};
  const struct {
    int orientation;
    std::vector<std::string> stored;
  } cases[] = {
      {1, {"123", "456"}},       {2, {"321", "654"}},       {3, {"654", "321"}},
      {4, {"456", "123"}},       {5, {"14", "25", "36"}},   {6, {"36", "25", "14"}},
      {7, {"63", "52", "41"}},   {8, {"41", "52", "63"}},
  };
  TempDir folder;
  for (const auto& c : cases) {
    SCOPED_TRACE("orientation " + std::to_string(c.orientation));
    const std::vector<std::uint8_t> tiff = OrientationTiff(c.orientation);
    quorvel_hdr::WriteRgb8(folder.File("plain.png"), Labelled(c.stored));
    const std::vector<std::uint8_t> png = WithExifChunk(ReadWholeFile(folder.File("plain.png")), tiff);
    EXPECT_EQ(quorvel_hdr::ReadExifTags(png).orientation, c.orientation);
    WriteWholeFile(folder.File("turned.png"), png.data(), png.size());
    ExpectLabels(quorvel_hdr::LoadRgb8(folder.File("turned.png")), upright, 0);

    quorvel_hdr::WriteRgb8(folder.File("plain.jpg"), Labelled(c.stored));
    const std::vector<std::uint8_t> jpeg =
        WithExifSegment(ReadWholeFile(folder.File("plain.jpg")), tiff);
    EXPECT_EQ(quorvel_hdr::ReadExifTags(jpeg).orientation, c.orientation);
    WriteWholeFile(folder.File("turned.jpg"), jpeg.data(), jpeg.size());
    ExpectLabels(quorvel_hdr::LoadRgb8(folder.File("turned.jpg")), upright, 12);
  }
  // A value outside 1..8, or EXIF cut short, leaves the picture as stored.
  std::vector<std::uint8_t> cut = OrientationTiff(6);
  cut.resize(20);
  for (const std::vector<std::uint8_t>& tiff : {OrientationTiff(9), cut}) {
    quorvel_hdr::WriteRgb8(folder.File("plain.png"), Labelled(upright));
    const std::vector<std::uint8_t> png = WithExifChunk(ReadWholeFile(folder.File("plain.png")), tiff);
    EXPECT_EQ(quorvel_hdr::ReadExifTags(png).orientation, 1);
  }
}

// A PNG's eXIf chunk gives merge its exposure time as a JPEG's APP1 does.
TEST(PictureTagsTest, ExposureTimesAreReadFromAPngsExifChunk) {
  TempDir folder;
  const unsigned denominators[] = {250, 30};
  for (int i = 0; i < 2; ++i) {
    const std::string name = i == 0 ? "a" : "b";
    WriteJpegWithExposureTime(folder.File(name + ".jpg"), RandomPicture(16, 16, 5 + i), 1,
                              denominators[i]);
    const std::vector<std::uint8_t> jpeg = ReadWholeFile(folder.File(name + ".jpg"));
    const quorvel_hdr::ExifBlock block = quorvel_hdr::FindExifBlock(jpeg);
    ASSERT_GT(block.size, 0u);
    quorvel_hdr::WriteRgb8(folder.File("plain.png"), UniformPicture(16, 16, i == 0 ? 40 : 160));
    const std::vector<std::uint8_t> png = WithExifChunk(
        ReadWholeFile(folder.File("plain.png")),
        std::vector<std::uint8_t>(jpeg.begin() + static_cast<std::ptrdiff_t>(block.offset),
                                  jpeg.begin() + static_cast<std::ptrdiff_t>(block.offset + block.size)));
    WriteWholeFile(folder.File(name + ".png"), png.data(), png.size());
  }
  const ToolRun run = RunTool(folder.path(), {"merge", "a.png", "b.png"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find(" 1/250 s\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" 1/30 s\n"), std::string::npos) << run.out;
}

// A TIFF block of IFD0 and, when exif is not empty, an Exif IFD, in either
// byte order; each entry's value is a fraction behind an offset (RATIONAL
// or SRATIONAL) or, for another type, the 4 bytes of value itself.
struct TiffEntry {
  std::uint16_t tag, type;
  std::uint32_t numerator, denominator;
};
std::vector<std::uint8_t> ExposureTiff(bool little, const std::vector<TiffEntry>& ifd0,
                                       const std::vector<TiffEntry>& exif) {
  std::vector<std::uint8_t> tiff;
  const auto put = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      const int shift = 8 * (little ? i : bytes - 1 - i);
      tiff.push_back(static_cast<std::uint8_t>(value >> shift));
    }
  };
  const std::size_t ifd0Entries = ifd0.size() + (exif.empty() ? 0 : 1);
  const std::uint32_t exifAt = static_cast<std::uint32_t>(8 + 2 + 12 * ifd0Entries + 4);
  std::uint32_t dataAt = exifAt + (exif.empty() ? 0 : static_cast<std::uint32_t>(2 + 12 * exif.size() + 4));
  std::vector<std::uint32_t> fractions;
  const auto putIfd = [&](const std::vector<TiffEntry>& entries, bool pointer) {
    put(static_cast<std::uint32_t>(entries.size() + (pointer ? 1 : 0)), 2);
    for (const TiffEntry& e : entries) {
      put(e.tag, 2);
      put(e.type, 2);
      put(1, 4);
      if (e.type == 5 || e.type == 10) {
        put(dataAt, 4);
        dataAt += 8;
        fractions.push_back(e.numerator);
        fractions.push_back(e.denominator);
      } else {
        put(e.numerator, 4);
      }
    }
    if (pointer) {
      put(0x8769, 2);
      put(4, 2);
      put(1, 4);
      put(exifAt, 4);
    }
    put(0, 4);
  };
  tiff = little ? std::vector<std::uint8_t>{'I', 'I'} : std::vector<std::uint8_t>{'M', 'M'};
  put(42, 2);
  put(8, 4);
  putIfd(ifd0, !exif.empty());
  if (!exif.empty()) putIfd(exif, false);
  for (std::uint32_t value : fractions) put(value, 4);
  return tiff;
}

// The exposure time, in every build the tool's own reader's: ExposureTime
// as the camera's fraction, in either byte order, in the Exif IFD or IFD0;
// ShutterSpeedValue (APEX, 2^-Tv s) when that is all there is; nothing
// from values out of range or beyond the block.
TEST(PictureTagsTest, ExposureTimesAreReadFromExposureTimeOrShutterSpeedValue) {
  constexpr std::uint16_t kTime = 0x829A, kShutter = 0x9201;
  constexpr std::uint16_t kRational = 5, kSigned = 10, kShort = 3;
  const std::uint32_t minusOne = static_cast<std::uint32_t>(-1);
  const struct {
    const char* what;
    bool little;
    std::vector<TiffEntry> ifd0, exif;
    const char* text;  // nullptr: no time
    double seconds;
  } cases[] = {
      {"Exif IFD, Intel", true, {}, {{kTime, kRational, 1, 250}}, "1/250", 1.0 / 250},
      {"Exif IFD, Motorola", false, {}, {{kTime, kRational, 10, 300}}, "1/30", 1.0 / 30},
      {"IFD0 only", false, {{kTime, kRational, 2, 1}}, {}, "2", 2.0},
      {"ExposureTime first", true, {}, {{kShutter, kSigned, 3, 1}, {kTime, kRational, 1, 60}},
       "1/60", 1.0 / 60},
      {"ShutterSpeedValue alone", true, {}, {{kShutter, kSigned, 6965784, 1000000}}, "1/125",
       std::pow(2.0, -6.965784)},
      {"ShutterSpeedValue, long", false, {}, {{kShutter, kSigned, minusOne, 1}}, "2", 2.0},
      {"zero ExposureTime, shutter", true, {}, {{kTime, kRational, 0, 1}, {kShutter, kSigned, 8, 1}},
       "1/256", 1.0 / 256},
      {"zero ExposureTime alone", true, {}, {{kTime, kRational, 0, 1}}, nullptr, 0},
      {"ExposureTime as SHORT", true, {}, {{kTime, kShort, 250, 0}}, nullptr, 0},
      {"shutter over zero", true, {}, {{kShutter, kSigned, 5, 0}}, nullptr, 0},
      {"shutter of 40 stops", true, {}, {{kShutter, kSigned, 40, 1}}, nullptr, 0},
      {"no time", true, {{0x0112, kShort, 1, 0}}, {}, nullptr, 0},
  };
  TempDir folder;
  quorvel_hdr::WriteRgb8(folder.File("plain.png"), UniformPicture(8, 8, 90));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> tiff = ExposureTiff(c.little, c.ifd0, c.exif);
    const std::vector<std::uint8_t> png = WithExifChunk(ReadWholeFile(folder.File("plain.png")), tiff);
    const std::optional<quorvel_hdr::ExposureTime> time = quorvel_hdr::ReadExifTags(png).exposureTime;
    ASSERT_EQ(time.has_value(), c.text != nullptr);
    if (!time) continue;
    EXPECT_EQ(time->text, c.text);
    EXPECT_DOUBLE_EQ(time->seconds, c.seconds);
    // Cut anywhere inside the block, the reader stays within it and keeps
    // at most what lies before the cut.
    for (std::size_t size = 0; size < tiff.size(); ++size) {
      const std::vector<std::uint8_t> cut(tiff.begin(), tiff.begin() + static_cast<std::ptrdiff_t>(size));
      const std::optional<quorvel_hdr::ExposureTime> part =
          quorvel_hdr::ReadExifTags(WithExifChunk(ReadWholeFile(folder.File("plain.png")), cut))
              .exposureTime;
      if (part) {
        EXPECT_GT(part->seconds, 0.0);
      }
    }
  }
}

// libexif, an EXIF library of another hand, reads the same fractions from
// the camera-style JPEGs as the tool's reader does.
TEST(PictureTagsTest, ExposureTimesAgreeWithLibexif) {
  TempDir folder;
  const std::uint32_t fractions[][2] = {{1, 4000}, {1, 30}, {10, 300}, {4, 1}, {30, 1}, {1, 1}};
  for (const auto& fraction : fractions) {
    SCOPED_TRACE(std::to_string(fraction[0]) + "/" + std::to_string(fraction[1]));
    const std::string file = folder.File("t.jpg");
    WriteJpegWithExposureTime(file, RandomPicture(16, 16, 3), fraction[0], fraction[1],
                              "2026:07:14 18:02:33");
    ExifData* data = exif_data_new_from_file(file.c_str());
    ASSERT_NE(data, nullptr);
    ExifEntry* entry = exif_data_get_entry(data, EXIF_TAG_EXPOSURE_TIME);
    ASSERT_NE(entry, nullptr);
    const ExifRational theirs = exif_get_rational(entry->data, exif_data_get_byte_order(data));
    exif_data_unref(data);
    const std::optional<quorvel_hdr::ExposureTime> ours = quorvel_hdr::ReadExifExposureTime(file);
    ASSERT_TRUE(ours.has_value());
    const quorvel_hdr::ExposureTime expected =
        quorvel_hdr::ExposureTimeFromFraction(theirs.numerator, theirs.denominator);
    EXPECT_EQ(ours->text, expected.text);
    EXPECT_EQ(ours->seconds, expected.seconds);
    EXPECT_EQ(quorvel_hdr::ReadExifCaptureTime(file), std::optional<std::int64_t>(837367353));
  }
  EXPECT_FALSE(quorvel_hdr::ReadExifExposureTime(folder.File("none.jpg")).has_value());
}

// The host's PNGs say they are sRGB, in the chunk right after IHDR, and its
// JPEGs carry an EXIF segment: Orientation 1 and the capture time given.
TEST(PictureTagsTest, WrittenPicturesCarryTheSrgbChunkOrTheirExif) {
  TempDir folder;
  const RgbImage picture = Labelled({"123", "456"});
  quorvel_hdr::WriteRgb8(folder.File("a.png"), picture);
  const std::vector<std::uint8_t> png = ReadWholeFile(folder.File("a.png"));
  const std::uint8_t srgb[] = {0, 0, 0, 1, 's', 'R', 'G', 'B', 0, 0xAE, 0xCE, 0x1C, 0xE9};
  ASSERT_GE(png.size(), 33u + sizeof srgb);
  EXPECT_EQ(std::vector<std::uint8_t>(png.begin() + 33, png.begin() + 33 + sizeof srgb),
            std::vector<std::uint8_t>(std::begin(srgb), std::end(srgb)));
  EXPECT_EQ(quorvel_hdr::LoadRgb8(folder.File("a.png")).pixels, picture.pixels);

  quorvel_hdr::PictureWriting writing;
  writing.captureTime = "2026:07:14 18:02:33";
  quorvel_hdr::WriteRgb8(folder.File("a.jpg"), picture, writing);
  const quorvel_hdr::ExifTags tags = quorvel_hdr::ReadExifTags(ReadWholeFile(folder.File("a.jpg")));
  EXPECT_EQ(tags.orientation, 1);
  EXPECT_EQ(tags.captureTime, writing.captureTime);
  ExpectLabels(quorvel_hdr::LoadRgb8(folder.File("a.jpg")), {"123", "456"}, 12);
  EXPECT_EQ(quorvel_hdr::CaptureTimeOf(folder.File("a.jpg")), writing.captureTime);
  EXPECT_EQ(quorvel_hdr::CaptureTimeOf(folder.File("a.png")), "");
}

// --outputs writes exactly the files named (nothing else is left, the
// merge's own radiance file included), refuses names it does not know with
// the list.
TEST(PictureTagsTest, MergeWritesExactlyTheOutputsChosen) {
  TempDir folder;
  quorvel_hdr::WriteRgb8(folder.File("a.png"), RandomPicture(12, 8, 1));
  quorvel_hdr::WriteRgb8(folder.File("b.png"), RandomPicture(12, 8, 2));
  const struct {
    const char* outputs;  // nullptr: the default
    std::set<std::string> written;
  } cases[] = {
      {nullptr, {"m.exr", "m-preview.png"}},
      {"radiance", {"m.radiance"}},
      {"hdr,jpeg-preview", {"m.hdr", "m-preview.jpg"}},
      {"preview,hdr,preview", {"m-preview.png", "m.hdr"}},
      {"all", {"m.radiance", "m.hdr", "m.exr", "m-preview.png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outputs != nullptr ? c.outputs : "default");
    TempDir out;
    std::vector<std::string> args = {"merge", "-q", "-t", "1,1/4", "-o", out.File("m"),
                                     folder.File("a.png"), folder.File("b.png")};
    if (c.outputs != nullptr) {
      args.push_back("--outputs");
      args.push_back(c.outputs);
    }
    const ToolRun run = RunTool(folder.path(), args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(FilesBelow(out.path()), c.written);
  }
  for (const char* wrong : {"tiff", "", "hdr,,preview", "HDR"}) {
    SCOPED_TRACE(wrong);
    const ToolRun run =
        RunTool(folder.path(), {"merge", "-t", "1,1/4", "--outputs", wrong, "-o", "w", "a.png", "b.png"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("the outputs are radiance, hdr, exr, preview, jpeg-preview, all"),
              std::string::npos)
        << run.err;
  }
}

// --jpeg-quality takes 1 to 100 on every command that writes a JPEG, and a
// lower quality gives a smaller file; a JPEG preview carries the capture
// time of the middle exposure.
TEST(PictureTagsTest, JpegQualityIsBoundedAndTheJpegPreviewKeepsTheCaptureTime) {
  TempDir folder;
  const char* times[] = {"2026:07:14 18:02:31", "2026:07:14 18:02:32", "2026:07:14 18:02:33"};
  const char* names[] = {"long.jpg", "middle.jpg", "short.jpg"};
  for (int i = 0; i < 3; ++i) {
    quorvel_hdr::PictureWriting writing;
    writing.captureTime = times[i];
    quorvel_hdr::WriteRgb8(folder.File(names[i]), RandomPicture(64, 48, 10 + i), writing);
  }
  for (const char* wrong : {"0", "101", "high", "50.5", ""}) {
    for (const char* command : {"merge", "fuse", "resize", "tonemap"}) {
      SCOPED_TRACE(std::string(command) + " " + wrong);
      const ToolRun run =
          RunTool(folder.path(), {command, "--jpeg-quality", wrong, "long.jpg", "x.jpg"});
      EXPECT_EQ(run.exitCode, 2);
      EXPECT_NE(run.err.find("--jpeg-quality takes a whole number from 1 to 100"),
                std::string::npos)
          << run.err;
    }
  }
  std::size_t sizes[2] = {};
  const char* qualities[2] = {"20", "95"};
  for (int i = 0; i < 2; ++i) {
    const std::string out = std::string("fused-") + qualities[i] + ".jpg";
    const ToolRun run = RunTool(folder.path(), {"fuse", "-q", "--jpeg-quality", qualities[i], "-o",
                                                out, "long.jpg", "middle.jpg", "short.jpg"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    sizes[i] = ReadWholeFile(folder.File(out)).size();
    EXPECT_EQ(quorvel_hdr::CaptureTimeOf(folder.File(out)), times[1]);
  }
  EXPECT_LT(sizes[0], sizes[1]);
  const ToolRun resized = RunTool(folder.path(), {"resize", "-q", "--jpeg-quality", "50",
                                                  "short.jpg", "small.jpg", "--width", "16"});
  ASSERT_EQ(resized.exitCode, 0) << resized.err;
  EXPECT_EQ(quorvel_hdr::CaptureTimeOf(folder.File("small.jpg")), times[2]);

  const ToolRun run = RunTool(folder.path(), {"merge", "-q", "-t", "1,1/4,1/16", "--outputs",
                                              "jpeg-preview", "--jpeg-quality", "70", "-o", "m",
                                              "long.jpg", "middle.jpg", "short.jpg"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const quorvel_hdr::ExifTags tags = quorvel_hdr::ReadExifTags(ReadWholeFile(folder.File("m-preview.jpg")));
  EXPECT_EQ(tags.orientation, 1);
  EXPECT_EQ(tags.captureTime, times[1]);
}

}  // namespace
}  // namespace quorvel_test
