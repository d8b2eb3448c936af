// The built-in sample, end to end on a small size.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "pictures/picture_files.h"
#include "support/temp_dir.h"
#include "tool_runner.h"

namespace quorvel_test {
namespace {

double Figure(const std::string& text, const std::string& label) {
  const std::regex pattern(label + ": ([0-9.]+) %");
  std::smatch match;
  if (!std::regex_search(text, match, pattern)) {
    ADD_FAILURE() << "no '" << label << "' in:\n" << text;
    return 1e9;
  }
  return std::stod(match[1]);
}

TEST(DemoTest, MergesTheSampleCloseToItsKnownRadianceAndLeavesEveryPicture) {
  TempDir folder;
  const ToolRun run = RunTool(folder.path(), {"demo", "--size", "160x112", "--out", "demo"});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  // The series is noisy 8-bit data; at this bracketing the merge lands well
  // within these bounds (about 0.8 % and 5 %). A wrong exposure, table or
  // argument order misses them by far.
  EXPECT_LT(Figure(run.out, "median relative error"), 1.5);
  EXPECT_LT(Figure(run.out, "99th percentile relative error"), 8.0);
  EXPECT_NE(run.out.find("Pixels no exposure weighs: 0\n"), std::string::npos) << run.out;

  for (const char* name : {"exposure-0.png", "exposure-5.png", "preview.png"}) {
    SCOPED_TRACE(name);
    const quorvel_hdr::RgbImage picture = quorvel_hdr::LoadRgb8(folder.File(std::string("demo/") + name));
    EXPECT_GT(picture.width, 0);
  }
  EXPECT_EQ(quorvel_hdr::LoadRgb8(folder.File("demo/preview.png")).width, 80);
  const quorvel_hdr::RgbImage sheet = quorvel_hdr::LoadRgb8(folder.File("demo/contact-sheet.png"));
  EXPECT_GT(sheet.width, 4 * 40);
  EXPECT_EQ(ReadWholeFile(folder.File("demo/merged.radiance")).size(), 160u * 112 * 12);
  EXPECT_EQ(quorvel_hdr::LoadHdr(folder.File("demo/merged.hdr")).width, 160);
  EXPECT_EQ(quorvel_hdr::LoadHdr(folder.File("demo/merged-half.hdr")).height, 56);

  // Not a terminal: the progress is plain lines, ending at 100 % per task.
  for (const char* line : {"merge: 0%\n", "merge: 100%\n", "rescale: 100%\n", "preview: 100%\n"}) {
    EXPECT_NE(run.err.find(line), std::string::npos) << line << " missing in:\n" << run.err;
  }
  EXPECT_EQ(run.err.find('\r'), std::string::npos);

  // The merge subcommand on the demo's own series, named in another order,
  // gives the same radiance file to the byte.
  const ToolRun merge = RunTool(
      folder.path(), {"merge", "--outputs", "all", "--times", "1/32,16,1/2048,2,1/256,1/4", "demo/exposure-3.png",
                      "demo/exposure-0.png", "demo/exposure-5.png", "demo/exposure-1.png",
                      "demo/exposure-4.png", "demo/exposure-2.png", "-o", "again"});
  ASSERT_EQ(merge.exitCode, 0) << merge.err;
  EXPECT_EQ(ReadWholeFile(folder.File("again.radiance")),
            ReadWholeFile(folder.File("demo/merged.radiance")));

  // A second run into the same folder refuses to overwrite anything.
  const std::vector<std::uint8_t> before = ReadWholeFile(folder.File("demo/contact-sheet.png"));
  const ToolRun again = RunTool(folder.path(), {"demo", "--size", "160x112", "--out", "demo"});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("exists; use --force to overwrite it"), std::string::npos) << again.err;
  EXPECT_EQ(ReadWholeFile(folder.File("demo/contact-sheet.png")), before);
  const ToolRun forced =
      RunTool(folder.path(), {"demo", "--size", "160x112", "--out", "demo", "--force"});
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
}

// The host's own work is split over threads in blocks fixed by the picture
// alone, so every file comes out the same whatever the thread count. The
// size gives every loop several blocks (the per-pixel ones hold 65536).
TEST(DemoTest, GivesTheSameFilesOnOneThreadAsOnMany) {
  TempDir folder;
  for (const char* threads : {"1", "5"}) {
    const ToolRun run = RunTool(folder.path(), {"demo", "--size", "333x217", "--out", threads},
                                {std::string("QUORVEL_HDR_THREADS=") + threads});
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  const std::set<std::string> files = FilesBelow(folder.File("1"));
  EXPECT_EQ(files.size(), 15u);
  EXPECT_EQ(FilesBelow(folder.File("5")), files);
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadWholeFile(folder.File("1/" + name)), ReadWholeFile(folder.File("5/" + name)));
  }
}

// --verbose: which picture libraries and how many threads, then one line a
// phase with its seconds, the rest and the total.
TEST(DemoTest, VerboseShowsWhereTheTimeWent) {
  TempDir folder;
  const ToolRun run = RunTool(folder.path(), {"demo", "--size", "64x48", "--out", "d", "--verbose"},
                              {"QUORVEL_HDR_THREADS=3"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::size_t report = run.out.find("PNG through ");
  ASSERT_NE(report, std::string::npos) << run.out;
  const std::string text = run.out.substr(report);
  EXPECT_TRUE(std::regex_search(
      text, std::regex("^PNG through [^,\\n]+, JPEG through [^;\\n]+; 3 threads for the host's "
                       "own work\\nTime, seconds:\\n")))
      << text;
  double sum = 0.0, total = 0.0;
  for (const char* phase : {"scene and camera", "decode", "align", "calibrate", "library calls",
                            "repair", "tone map", "encode", "other", "total"}) {
    SCOPED_TRACE(phase);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(
        text, match, std::regex(std::string("\\n  ") + phase + " +([0-9]+\\.[0-9]{3})\\n")))
        << text;
    const double seconds = std::stod(match[1]);
    (std::string(phase) == "total" ? total : sum) += seconds;
  }
  // The phases and the rest add up to the total, to the printed rounding.
  EXPECT_NEAR(sum, total, 0.004);
  // Without --verbose, no report.
  const ToolRun quiet = RunTool(folder.path(), {"demo", "--size", "64x48", "--out", "d", "--force"});
  EXPECT_EQ(quiet.out.find("Time, seconds"), std::string::npos);
}

}  // namespace
}  // namespace quorvel_test
