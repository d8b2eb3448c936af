// Files that would make a reader hang, lie or overrun: a .hdr cut short or
// without pixels, a header claiming more pixels than its file could hold,
// a file of another format under a picture's name, and JPEG segments that
// stb would trust. Each is refused (or read as far as it goes with
// --lenient) with a message naming the file, in every build.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "pictures/exr_file.h"
#include "pictures/jpeg_segments.h"
#include "pictures/picture_codecs.h"
#include "pictures/picture_damage.h"
#include "pictures/picture_files.h"
#include "pictures/rgbe_writer.h"
#include "support/temp_dir.h"
#include "tool_runner.h"

namespace quorvel_test {
namespace {

using quorvel_hdr::FloatImage;
using Bytes = std::vector<std::uint8_t>;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Joined(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void AppendBigEndian32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void AppendLittleEndian32(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void AppendChunk(Bytes& out, const char* type, const Bytes& data) {
  AppendBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  AppendBigEndian32(out, quorvel_hdr::Crc32(&out[start], data.size() + 4));
}

// A sound PNG structure (every CRC right) whose IHDR claims width x height
// RGB pixels and whose IDAT holds idatBytes bytes.
Bytes PngClaiming(std::uint32_t width, std::uint32_t height, std::size_t idatBytes) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  AppendBigEndian32(header, width);
  AppendBigEndian32(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});
  AppendChunk(png, "IHDR", header);
  Bytes idat = {0x78, 0x01};
  idat.resize(idatBytes, 0);
  AppendChunk(png, "IDAT", idat);
  AppendChunk(png, "IEND", {});
  return png;
}

// The 18-byte header of an uncompressed 24-bit TGA of 3855 x 47119 pixels
// and 256 bytes of pixels: 274 bytes, once decoded to 1.07 GB.
Bytes Tga() {
  Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0F, 0x0F, 0x0F, 0xB8, 24, 0};
  tga.resize(274, 0x40);
  return tga;
}

// An OpenEXR header of one half channel R, no compression and the given
// data window, and nothing after it.
Bytes ExrClaiming(int width, int height) {
  Bytes exr = {0x76, 0x2F, 0x31, 0x01, 0x02, 0, 0, 0};
  const auto attribute = [&exr](const std::string& name, const std::string& type,
                                const Bytes& value) {
    exr.insert(exr.end(), name.begin(), name.end());
    exr.push_back(0);
    exr.insert(exr.end(), type.begin(), type.end());
    exr.push_back(0);
    AppendLittleEndian32(exr, static_cast<std::uint32_t>(value.size()));
    exr.insert(exr.end(), value.begin(), value.end());
  };
  Bytes channels = {'R', 0};
  AppendLittleEndian32(channels, 1);  // half
  channels.insert(channels.end(), {0, 0, 0, 0});
  AppendLittleEndian32(channels, 1);
  AppendLittleEndian32(channels, 1);
  channels.push_back(0);
  attribute("channels", "chlist", channels);
  attribute("compression", "compression", {0});
  Bytes window;
  for (int v : {0, 0, width - 1, height - 1}) AppendLittleEndian32(window, static_cast<std::uint32_t>(v));
  attribute("dataWindow", "box2i", window);
  attribute("displayWindow", "box2i", window);
  attribute("lineOrder", "lineOrder", {0});
  attribute("pixelAspectRatio", "float", {0, 0, 0x80, 0x3F});
  attribute("screenWindowCenter", "v2f", Bytes(8, 0));
  attribute("screenWindowWidth", "float", {0, 0, 0x80, 0x3F});
  exr.push_back(0);
  return exr;
}

// A two-part OpenEXR file whose first header is sound and whose second
// names an attribute of 1.6 GB in a file of a hundred bytes: OpenEXR reads
// every part's header before any pixel, and would ask for the 1.6 GB.
Bytes ExrWithAHugeSecondHeader() {
  Bytes exr = ExrClaiming(4, 4);
  exr[5] = 0x10;  // the multi-part flag
  const std::string name = "comments", type = "string";
  exr.insert(exr.end(), name.begin(), name.end());
  exr.push_back(0);
  exr.insert(exr.end(), type.begin(), type.end());
  exr.push_back(0);
  AppendLittleEndian32(exr, 1677721600u);
  exr.resize(exr.size() + 16, 'x');
  return exr;
}

// 64 x 40 of varied radiance, so that its rows are run-length coded and
// the file runs well past 1,000 bytes.
Bytes SoundHdr(const TempDir& folder) {
  FloatImage image = quorvel_hdr::MakeFloatImage(64, 40);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    image.pixels[i] = static_cast<float>((i * 7919) % 1000) / 100.0f;
  }
  quorvel_hdr::WriteHdr(folder.File("sound.hdr"), image);
  return ReadWholeFile(folder.File("sound.hdr"));
}

struct HostileCase {
  const char* what;
  std::string name;
  Bytes bytes;
  std::vector<std::string> command;  // the input and output are added
  std::string refusal;               // in the message, which names the file
  std::string lenientWarning;        // "" when --lenient refuses it too
};

TEST(HostilePicturesTest, AreRefusedNamingTheFileOrReadAsFarAsTheyGo) {
  TempDir folder;
  const Bytes hdr = SoundHdr(folder);
  const std::string hdrHeader = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 40 +X 64\n";
  Bytes runPastTheEnd = Text(hdrHeader);
  runPastTheEnd.insert(runPastTheEnd.end(), {2, 2, 0, 64, 128 + 100, 7});
  runPastTheEnd.resize(runPastTheEnd.size() + 2000, 1);
  std::vector<HostileCase> cases = {
      {".hdr cut after 1,000 bytes", "cut.hdr", Bytes(hdr.begin(), hdr.begin() + 1000),
       {"tonemap"}, "cannot read cut.hdr: damaged (row ", "cut.hdr is damaged (row "},
      {".hdr whose header is whole but has no pixels", "empty.hdr", Text(hdrHeader),
       {"tonemap"}, "cannot read empty.hdr: its header (64x40) is followed by no pixels", ""},
      {".hdr claiming more pixels than it could hold", "huge.hdr",
       Joined(Text("#?RADIANCE\n\n-Y 20000 +X 20000\n"), Bytes(100, 2)), {"resize", "--scale", "1"},
       "cannot read huge.hdr: its header claims 20000x20000 pixels, more than the 100 bytes", ""},
      {".hdr with a run past the end of its row", "run.hdr", runPastTheEnd, {"tonemap"},
       "cannot read run.hdr: damaged (row 0 of 40: a run goes past its end)",
       "run.hdr is damaged (row 0 of 40: a run goes past its end; 0 of 40 rows read"},
      {".hdr in another orientation", "turned.hdr",
       Joined(Text("#?RADIANCE\n\n+X 40 -Y 64\n"), Bytes(64 * 40 * 4, 1)), {"tonemap"},
       "is not '-Y HEIGHT +X WIDTH'", ""},
      {"a 274-byte TGA named x.png", "x.png", Tga(), {"resize", "--scale", "0.5"},
       "cannot read x.png: it is not a PNG or JPEG picture; it appears to be a TGA picture", ""},
      {"a GIF named x.jpg", "x.jpg", Joined(Text("GIF89a"), Bytes(40, 0)), {"resize", "--scale", "1"},
       "it appears to be a GIF picture", ""},
      {"text named x.hdr", "text.hdr", Text("just some notes\n"), {"tonemap"},
       "cannot read text.hdr: it is not a Radiance .hdr or OpenEXR file; it appears to be a "
       "text file", ""},
      {"a PNG claiming 60000x60000 pixels in 20 bytes", "big.png",
       PngClaiming(60000, 60000, 20), {"resize", "--scale", "1"},
       "cannot read big.png: its header claims 60000x60000 pixels, more than the 20 bytes of "
       "picture data it holds could hold", ""},
  };
  if (quorvel_hdr::ExrReadable()) {
    cases.push_back({"an EXR header claiming 2^30 pixels", "huge.exr",
                     ExrClaiming(32768, 32768), {"tonemap"},
                     "its header claims 32768x32768 pixels, more than the", ""});
    cases.push_back({"a two-part EXR whose second header asks for 1.6 GB", "parts.exr",
                     ExrWithAHugeSecondHeader(), {"tonemap"},
                     "cannot read parts.exr as OpenEXR: its header is cut short", ""});
  }
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWholeFile(folder.File(c.name), c.bytes.data(), c.bytes.size());
    const std::string output = c.command[0] == "tonemap" ? "out.png"
                               : c.name.find(".hdr") != std::string::npos ? "out.hdr"
                                                                          : "out.png";
    std::vector<std::string> args = c.command;
    args.insert(args.begin() + 1, {c.name, output});
    const ToolRun strict = RunTool(folder.path(), args);
    EXPECT_EQ(strict.exitCode, 1) << strict.err;
    EXPECT_NE(strict.err.find(c.refusal), std::string::npos) << strict.err;
    EXPECT_FALSE(FileExists(folder.File(output)));
    args.push_back("--lenient");
    const ToolRun lenient = RunTool(folder.path(), args);
    if (c.lenientWarning.empty()) {
      EXPECT_EQ(lenient.exitCode, 1) << lenient.err;
      EXPECT_FALSE(FileExists(folder.File(output)));
    } else {
      EXPECT_EQ(lenient.exitCode, 0) << lenient.err;
      EXPECT_EQ(lenient.err.rfind("quorvel-hdr: warning: " + c.lenientWarning, 0), 0u)
          << lenient.err;
      std::filesystem::remove(folder.File(output));
    }
  }
}

// --lenient gives back exactly the rows that are whole, the rest black.
TEST(HostilePicturesTest, LenientHdrKeepsTheWholeRowsExactly) {
  TempDir folder;
  const Bytes hdr = SoundHdr(folder);
  const FloatImage sound = quorvel_hdr::LoadHdr(folder.File("sound.hdr"));
  WriteWholeFile(folder.File("cut.hdr"), hdr.data(), hdr.size() * 2 / 3);
  std::string damage;
  const FloatImage cut = quorvel_hdr::LoadHdr(folder.File("cut.hdr"),
                                              quorvel_hdr::DamagedPictures::kRead, &damage);
  const std::size_t at = damage.find("; ");
  ASSERT_NE(at, std::string::npos) << damage;
  const int rows = std::stoi(damage.substr(at + 2));
  EXPECT_GT(rows, 10) << damage;
  EXPECT_LT(rows, 40) << damage;
  const std::size_t rowSamples = 64 * 3;
  for (std::size_t i = 0; i < cut.pixels.size(); ++i) {
    const float expected = i < rows * rowSamples ? sound.pixels[i] : 0.0f;
    ASSERT_EQ(cut.pixels[i], expected) << "sample " << i;
  }
}

// Where each segment of the writer's JPEG begins.
std::size_t Find(const Bytes& bytes, const std::string& marker) {
  for (std::size_t i = 0; i + marker.size() <= bytes.size(); ++i) {
    if (std::memcmp(&bytes[i], marker.data(), marker.size()) == 0) return i;
  }
  throw std::logic_error("the fixture has no such marker");
}

Bytes Patched(Bytes bytes, std::size_t at, std::initializer_list<std::uint8_t> values) {
  for (std::uint8_t value : values) bytes.at(at++) = value;
  return bytes;
}

// Segments that Debian's stb would trust and overrun on: every one is
// found before stb reads it; in a build that decodes with stb the file is
// refused, and TurboJPEG (which checks them itself) may read or refuse it.
TEST(HostilePicturesTest, JpegSegmentsStbWouldTrustAreFoundFirst) {
  TempDir folder;
  quorvel_hdr::WriteRgb8(folder.File("sound.jpg"), GradientPicture(48, 40));
  const Bytes jpeg = ReadWholeFile(folder.File("sound.jpg"));
  const quorvel_hdr::JpegSegments sound = quorvel_hdr::ReadJpegSegments(jpeg);
  EXPECT_EQ(sound.unsafe, "");
  EXPECT_EQ(sound.width, 48);
  EXPECT_EQ(sound.height, 40);
  EXPECT_EQ(sound.checked, jpeg) << "a sound file reaches stb as it is";

  const std::size_t dht = Find(jpeg, "\xFF\xC4");   // its first table: DC 0
  const std::size_t sof = Find(jpeg, "\xFF\xC0");
  const std::size_t sos = Find(jpeg, "\xFF\xDA");
  const struct {
    const char* what;
    Bytes bytes;
    const char* unsafe;
  } cases[] = {
      {"Huffman counts adding up past 256", Patched(jpeg, dht + 5 + 15, {250}),
       "a Huffman table of more than 256 symbols"},
      {"more codes than their lengths allow", Patched(jpeg, dht + 5, {3}),
       "a Huffman table with more codes than its lengths allow"},
      {"a DC symbol above 15", Patched(jpeg, dht + 21, {0x20}), "a DC Huffman symbol above 15"},
      {"sampling factors 3 and 2", Patched(Patched(jpeg, sof + 11, {0x31}), sof + 14, {0x21}),
       "sampling factors that do not divide the largest"},
      {"a quantisation table id of 5", Patched(jpeg, sof + 12, {5}),
       "a quantisation table id above 3"},
      {"a scan naming tables never defined", Patched(jpeg, sos + 6, {0x33}),
       "a scan before its Huffman table"},
      {"a 12-bit frame", Patched(jpeg, sof + 4, {12}), "a frame of 12-bit samples"},
      {"a lossless frame", Patched(jpeg, sof + 1, {0xC3}), "a frame of a kind"},
  };
  const bool stb = !quorvel_hdr::HasFastCodec(quorvel_hdr::PictureFormat::kJpeg);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const quorvel_hdr::JpegSegments found = quorvel_hdr::ReadJpegSegments(c.bytes);
    EXPECT_NE(found.unsafe.find(c.unsafe), std::string::npos) << found.unsafe;
    EXPECT_TRUE(found.checked.empty());
    WriteWholeFile(folder.File("crafted.jpg"), c.bytes.data(), c.bytes.size());
    for (auto damaged : {quorvel_hdr::DamagedPictures::kRefuse, quorvel_hdr::DamagedPictures::kRead}) {
      try {
        quorvel_hdr::LoadRgb8(folder.File("crafted.jpg"), damaged);
        EXPECT_FALSE(stb) << "stb was given the file";
      } catch (const std::exception& error) {
        if (stb) {
          EXPECT_NE(std::string(error.what()).find("cannot read"), std::string::npos);
        }
      }
    }
  }
  // A header claiming 65000x65000 pixels over a few hundred bytes.
  const Bytes wide = Patched(jpeg, sof + 5, {0xFD, 0xE8, 0xFD, 0xE8});
  WriteWholeFile(folder.File("wide.jpg"), wide.data(), wide.size());
  try {
    quorvel_hdr::LoadRgb8(folder.File("wide.jpg"), quorvel_hdr::DamagedPictures::kRead);
    ADD_FAILURE() << "a 65000x65000 JPEG of " << wide.size() << " bytes was read";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("claims 65000x65000 pixels, more than the"),
              std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace quorvel_test
