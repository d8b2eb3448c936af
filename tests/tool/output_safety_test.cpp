// Nothing partial on disk: whichever command writes, a full disk, a failed
// write or a Ctrl-C leaves no partial or scratch file, the message names the
// file the user asked for, and a file of that name that was there before
// (overwritten with --force) is as it was.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "calibration/calibrated_response.h"
#include "pictures/exr_file.h"
#include "pictures/picture_files.h"
#include "pictures/rgbe_writer.h"
#include "support/temp_dir.h"
#include "tool_runner.h"

namespace quorvel_test {
namespace {

using quorvel_hdr::FloatImage;
using quorvel_hdr::RgbImage;

const std::string kOld = "an earlier result\n";

// A bracket of smooth frames a stop apart, a .hdr of the same scene: big
// enough that every output runs well past the file size limit.
void WriteInputs(const TempDir& folder) {
  const int width = 320, height = 240;
  for (int m = 0; m < 2; ++m) {
    RgbImage frame = RandomPicture(width, height, 40 + m);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
      frame.pixels[i] = static_cast<std::uint8_t>(frame.pixels[i] / 4 + (m == 0 ? 140 : 40));
    }
    quorvel_hdr::WriteRgb8(folder.File(m == 0 ? "long.png" : "short.png"), frame);
  }
  FloatImage radiance = quorvel_hdr::MakeFloatImage(width, height);
  for (std::size_t i = 0; i < radiance.pixels.size(); ++i) {
    radiance.pixels[i] = static_cast<float>((i * 7919) % 5000) / 100.0f;
  }
  quorvel_hdr::WriteHdr(folder.File("scene.hdr"), radiance);
}

struct WritingCase {
  const char* what;
  std::vector<std::string> args;
  std::vector<std::string> outputs;  // each there before, holding kOld
};

std::vector<WritingCase> WritingCases() {
  std::vector<WritingCase> cases = {
      {"resize to PNG", {"resize", "long.png", "out.png", "--scale", "1"}, {"out.png"}},
      {"resize to JPEG", {"resize", "long.png", "out.jpg", "--scale", "1"}, {"out.jpg"}},
      {"resize to .hdr", {"resize", "scene.hdr", "out.hdr", "--scale", "1"}, {"out.hdr"}},
      {"resize to radiance", {"resize", "scene.hdr", "out.radiance", "--scale", "1"},
       {"out.radiance"}},
      {"tonemap", {"tonemap", "scene.hdr", "out.png"}, {"out.png"}},
      {"merge", {"merge", "--outputs", "all", "-t", "1,1/2", "long.png", "short.png", "-o", "m"},
       {"m.radiance", "m.hdr", "m.exr", "m-preview.png"}},
  };
  cases.push_back({"resize to .exr", {"resize", "scene.hdr", "out.exr", "--scale", "1"},
                   {"out.exr"}});
  cases.back().args.push_back("--exr-float");
  if (quorvel_hdr::imaging::CalibrationAvailable()) {
    cases.push_back({"calibrate", {"calibrate", "-t", "1,1/2", "long.png", "short.png", "-o",
                                   "r.txt"}, {"r.txt", "r.png"}});
  }
  return cases;
}

std::map<std::string, std::vector<std::uint8_t>> Contents(const TempDir& folder) {
  std::map<std::string, std::vector<std::uint8_t>> contents;
  for (const std::string& name : FilesBelow(folder.path())) {
    contents[name] = ReadWholeFile(folder.File(name));
  }
  return contents;
}

// Writes the earlier results, runs, and checks that they are as they were
// and no file came or went.
template <typename Run>
void ExpectEarlierResultsKept(const TempDir& folder, const WritingCase& c, Run run,
                              int exitCode, const std::string& message) {
  for (const std::string& output : c.outputs) {
    WriteWholeFile(folder.File(output), kOld.data(), kOld.size());
  }
  const auto before = Contents(folder);
  std::vector<std::string> args = c.args;
  args.push_back("--force");
  const ToolRun result = run(args);
  EXPECT_EQ(result.exitCode, exitCode) << result.err;
  EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find(".partial"), std::string::npos) << result.err;
  EXPECT_EQ(Contents(folder), before);
}

TEST(OutputSafetyTest, AFullDiskLeavesTheEarlierResultsAndNamesTheFile) {
  TempDir folder;
  WriteInputs(folder);
  for (const WritingCase& c : WritingCases()) {
    SCOPED_TRACE(c.what);
    // 16 blocks of 512 bytes: room for none of the outputs.
    ExpectEarlierResultsKept(
        folder, c,
        [&](const std::vector<std::string>& args) {
          return RunToolWithFileSizeLimit(folder.path(), args, 16);
        },
        1, "cannot write ");
  }
}

TEST(OutputSafetyTest, CtrlCDuringALibraryCallLeavesTheEarlierResults) {
  TempDir folder;
  WriteInputs(folder);
  for (const WritingCase& c : WritingCases()) {
    if (c.args[0] == "tonemap" || c.args[0] == "calibrate") continue;  // no library call
    SCOPED_TRACE(c.what);
    ExpectEarlierResultsKept(
        folder, c,
        [&](std::vector<std::string> args) {
          args.insert(args.end(), {"--interrupt-after", "2"});
          return RunTool(folder.path(), args);
        },
        130, "quorvel-hdr: cancelled");
  }
}

// A real SIGINT, whenever it comes: the run either finishes, with every
// output whole, or ends with 130 and the earlier results as they were.
TEST(OutputSafetyTest, CtrlCAtAnyMomentLeavesNothingPartial) {
  TempDir folder;
  WriteInputs(folder);
  const WritingCase merge = WritingCases()[5];
  for (double seconds : {0.02, 0.08, 0.2, 0.5}) {
    SCOPED_TRACE(seconds);
    for (const std::string& output : merge.outputs) {
      WriteWholeFile(folder.File(output), kOld.data(), kOld.size());
    }
    const auto before = FilesBelow(folder.path());
    std::vector<std::string> args = merge.args;
    args.push_back("--force");
    const ToolRun run = RunToolInterrupted(folder.path(), args, seconds);
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 130) << run.exitCode << run.err;
    EXPECT_EQ(FilesBelow(folder.path()), before) << "a scratch file was left";
    int renewed = 0;
    for (const std::string& output : merge.outputs) {
      const std::vector<std::uint8_t> now = ReadWholeFile(folder.File(output));
      renewed += std::string(now.begin(), now.end()) != kOld ? 1 : 0;
    }
    // All the merge's outputs or none of them.
    EXPECT_EQ(renewed, run.exitCode == 0 ? static_cast<int>(merge.outputs.size()) : 0);
  }
}

}  // namespace
}  // namespace quorvel_test
