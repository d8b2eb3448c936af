// Every way a run can go wrong: one clear message, the right exit code, no
// crash, and nothing written or changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include <stb_image_write.h>

#include "pictures/exr_file.h"
#include "pictures/picture_files.h"
#include "pictures/rgbe_writer.h"
#include "support/temp_dir.h"
#include "tool_runner.h"

namespace quorvel_test {
namespace {

// Inputs for every case, good and bad, side by side in one folder.
void WriteInputs(const TempDir& folder) {
  quorvel_hdr::WriteRgb8(folder.File("a.png"), RandomPicture(16, 12, 1));
  quorvel_hdr::WriteRgb8(folder.File("b.png"), RandomPicture(16, 12, 2));
  quorvel_hdr::WriteRgb8(folder.File("small.png"), RandomPicture(8, 6, 3));
  const quorvel_hdr::RgbImage codes = RandomPicture(16, 12, 4);
  stbi_write_png(folder.File("grey.png").c_str(), 16, 12, 1, codes.pixels.data(), 16);
  stbi_write_png(folder.File("alpha.png").c_str(), 12, 12, 4, codes.pixels.data(), 48);
  quorvel_hdr::WriteHdr(folder.File("float.hdr"), quorvel_hdr::MakeFloatImage(16, 12));
  const std::string text = "not a picture\n";
  WriteWholeFile(folder.File("text.png"), text.data(), text.size());
  WriteWholeFile(folder.File("mystery.dat"), text.data(), text.size());
  const std::string threeWeights = "0 0.5 # short table\n1\n";
  WriteWholeFile(folder.File("weights.txt"), threeWeights.data(), threeWeights.size());
  const std::string badResponse = "0.0 0.1 zero\n";
  WriteWholeFile(folder.File("response.txt"), badResponse.data(), badResponse.size());
  const float pixel[3] = {1.0f, 2.0f, 3.0f};
  WriteWholeFile(folder.File("one.radiance"), pixel, sizeof pixel);
  // The first bytes of an OpenEXR file: its magic number and version, and
  // nothing of its header.
  const unsigned char cutExr[] = {0x76, 0x2f, 0x31, 0x01, 0x02, 0x00, 0x00, 0x00};
  WriteWholeFile(folder.File("cut.exr"), cutExr, sizeof cutExr);
  const std::string old = "an earlier result\n";
  WriteWholeFile(folder.File("done.hdr"), old.data(), old.size());
  std::filesystem::create_directory(folder.File("nolibs"));
  std::filesystem::create_directory(folder.File("folder.png"));
}

std::map<std::string, std::vector<std::uint8_t>> Snapshot(const TempDir& folder) {
  std::map<std::string, std::vector<std::uint8_t>> contents;
  for (const std::string& name : FilesBelow(folder.path())) {
    contents[name] = ReadWholeFile(folder.File(name));
  }
  return contents;
}

struct ErrorCase {
  const char* what;
  std::vector<std::string> args;
  int exitCode;
  const char* message;
};

TEST(ErrorsTest, EachMistakeGivesItsMessageAndExitCodeAndTouchesNothing) {
  const std::vector<ErrorCase> cases = {
      {"missing input", {"merge", "-t", "1,2", "a.png", "gone.png"}, 1,
       "cannot read gone.png: no such file"},
      {"not a picture", {"merge", "-t", "1,2", "a.png", "text.png"}, 1, "cannot read text.png: "},
      {"a folder", {"resize", "folder.png", "o.png", "--width", "4"}, 1,
       "cannot read folder.png: it is a folder"},
      {"sizes differ", {"merge", "-t", "1,2", "a.png", "small.png"}, 1,
       "small.png is 8x6 but a.png is 16x12; every exposure must have the same size"},
      {"grey", {"merge", "-t", "1,2", "a.png", "grey.png"}, 1,
       "grey.png is not 8-bit RGB: it has 1 channel"},
      {"alpha", {"merge", "-t", "1,2", "alpha.png", "a.png"}, 1,
       "alpha.png is not 8-bit RGB: it has 4 channels"},
      {"float picture", {"merge", "-t", "1,2", "a.png", "float.hdr"}, 1,
       "cannot read float.hdr: it is not a PNG or JPEG picture; it appears to be a Radiance "
       ".hdr file"},
      {"too many times", {"merge", "--times", "1,1/2,1/4", "a.png", "b.png"}, 2,
       "3 exposure times for 2 images; give one per image"},
      {"too few times", {"merge", "--times", "1", "a.png", "b.png"}, 2,
       "1 exposure times for 2 images"},
      {"bad time", {"merge", "--times", "1,-2", "a.png", "b.png"}, 2,
       "an exposure time must be a positive number of seconds"},
      {"no EXIF", {"merge", "a.png", "b.png"}, 1,
       "a.png has no EXIF exposure time; give the times with --times"},
      {"no images", {"merge", "-t", "1"}, 2, "name the bracketed PNG or JPEG files"},
      {"short weights", {"merge", "-t", "1,2", "--weights", "weights.txt", "a.png", "b.png"}, 1,
       "weights.txt holds 3 weights; a weight table holds 256"},
      {"bad response", {"merge", "-t", "1,2", "--response", "response.txt", "a.png", "b.png"}, 1,
       "response.txt:1: expected a finite number, found 'zero'"},
      {"would overwrite", {"merge", "--outputs", "all", "-t", "1,2", "-o", "done", "a.png", "b.png"}, 1,
       "done.hdr exists; use --force to overwrite it"},
      {"libraries missing", {"merge", "-t", "1,2", "--lib-dir", "nolibs", "-o", "new/m", "a.png",
                             "b.png"}, 1, "not found in nolibs"},
      {"demo without libraries", {"demo", "--lib-dir", "nolibs", "--out", "new"}, 1,
       "cannot load libQuorvel.ApplyResponse.so: not found in nolibs"},
      {"input missing, new folder", {"merge", "-t", "1", "-o", "new/m", "gone.png"}, 1,
       "cannot read gone.png"},
      {"demo too large", {"demo", "--size", "9000x16"}, 2, "--size must lie between"},
      {"radiance without size", {"resize", "one.radiance", "o.hdr", "--width", "2"}, 2,
       "a radiance file does not store its size"},
      {"radiance of other size", {"resize", "one.radiance", "o.hdr", "--size", "2x2",
                                  "--source-size", "2x1"}, 1,
       "one.radiance holds 12 bytes, but a 2x1 radiance file holds 24"},
      {"8-bit to float", {"resize", "a.png", "o.hdr", "--width", "8"}, 2,
       "an 8-bit picture resizes to a .png or .jpg file"},
      {"float to 8-bit", {"resize", "float.hdr", "o.png", "--width", "8"}, 2,
       "radiance resizes to a .hdr, .exr or .radiance file"},
      {"unknown kind", {"resize", "mystery.dat", "o.png", "--width", "8"}, 2,
       "cannot tell what mystery.dat holds"},
      {"no size", {"resize", "a.png", "o.png"}, 2, "give the new size with --size"},
      {"zero size", {"resize", "a.png", "o.png", "--size", "0x4"}, 2,
       "--size width must be a positive whole number, not '0'"},
      {"resize would overwrite", {"resize", "float.hdr", "done.hdr", "--scale", "0.5"}, 1,
       "done.hdr exists; use --force"},
      {"result too large", {"resize", "a.png", "o.png", "--scale", "1e20"}, 2,
       "the result would be far too large"},
      {"result over 2^31 values", {"resize", "a.png", "o.png", "--size", "40000x40000"}, 1,
       "the result of 40000x40000 pixels is too large"},
      {"option without value", {"resize", "a.png", "o.png", "--width"}, 2, "--width needs a value"},
      {"calibrate one frame", {"calibrate", "-t", "1", "a.png"}, 2,
       "calibrate: name at least two bracketed PNG or JPEG files of one scene"},
      {"unknown method", {"calibrate", "-t", "1,2", "a.png", "b.png", "--method", "x"}, 2,
       "--method is debevec or robertson, not 'x'"},
      {"method without calibrating", {"merge", "-t", "1,2", "a.png", "b.png", "--method", "robertson"},
       2, "--method chooses how --calibrate works; give --calibrate too"},
      {"unknown operator", {"tonemap", "float.hdr", "o.png", "--operator", "mantiuk"}, 2,
       "--operator is reinhard, reinhard-local, drago or durand, not 'mantiuk'"},
      {"another operator's option", {"tonemap", "float.hdr", "o.png", "--key", "0.3"}, 2,
       "--key belongs to --operator reinhard or --operator reinhard-local"},
      {"scales not whole", {"tonemap", "float.hdr", "o.png", "--operator", "reinhard-local",
                            "--scales", "2.5"}, 2, "--scales must be a whole number"},
      {"scales far too many", {"tonemap", "float.hdr", "o.png", "--operator", "reinhard-local",
                               "--scales", "1e20"}, 2, "--scales must be a whole number"},
      {"scales too many", {"tonemap", "float.hdr", "o.png", "--operator", "reinhard-local",
                           "--scales", "17"}, 2, "the local operator takes 1 to 16 scales"},
      // Each operator option's range is what its help says.
      {"bias above 1", {"tonemap", "float.hdr", "o.png", "--bias", "1.01"}, 2,
       "Drago's bias must be above 0 and at most 1"},
      {"white not above 0", {"tonemap", "float.hdr", "o.png", "--operator", "reinhard",
                             "--white", "0"}, 2, "--white must be above 0"},
      {"sharpening above 30", {"tonemap", "float.hdr", "o.png", "--operator", "reinhard-local",
                               "--sharpening", "31"}, 2, "the sharpening must lie between 0 and 30"},
      {"exposure beyond 20 stops", {"tonemap", "float.hdr", "o.png", "--exposure", "-21"}, 2,
       "Drago's exposure must lie between -20 and 20 stops"},
      {"saturation above 1", {"tonemap", "float.hdr", "o.png", "--operator", "durand",
                              "--saturation", "1.5"}, 2,
       "Durand's saturation must lie between 0 and 1"},
      {"tone-map to radiance", {"tonemap", "float.hdr", "o.hdr"}, 2,
       "the picture goes to a .png or .jpg file"},
      {"tone-map a cut .exr", {"tonemap", "cut.exr", "o.png"}, 1,
       quorvel_hdr::ExrReadable() ? "cannot read cut.exr as OpenEXR"
                                  : "cannot read cut.exr: this quorvel-hdr was built without OpenEXR"},
      {"half floats into .hdr", {"resize", "float.hdr", "o.hdr", "--scale", "0.5", "--exr-float"}, 2,
       "--exr-float is for an .exr OUTPUT"},
      {"unknown camera", {"demo", "--camera", "digital"}, 2, "--camera is srgb or film, not 'digital'"},
      {"shake too far for the size", {"demo", "--size", "64x64", "--shake", "17"}, 2,
       "--shake may be at most 32 pixels (what the alignment searches) and a quarter of the "
       "shorter side"},
      {"shake too far to align", {"demo", "--shake", "33"}, 2,
       "--shake may be at most 32 pixels"},
      {"unknown option", {"demo", "--colour"}, 2, "demo: unknown argument '--colour'"},
      {"unknown command", {"stack", "a.png"}, 2, "unknown command 'stack'"},
      {"fuse nothing", {"fuse"}, 2, "fuse: name the bracketed PNG or JPEG files"},
      {"fuse one image", {"fuse", "a.png"}, 2,
       "fuse: a fusion blends two or more exposures of one scene; name them all"},
      {"fuse sizes differ", {"fuse", "a.png", "small.png"}, 1,
       "small.png is 8x6 but a.png is 16x12; every exposure must have the same size"},
      {"fuse into radiance", {"fuse", "a.png", "b.png", "-o", "f.hdr"}, 2,
       "fuse: the fused picture goes to a .png or .jpg file, not 'f.hdr'"},
      {"fuse into no extension", {"fuse", "a.png", "b.png", "-o", "fused"}, 2,
       "fuse: the fused picture goes to a .png or .jpg file, not 'fused'"},
      {"fuse negative exponent", {"fuse", "a.png", "b.png", "--contrast-exponent", "-1"}, 2,
       "fuse: --contrast-exponent must not be negative"},
      {"fuse exponent not a number", {"fuse", "a.png", "b.png", "--saturation-exponent", "x"}, 2,
       "fuse: --saturation-exponent must be a number, not 'x'"},
      {"fuse unknown option", {"fuse", "a.png", "b.png", "--sharpen"}, 2,
       "fuse: unknown option '--sharpen'"},
  };
  TempDir folder;
  WriteInputs(folder);
  const auto before = Snapshot(folder);
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun run = RunTool(folder.path(), c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(std::string("quorvel-hdr: ") ), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // One message, plus a pointer to the usage on a command-line mistake.
    const std::size_t lines = static_cast<std::size_t>(
        std::count(run.err.begin(), run.err.end(), '\n'));
    EXPECT_EQ(lines, c.exitCode == 2 ? 2u : 1u) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_EQ(Snapshot(folder), before);
  }
}

}  // namespace
}  // namespace quorvel_test
