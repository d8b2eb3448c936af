// PNG and JPEG files cut short or damaged: refused by default, naming the
// file; read as far as they go with --lenient, with a warning. The same
// fixtures run against libspng and TurboJPEG here and against stb in CI's
// build without them, and must be judged alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "pictures/picture_codecs.h"
#include "pictures/picture_files.h"
#include "support/temp_dir.h"
#include "support/tool_error.h"
#include "tool_runner.h"

namespace quorvel_test {
namespace {

using quorvel_hdr::DamagedPictures;
using quorvel_hdr::RgbImage;
using Bytes = std::vector<std::uint8_t>;

// Where text first occurs in bytes (the fixtures hold each part sought).
std::size_t Find(const Bytes& bytes, const std::string& text) {
  const Bytes sought(text.begin(), text.end());
  const auto found = std::search(bytes.begin(), bytes.end(), sought.begin(), sought.end());
  if (found == bytes.end()) throw std::logic_error("the fixture holds no " + text);
  return static_cast<std::size_t>(found - bytes.begin());
}

Bytes Cut(const Bytes& bytes, std::size_t keep) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep));
}

Bytes Inserted(const Bytes& bytes, std::size_t at, const std::string& text) {
  Bytes out = Cut(bytes, at);
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
  return out;
}

Bytes Flipped(const Bytes& bytes, std::size_t at, std::size_t count) {
  if (at + count > bytes.size()) throw std::logic_error("a flip beyond the fixture's end");
  Bytes out = bytes;
  for (std::size_t i = at; i < at + count; ++i) out[i] ^= 0x5A;
  return out;
}

int LargestDifference(const RgbImage& a, const RgbImage& b, int rows) {
  int largest = 0;
  const std::size_t samples = static_cast<std::size_t>(a.width) * rows * 3;
  for (std::size_t i = 0; i < samples; ++i) {
    largest = std::max(largest, std::abs(a.pixels[i] - b.pixels[i]));
  }
  return largest;
}

struct Fixtures {
  TempDir folder;
  // Smooth, so that its deflate stream is Huffman coded throughout: inflate
  // can stop anywhere in such data, while a stretch stored uncompressed (as
  // noise would be) is read whole or not at all.
  RgbImage png = GradientPicture(40, 30);
  RgbImage jpeg = GradientPicture(48, 40);
  Bytes pngBytes, jpegBytes;
  // The same picture with every row Paeth-filtered, as other writers
  // choose it: the salvage must unfilter filter type 4 too.
  Bytes paethBytes;
  RgbImage jpegDecoded;  // the sound JPEG as this build decodes it
  Fixtures() {
    quorvel_hdr::WriteRgb8(folder.File("sound.png"), png);
    quorvel_hdr::WriteRgb8(folder.File("sound.jpg"), jpeg);
    pngBytes = ReadWholeFile(folder.File("sound.png"));
    jpegBytes = ReadWholeFile(folder.File("sound.jpg"));
    jpegDecoded = quorvel_hdr::LoadRgb8(folder.File("sound.jpg"));
    stbi_write_force_png_filter = 4;
    stbi_write_png(folder.File("paeth.png").c_str(), png.width, png.height, 3, png.pixels.data(),
                   png.width * 3);
    stbi_write_force_png_filter = -1;
    paethBytes = ReadWholeFile(folder.File("paeth.png"));
  }
  std::string Write(const std::string& name, const Bytes& bytes) const {
    WriteWholeFile(folder.File(name), bytes.data(), bytes.size());
    return folder.File(name);
  }
};

// What --lenient must give back of a damaged file.
enum class Expect {
  kOriginal,      // every pixel as in the sound file
  kLeadingRows,   // the rows the warning counts as read exactly, then black
  kSize,          // a picture of the right size, whatever its pixels
  kNothing,       // even --lenient cannot read it
};

struct DamageCase {
  const char* what;
  std::string name;
  Bytes bytes;
  const char* damage;  // as the refusal names it
  Expect lenient;
};

std::vector<DamageCase> DamageCases(const Fixtures& f) {
  const Bytes& png = f.pngBytes;
  const Bytes& jpeg = f.jpegBytes;
  // The middle of the first IDAT chunk's data.
  const std::size_t idat = Find(png, "IDAT");
  const std::size_t idatLength = static_cast<std::size_t>(png[idat - 2]) << 8 | png[idat - 1];
  const std::size_t scan = Find(jpeg, "\xFF\xDA");
  std::vector<DamageCase> cases = {
      {"PNG cut in the middle of its pixels", "half.png", Cut(png, png.size() / 2),
       "cut short inside chunk IDAT", Expect::kLeadingRows},
      {"PNG of Paeth-filtered rows cut in the middle of its pixels", "paeth-half.png",
       Cut(f.paethBytes, f.paethBytes.size() / 2), "cut short inside chunk IDAT",
       Expect::kLeadingRows},
      // libspng would notice the checksum too, in other words: the host's
      // own check must be the one that speaks, in every build.
      {"PNG whose picture data fails its checksum", "crc.png",
       Flipped(png, idat + 4 + idatLength, 1), "chunk IDAT fails its checksum", Expect::kOriginal},
      {"PNG without its IEND chunk", "no-end.png", Cut(png, png.size() - 12),
       "cut short before its IEND chunk", Expect::kOriginal},
      {"PNG with damaged pixel data", "flipped.png", Flipped(png, idat + 4 + idatLength / 2, 1), "",
       Expect::kSize},
      {"PNG cut inside its header", "header.png", Cut(png, 20),
       "cut short inside chunk IHDR", Expect::kNothing},
      {"JPEG cut in the middle of its pixels", "half.jpg", Cut(jpeg, (scan + jpeg.size()) / 2),
       "cut short inside the picture data", Expect::kSize},
      {"JPEG without its end marker", "no-end.jpg", Cut(jpeg, jpeg.size() - 2),
       "cut short inside the picture data", Expect::kSize},
      {"JPEG cut between the segments of its header", "header.jpg",
       Cut(jpeg, Find(jpeg, "\xFF\xC4")), "cut short before its end-of-image marker",
       Expect::kNothing},
      {"JPEG with one stray byte between segments", "stray1.jpg",
       Inserted(jpeg, Find(jpeg, "\xFF\xDB"), "j"), "1 stray byte before marker 0xDB",
       Expect::kOriginal},
      {"JPEG with stray bytes between segments", "stray.jpg",
       Inserted(jpeg, Find(jpeg, "\xFF\xDB"), "junk"), "4 stray bytes before marker 0xDB",
       Expect::kOriginal},
  };
  // A JPEG's compressed data carries no checksum: TurboJPEG notices damage
  // inside it, stb reads it without a word.
  if (quorvel_hdr::HasFastCodec(quorvel_hdr::PictureFormat::kJpeg)) {
    cases.push_back({"JPEG with damaged pixel data", "flipped.jpg",
                     Flipped(jpeg, (scan + jpeg.size()) / 2, 16), "", Expect::kSize});
  }
  return cases;
}

TEST(DamagedPicturesTest, AreRefusedOrReadAsFarAsTheyGo) {
  const Fixtures f;
  for (const DamageCase& c : DamageCases(f)) {
    SCOPED_TRACE(c.what);
    const std::string path = f.Write(c.name, c.bytes);
    try {
      quorvel_hdr::LoadRgb8(path);
      ADD_FAILURE() << "read without complaint";
    } catch (const quorvel_hdr::ToolError& error) {
      EXPECT_EQ(error.exitCode, quorvel_hdr::kExitFailure);
      const std::string message = error.what();
      EXPECT_EQ(message.rfind("cannot read " + path + ": damaged (" + c.damage, 0), 0u)
          << message;
      EXPECT_NE(message.find("--lenient"), std::string::npos) << message;
    }

    std::string damage;
    RgbImage picture;
    try {
      picture = quorvel_hdr::LoadRgb8(path, DamagedPictures::kRead, &damage);
    } catch (const quorvel_hdr::ToolError& error) {
      EXPECT_EQ(c.lenient, Expect::kNothing) << error.what();
      continue;
    }
    ASSERT_NE(c.lenient, Expect::kNothing) << "read what cannot be read";
    EXPECT_EQ(damage.rfind(c.damage, 0), 0u) << damage;
    const RgbImage& sound = c.name.find(".png") != std::string::npos ? f.png : f.jpegDecoded;
    ASSERT_EQ(picture.width, sound.width);
    ASSERT_EQ(picture.height, sound.height);
    if (c.lenient == Expect::kOriginal) {
      EXPECT_EQ(LargestDifference(picture, sound, sound.height), 0);
    } else if (c.lenient == Expect::kLeadingRows) {
      // "...; N of 30 rows read, the rest black"
      const std::string ending = " of 30 rows read, the rest black";
      const std::size_t count = damage.rfind("; ");
      ASSERT_NE(count, std::string::npos) << damage;
      ASSERT_EQ(damage.size() - damage.find(ending), ending.size()) << damage;
      const int rows = std::atoi(damage.c_str() + count + 2);
      EXPECT_GT(rows, 0);
      EXPECT_LT(rows, 30);
      EXPECT_EQ(LargestDifference(picture, sound, rows), 0);
      // The rows after the one cut through are black.
      const auto last = picture.pixels.begin() +
                        static_cast<std::ptrdiff_t>(picture.width) * 3 * (rows + 1);
      EXPECT_TRUE(std::all_of(last, picture.pixels.end(), [](std::uint8_t v) { return v == 0; }));
    }
  }
}

TEST(DamagedPicturesTest, SoundFilesHaveNoDamageToReport) {
  const Fixtures f;
  for (const std::string name : {"sound.png", "sound.jpg"}) {
    SCOPED_TRACE(name);
    std::string damage = "unset";
    const RgbImage picture =
        quorvel_hdr::LoadRgb8(f.folder.File(name), DamagedPictures::kRead, &damage);
    EXPECT_EQ(damage, "");
    EXPECT_GT(picture.width, 0);
  }
  // Data after a JPEG's end marker (some cameras append a preview or a
  // video there) is not damage.
  Bytes trailing = f.jpegBytes;
  trailing.insert(trailing.end(), {'e', 'x', 't', 'r', 'a'});
  EXPECT_EQ(quorvel_hdr::LoadRgb8(f.Write("trailing.jpg", trailing)).width, 48);
}

// Through the tool: the refusal is one message naming the file, exit 1 and
// nothing written; --lenient gives a warning naming it and the result.
TEST(DamagedPicturesTest, TheToolRefusesThemUnlessLenient) {
  const Fixtures f;
  const std::vector<DamageCase> cases = DamageCases(f);
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    f.Write(c.name, c.bytes);
    const std::string output = "out-" + c.name;
    const ToolRun refused = RunTool(f.folder.path(), {"resize", c.name, output, "--scale", "1"});
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_EQ(refused.err.rfind("quorvel-hdr: cannot read " + c.name + ": damaged (", 0), 0u)
        << refused.err;
    EXPECT_FALSE(FileExists(f.folder.File(output)));

    const ToolRun lenient =
        RunTool(f.folder.path(), {"resize", c.name, output, "--scale", "1", "--lenient"});
    if (c.lenient == Expect::kNothing) {
      EXPECT_EQ(lenient.exitCode, 1) << lenient.err;
      EXPECT_FALSE(FileExists(f.folder.File(output)));
      continue;
    }
    EXPECT_EQ(lenient.exitCode, 0) << lenient.err;
    EXPECT_EQ(lenient.err.rfind("quorvel-hdr: warning: " + c.name + " is damaged (", 0), 0u)
        << lenient.err;
    EXPECT_NE(lenient.err.find("read as far as it goes, as --lenient asks\n"), std::string::npos)
        << lenient.err;
    EXPECT_TRUE(FileExists(f.folder.File(output)));
  }
  // In a merge the damaged file is named among sound ones, and no output
  // folder is made for a run that stops at its inputs; --quiet keeps the
  // warning.
  const ToolRun merge = RunTool(f.folder.path(), {"merge", "-t", "1,1/4", "-o", "new/m",
                                                  "sound.png", "half.png"});
  EXPECT_EQ(merge.exitCode, 1);
  EXPECT_EQ(merge.err.rfind("quorvel-hdr: cannot read half.png: damaged (", 0), 0u) << merge.err;
  EXPECT_FALSE(FileExists(f.folder.File("new")));
  const ToolRun quiet = RunTool(f.folder.path(), {"merge", "-t", "1,1/4", "-o", "new/m",
                                                  "sound.png", "half.png", "--lenient", "-q"});
  EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err.rfind("quorvel-hdr: warning: half.png is damaged (", 0), 0u) << quiet.err;
  EXPECT_EQ(std::count(quiet.err.begin(), quiet.err.end(), '\n'), 1) << quiet.err;
}

}  // namespace
}  // namespace quorvel_test
