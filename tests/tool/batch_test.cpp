// quorvel-hdr batch from the outside: how a folder's files fall into
// brackets, a damaged bracket among good ones, outputs that exist, the
// --jobs and --memory limits, and Ctrl-C in the middle of a batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "demo/camera_simulation.h"
#include "exif_jpeg_fixture.h"
#include "workflow/merge_steps.h"
#include "pictures/picture_files.h"
#include "support/temp_dir.h"
#include "tool_runner.h"

namespace quorvel_test {
namespace {

using quorvel_hdr::RgbImage;

// The demo's 16 s, 2 s and 1/4 s frames: a bracket the merge takes as it is.
const char kTimes[] = "16,2,1/4";

// count brackets of the demo's scene at width x height, three frames each,
// as in/bNN-K.png (no EXIF: grouped by --frames 3).
void WriteBrackets(const TempDir& folder, int count, int width, int height) {
  const auto series =
      quorvel_hdr::ShootDemoSeries(width, height, quorvel_hdr::DemoCamera::kSrgb, 0, 1, 2);
  std::filesystem::create_directories(folder.File("in"));
  for (int b = 0; b < count; ++b) {
    for (int k = 0; k < 3; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "in/b%02d-%d.png", b, k);
      if (b == 0) {
        quorvel_hdr::WriteRgb8(folder.File(name), series.frames[k]);
      } else {
        char first[32];
        std::snprintf(first, sizeof first, "in/b00-%d.png", k);
        std::filesystem::copy_file(folder.File(first), folder.File(name));
      }
    }
  }
}

std::vector<std::string> BatchArgs(std::vector<std::string> own) {
  std::vector<std::string> args = {"batch", "in", "-o", "out", "--frames", "3"};
  args.insert(args.end(), own.begin(), own.end());
  args.push_back("--");
  args.push_back("--times");
  args.push_back(kTimes);
  return args;
}

// Every file below out that is a scratch file (pending_outputs' naming).
std::vector<std::string> ScratchFiles(const TempDir& folder) {
  std::vector<std::string> scratch;
  for (const std::string& file : FilesBelow(folder.path())) {
    if (file.find(".partial-") != std::string::npos) scratch.push_back(file);
  }
  return scratch;
}

// How many of a merge's four outputs for prefix exist.
// The files a merge writes by default for prefix (the merge's own rule).
std::vector<std::string> MergeOutputs(const std::string& prefix) {
  return quorvel_hdr::MergeOutputsFor(prefix, false, quorvel_hdr::DefaultMergeOutputs()).All();
}

int MergeOutputsFound(const TempDir& folder, const std::string& prefix) {
  int found = 0;
  for (const std::string& path : MergeOutputs(prefix)) {
    found += FileExists(folder.File(path)) ? 1 : 0;
  }
  return found;
}

// How many files a whole merge leaves.
const int kWholeMerge = static_cast<int>(MergeOutputs("x").size());

// --list's brackets, as the files' names.
std::vector<std::vector<std::string>> ListedBrackets(const std::string& out) {
  std::vector<std::vector<std::string>> brackets;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("bracket ", 0) == 0) brackets.emplace_back();
    if (line.rfind("  ", 0) == 0 && !brackets.empty()) {
      brackets.back().push_back(std::filesystem::path(line.substr(2)).filename().string());
    }
  }
  return brackets;
}

// JPEGs with EXIF, named out of their capture order, and PNGs without:
// the pause, the repeated exposure time and the name order each decide.
TEST(BatchTest, GroupsAFolderOfMixedBrackets) {
  TempDir folder;
  std::filesystem::create_directories(folder.File("in"));
  const RgbImage picture = GradientPicture(32, 24);
  const struct {
    const char* name;
    const char* captured;
    std::uint32_t denominator;  // of 1 s
  } jpegs[] = {
      {"p5.jpg", "2027:01:03 10:00:00", 60},   {"p2.jpg", "2027:01:03 10:00:01", 250},
      {"p7.jpg", "2027:01:03 10:00:01", 15},
      // The same three times again at once: the next bracket.
      {"p1.jpg", "2027:01:03 10:00:02", 60},   {"p3.jpg", "2027:01:03 10:00:03", 250},
      {"p6.jpg", "2027:01:03 10:00:03", 15},
      // Five minutes later.
      {"p4.jpg", "2027:01:03 10:05:00", 60},   {"p8.jpg", "2027:01:03 10:05:01", 250},
  };
  for (const auto& jpeg : jpegs) {
    WriteJpegWithExposureTime(folder.File(std::string("in/") + jpeg.name), picture, 1,
                              jpeg.denominator, jpeg.captured);
  }
  for (const char* name : {"n3.png", "n1.png", "n5.png", "n2.png", "n4.png"}) {
    quorvel_hdr::WriteRgb8(folder.File(std::string("in/") + name), picture);
  }
  const ToolRun run =
      RunTool(folder.path(), {"batch", "in", "-o", "out", "--frames", "2", "--list"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::vector<std::string>> expected = {
      {"p5.jpg", "p2.jpg", "p7.jpg"}, {"p1.jpg", "p3.jpg", "p6.jpg"}, {"p4.jpg", "p8.jpg"},
      {"n1.png", "n2.png"},           {"n3.png", "n4.png"},           {"n5.png"}};
  EXPECT_EQ(ListedBrackets(run.out), expected) << run.out;
  EXPECT_NE(run.out.find("-> out/p5"), std::string::npos) << run.out;
  EXPECT_FALSE(FileExists(folder.File("out"))) << "--list wrote something";
  // Without --frames the PNGs cannot be placed: a usage error naming one.
  const ToolRun refused = RunTool(folder.path(), {"batch", "in", "-o", "out", "--list"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("n1.png carries no EXIF"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--frames"), std::string::npos) << refused.err;
}

// A bracket cut short is reported, in its warning and the summary, while
// the others are merged; the batch exits 1 and leaves no scratch file.
TEST(BatchTest, ADamagedBracketIsReportedWhileTheOthersFinish) {
  TempDir folder;
  WriteBrackets(folder, 4, 96, 64);
  const std::vector<std::uint8_t> whole = ReadWholeFile(folder.File("in/b02-1.png"));
  WriteWholeFile(folder.File("in/b02-1.png"), whole.data(), whole.size() / 2);
  const ToolRun run = RunTool(folder.path(), BatchArgs({"--jobs", "2"}));
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  for (const char* prefix : {"out/b00-0", "out/b01-0", "out/b03-0"}) {
    EXPECT_EQ(MergeOutputsFound(folder, prefix), kWholeMerge) << prefix;
  }
  EXPECT_EQ(MergeOutputsFound(folder, "out/b02-0"), 0);
  EXPECT_NE(run.err.find("bracket 3 (in/b02-0.png, 3 frames) failed: cannot read in/b02-1.png"),
            std::string::npos) << run.err;
  EXPECT_TRUE(std::regex_search(run.out, std::regex("\n  3 +3 +out/b02-0 .* FAILED: cannot read")))
      << run.out;
  EXPECT_NE(run.out.find("4 brackets: 3 merged, 0 skipped, 1 failed"), std::string::npos)
      << run.out;
  EXPECT_TRUE(ScratchFiles(folder).empty());
}

// A second run skips what is there, touching nothing; --force redoes it;
// --fuse writes one picture per bracket.
TEST(BatchTest, ExistingOutputsAreSkippedUnlessForced) {
  TempDir folder;
  WriteBrackets(folder, 2, 64, 48);
  ASSERT_EQ(RunTool(folder.path(), BatchArgs({})).exitCode, 0);
  const auto stamp = std::filesystem::last_write_time(folder.File("out/b00-0.exr"));
  std::filesystem::remove(folder.File("out/b01-0.exr"));  // any output counts as done
  const ToolRun again = RunTool(folder.path(), BatchArgs({}));
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(again.out.find("2 brackets: 0 merged, 2 skipped, 0 failed"), std::string::npos)
      << again.out;
  EXPECT_EQ(std::filesystem::last_write_time(folder.File("out/b00-0.exr")), stamp);
  const ToolRun forced = RunTool(folder.path(), BatchArgs({"--force"}));
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_NE(forced.out.find("2 brackets: 2 merged, 0 skipped"), std::string::npos) << forced.out;
  EXPECT_EQ(MergeOutputsFound(folder, "out/b01-0"), kWholeMerge);
  const ToolRun fused =
      RunTool(folder.path(), {"batch", "in", "-o", "fused", "--frames", "3", "--fuse"});
  EXPECT_EQ(fused.exitCode, 0) << fused.err;
  EXPECT_EQ(quorvel_hdr::LoadRgb8(folder.File("fused/b01-0.png")).width, 64);
  // The batch's own options do not go to the merges.
  EXPECT_EQ(RunTool(folder.path(), {"batch", "in", "-o", "out", "--", "-o", "x"}).exitCode, 2);
}

// Never more brackets running than --jobs, nor estimates beyond --memory
// (unless one alone exceeds it); the first round starts as many as fit.
TEST(BatchTest, JobsAndMemoryAreNeverExceeded) {
  TempDir folder;
  WriteBrackets(folder, 6, 160, 112);  // about 26 MB each by the estimate
  const struct {
    int jobs;
    int memory;
    int mostRunning;
  } cases[] = {{1, 4096, 1}, {3, 4096, 3}, {4, 60, 2}, {3, 10, 1}};
  const std::regex started("started: .* about ([0-9]+) MB \\(running ([0-9]+), ([0-9]+) MB of");
  for (const auto& c : cases) {
    SCOPED_TRACE("--jobs " + std::to_string(c.jobs) + " --memory " + std::to_string(c.memory));
    const ToolRun run = RunTool(folder.path(), BatchArgs({"--force", "--jobs",
                                                          std::to_string(c.jobs), "--memory",
                                                          std::to_string(c.memory)}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    int most = 0, starts = 0;
    for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), started);
         it != std::sregex_iterator(); ++it) {
      const int own = std::stoi((*it)[1]), running = std::stoi((*it)[2]),
                used = std::stoi((*it)[3]);
      ++starts;
      most = std::max(most, running);
      EXPECT_LE(running, c.jobs);
      if (running > 1) {
        EXPECT_LE(used, c.memory);
      }
      if (own > c.memory) {
        EXPECT_EQ(running, 1);
      }
    }
    EXPECT_EQ(starts, 6);
    EXPECT_EQ(most, c.mostRunning) << run.out;
    if (c.memory < 26) {
      EXPECT_NE(run.err.find("it runs alone"), std::string::npos);
    }
  }
}

// Portrait brackets as a camera stores them, the sensor's rows with EXIF
// Orientation 6 (JPEG) or 8 (PNG's eXIf chunk), beside the same brackets
// stored upright: every result comes out upright, the PNG brackets' the
// same as their upright twin's, the JPEG brackets' as close as the
// compression of turned blocks allows.
TEST(BatchTest, RotatedExifFramesComeOutUpright) {
  TempDir folder;
  std::filesystem::create_directories(folder.File("in"));
  const int width = 48, height = 64;  // portrait, upright
  const auto series =
      quorvel_hdr::ShootDemoSeries(width, height, quorvel_hdr::DemoCamera::kSrgb, 0, 1, 2);
  const std::uint32_t seconds[][2] = {{16, 1}, {2, 1}, {1, 4}};  // the frames' exposure times
  const struct {
    const char* name;
    const char* extension;
    int orientation;
    const char* minute;  // of the capture, five apart: one bracket each
  } brackets[] = {{"a", ".jpg", 1, "00"}, {"b", ".jpg", 6, "05"},
                  {"c", ".png", 8, "10"}, {"d", ".png", 1, "15"}};
  for (const auto& bracket : brackets) {
    for (int k = 0; k < 3; ++k) {
      const std::string path =
          folder.File(std::string("in/") + bracket.name + "-" + std::to_string(k) + bracket.extension);
      const std::string captured =
          std::string("2027:01:03 10:") + bracket.minute + ":0" + std::to_string(k);
      const RgbImage stored = bracket.orientation == 1
                                  ? series.frames[k]
                                  : StoredForOrientation(series.frames[k], bracket.orientation);
      if (std::string(bracket.extension) == ".jpg") {
        WriteJpegWithExposureTime(path, stored, seconds[k][0], seconds[k][1], captured.c_str(),
                                  bracket.orientation);
      } else {
        WritePngWithExif(path, stored,
                         ExifTiff(seconds[k][0], seconds[k][1], captured.c_str(), bracket.orientation));
      }
    }
  }
  const ToolRun merged = RunTool(folder.path(), {"batch", "in", "-o", "out"});
  ASSERT_EQ(merged.exitCode, 0) << merged.out << merged.err;
  EXPECT_NE(merged.out.find("4 brackets: 4 merged, 0 skipped, 0 failed"), std::string::npos)
      << merged.out;
  const ToolRun fused = RunTool(folder.path(), {"batch", "in", "-o", "fused", "--fuse"});
  ASSERT_EQ(fused.exitCode, 0) << fused.out << fused.err;
  // The merge's preview and the fused picture, of each bracket.
  const auto results = [&](const char* name) {
    const std::string stem = std::string(name) + "-0";
    return std::vector<RgbImage>{
        quorvel_hdr::LoadRgb8(folder.File(
            quorvel_hdr::MergeOutputsFor("out/" + stem, false, quorvel_hdr::DefaultMergeOutputs())
                .preview)),
        quorvel_hdr::LoadRgb8(folder.File("fused/" + stem + ".png"))};
  };
  const struct {
    const char* turned;
    const char* upright;
    double meanTolerance;  // mean |difference| in codes
  } pairs[] = {{"c", "d", 0.0}, {"b", "a", 2.0}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(std::string(pair.turned) + " against " + pair.upright);
    const std::vector<RgbImage> turned = results(pair.turned), upright = results(pair.upright);
    for (std::size_t r = 0; r < turned.size(); ++r) {
      ASSERT_EQ(turned[r].width, width) << "result " << r;
      ASSERT_EQ(turned[r].height, height) << "result " << r;
      double sum = 0.0;
      for (std::size_t i = 0; i < turned[r].pixels.size(); ++i) {
        sum += std::abs(int(turned[r].pixels[i]) - int(upright[r].pixels[i]));
      }
      EXPECT_LE(sum / turned[r].pixels.size(), pair.meanTolerance) << "result " << r;
    }
  }
}

// Ctrl-C in the middle: exit 130, no scratch file, every bracket's outputs
// all there or none; the next run finishes what is left and skips the rest.
TEST(BatchTest, CtrlCLeavesNothingPartialAndTheBatchResumes) {
  TempDir folder;
  WriteBrackets(folder, 24, 640, 426);
  const ToolRun stopped = RunToolInterrupted(folder.path(), BatchArgs({"--jobs", "2"}), 0.4);
  // A machine fast enough finishes before the interrupt comes; then every
  // bracket must be whole.
  EXPECT_TRUE(stopped.exitCode == 130 || stopped.exitCode == 0) << stopped.out << stopped.err;
  EXPECT_TRUE(ScratchFiles(folder).empty());
  int whole = 0;
  for (int b = 0; b < 24; ++b) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "out/b%02d-0", b);
    const int found = MergeOutputsFound(folder, prefix);
    EXPECT_TRUE(found == 0 || found == kWholeMerge) << prefix << ": " << found;
    whole += found == kWholeMerge ? 1 : 0;
  }
  if (stopped.exitCode == 0) {
    EXPECT_EQ(whole, 24);
  }
  const ToolRun resumed = RunTool(folder.path(), BatchArgs({"--jobs", "2"}));
  EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
  EXPECT_NE(resumed.out.find(std::to_string(whole) + " skipped, 0 failed"), std::string::npos)
      << resumed.out;
  EXPECT_EQ(MergeOutputsFound(folder, "out/b23-0"), kWholeMerge);
}

}  // namespace
}  // namespace quorvel_test
