// quorvel-hdr as a command-line tool: its help, version and quiet mode, a
// bare invocation, the exposure times as given, and the rule for a missing
// output folder (created, once every input has been checked).
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "exif_jpeg_fixture.h"
#include "pictures/picture_files.h"
#include "support/exposure_time.h"
#include "support/temp_dir.h"
#include "support/tool_error.h"
#include "tool_runner.h"

namespace quorvel_test {
namespace {

bool StartsWith(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Every line of a help fits an 80-column terminal (and help2man's page).
void ExpectNarrowLines(const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 79u) << line;
  }
}

TEST(CommandLineTest, HelpAndVersionAnswerOnStandardOutput) {
  const std::string overview = "Usage: quorvel-hdr COMMAND [OPTION]...";
  const struct {
    std::vector<std::string> args;
    std::string start;  // how the output begins
    std::vector<std::string> holds;
    std::vector<std::string> lacks;
  } cases[] = {
      {{"--help"}, overview, {"  demo ", "  merge ", "  resize ", "--lenient", "--version",
                              "Exit status:"}, {}},
      {{"-h"}, overview, {"Options of every command:"}, {}},
      {{"help"}, overview, {"QUORVEL_LIB_DIR"}, {}},
      {{"help", "merge"}, "Usage: quorvel-hdr merge [OPTION]... IMAGE...",
       {"--times T1,T2,...", "--response FILE", "Options of every command:", "--quiet"},
       {"--source-size", overview}},
      {{"merge", "--help"}, "Usage: quorvel-hdr merge ", {"--weights FILE"}, {}},
      {{"merge", "a.png", "-t", "1", "-h"}, "Usage: quorvel-hdr merge ", {}, {}},
      {{"help", "resize"}, "Usage: quorvel-hdr resize [OPTION]... INPUT OUTPUT",
       {"--source-size WxH", "--cubic A", "--lenient"}, {"--times"}},
      {{"resize", "--help"}, "Usage: quorvel-hdr resize ", {}, {}},
      {{"help", "demo"}, "Usage: quorvel-hdr demo [OPTION]...", {"--out DIR", "--size WxH"},
       {"--times"}},
      {{"demo", "--size", "bad", "--help"}, "Usage: quorvel-hdr demo ", {}, {}},
      {{"--version"}, "quorvel-hdr (Quorvel) " QUORVEL_VERSION "\nCopyright (c) ",
       {"\nThis build:\n", "  EXIF exposure times: ", "  EXIF orientation: honoured",
        "  OpenEXR (.exr): ", "  response calibration: ", "  PNG through ", "  JPEG through "}, {}},
      {{"merge", "--version"}, "quorvel-hdr (Quorvel) " QUORVEL_VERSION "\n", {}, {}},
  };
  TempDir folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    const ToolRun run = RunTool(folder.path(), c.args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(StartsWith(run.out, c.start)) << run.out;
    for (const std::string& part : c.holds) EXPECT_TRUE(Contains(run.out, part)) << part;
    for (const std::string& part : c.lacks) EXPECT_FALSE(Contains(run.out, part)) << part;
    ExpectNarrowLines(run.out);
  }
  // Nothing was run: no picture, no folder.
  EXPECT_TRUE(FilesBelow(folder.path()).empty());
}

// Without a command there is nothing to do: the usage goes to standard
// error with the exit code of a command-line mistake, and nothing is written
// (the demo once ran here, into ./out/demo).
TEST(CommandLineTest, BareInvocationPrintsTheUsageAndWritesNothing) {
  TempDir folder;
  const ToolRun run = RunTool(folder.path(), {});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(StartsWith(run.err, "Usage: quorvel-hdr COMMAND [OPTION]...")) << run.err;
  EXPECT_TRUE(FilesBelow(folder.path()).empty());
}

TEST(CommandLineTest, MistakesAboutCommandsAreUsageErrors) {
  const struct {
    std::vector<std::string> args;
    const char* message;
    const char* pointer;  // the second line
  } cases[] = {
      {{"--force"}, "name the command first: quorvel-hdr COMMAND [OPTION]...",
       "run 'quorvel-hdr --help' for usage"},
      {{"help", "stack"}, "help: no command named 'stack'", "run 'quorvel-hdr --help' for usage"},
      {{"help", "merge", "resize"}, "help: name one command", "run 'quorvel-hdr --help' for usage"},
      {{"merge", "--quiet", "--verbose", "-t", "1", "a.png"},
       "--quiet and --verbose contradict each other; give one",
       "run 'quorvel-hdr help merge' for its usage"},
      {{"resize", "--frobnicate"}, "resize: unknown option '--frobnicate'",
       "run 'quorvel-hdr help resize' for its usage"},
  };
  TempDir folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const ToolRun run = RunTool(folder.path(), c.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("quorvel-hdr: ") + c.message + "\n" + c.pointer + "\n");
  }
}

// --quiet: no notes on standard output and no progress on standard error;
// the results are the same files.
TEST(CommandLineTest, QuietRunsSayNothingAndWriteTheSame) {
  TempDir folder;
  const ToolRun loud = RunTool(folder.path(), {"demo", "--size", "64x48", "--out", "loud"});
  const ToolRun quiet = RunTool(folder.path(), {"demo", "--size", "64x48", "--out", "quiet", "-q"});
  ASSERT_EQ(loud.exitCode, 0) << loud.err;
  ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_FALSE(loud.out.empty());
  EXPECT_FALSE(loud.err.empty());  // the progress lines
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "");
  const std::set<std::string> files = FilesBelow(folder.File("loud"));
  EXPECT_EQ(FilesBelow(folder.File("quiet")), files);
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadWholeFile(folder.File("loud/" + name)), ReadWholeFile(folder.File("quiet/" + name)));
  }
  // Errors still speak.
  const ToolRun failed = RunTool(folder.path(), {"resize", "gone.png", "o.png", "--width", "4",
                                                 "--quiet"});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(failed.err, "quorvel-hdr: cannot read gone.png: no such file or no permission\n");
}

TEST(CommandLineTest, ExposureTimesAreShownAsGiven) {
  const struct {
    const char* given;
    double seconds;
    const char* shown;
  } typed[] = {{"1/2048", 1.0 / 2048, "1/2048 s"}, {"0.5", 0.5, "0.5 s"},
               {"2", 2.0, "2 s"},               {" 1/4 ", 0.25, "1/4 s"},
               {"2/8", 0.25, "2/8 s"},          {"1e-3", 0.001, "1e-3 s"}};
  for (const auto& c : typed) {
    SCOPED_TRACE(c.given);
    const quorvel_hdr::ExposureTime time = quorvel_hdr::ParseExposureTime(c.given);
    EXPECT_DOUBLE_EQ(time.seconds, c.seconds);
    EXPECT_EQ(quorvel_hdr::Describe(time), c.shown);
  }
  // A camera's fraction in lowest terms.
  const struct {
    std::uint32_t numerator, denominator;
    const char* shown;
  } fractions[] = {{1, 250, "1/250 s"}, {10, 300, "1/30 s"}, {20, 10, "2 s"},
                   {3, 10, "3/10 s"},   {1, 1, "1 s"},      {30, 1, "30 s"}};
  for (const auto& c : fractions) {
    SCOPED_TRACE(c.shown);
    const quorvel_hdr::ExposureTime time =
        quorvel_hdr::ExposureTimeFromFraction(c.numerator, c.denominator);
    EXPECT_EQ(quorvel_hdr::Describe(time), c.shown);
    EXPECT_DOUBLE_EQ(time.seconds, static_cast<double>(c.numerator) / c.denominator);
  }

  // The merge lists its files longest first, each with its time as given.
  TempDir folder;
  for (const char* name : {"a.png", "b.png", "c.png"}) {
    quorvel_hdr::WriteRgb8(folder.File(name), UniformPicture(4, 4, 100));
  }
  const ToolRun typedRun =
      RunTool(folder.path(), {"merge", "--outputs", "all", "--times", "1/2048,0.5,2", "a.png", "b.png", "c.png"});
  ASSERT_EQ(typedRun.exitCode, 0) << typedRun.err;
  EXPECT_TRUE(Contains(typedRun.out, "c.png                            2 s\n"
                                     "  b.png                            0.5 s\n"
                                     "  a.png                            1/2048 s\n"))
      << typedRun.out;
  WriteJpegWithExposureTime(folder.File("d.jpg"), UniformPicture(8, 8, 90), 10, 300);
  WriteJpegWithExposureTime(folder.File("e.jpg"), UniformPicture(8, 8, 40), 1, 2048);
  const ToolRun exifRun = RunTool(folder.path(), {"merge", "--outputs", "all", "d.jpg", "e.jpg", "-o", "exif"});
  ASSERT_EQ(exifRun.exitCode, 0) << exifRun.err;
  EXPECT_TRUE(Contains(exifRun.out, "d.jpg                            1/30 s\n")) << exifRun.out;
  EXPECT_TRUE(Contains(exifRun.out, "e.jpg                            1/2048 s\n")) << exifRun.out;
  // The demo's six, from 16 s to 1/2048 s.
  const ToolRun demo = RunTool(folder.path(), {"demo", "--size", "32x32", "--out", "d"});
  ASSERT_EQ(demo.exitCode, 0) << demo.err;
  for (const char* shown : {" 16 s\n", " 2 s\n", " 1/4 s\n", " 1/32 s\n", " 1/256 s\n",
                            " 1/2048 s\n"}) {
    EXPECT_TRUE(Contains(demo.out, shown)) << shown;
  }
}

// A missing output folder is created, however deep, by every command; only
// once every input has been checked, so a run that stops at a mistake leaves
// no folder. A folder that cannot be made (a file stands in the way) is a
// failure naming it.
TEST(CommandLineTest, MissingOutputFoldersAreCreatedOnceTheInputsAreGood) {
  TempDir folder;
  quorvel_hdr::WriteRgb8(folder.File("a.png"), RandomPicture(8, 6, 1));
  quorvel_hdr::WriteRgb8(folder.File("b.png"), RandomPicture(8, 6, 2));
  const std::string note = "a file\n";
  WriteWholeFile(folder.File("plain"), note.data(), note.size());
  const struct {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
    const char* written;  // a file the run leaves, or the folder it must not
  } cases[] = {
      {"merge", {"merge", "-t", "1,1/4", "-o", "m1/deeper/m", "a.png", "b.png"}, 0,
       "m1/deeper/m-preview.png"},
      {"resize", {"resize", "a.png", "r1/deeper/out.png", "--width", "4"}, 0, "r1/deeper/out.png"},
      {"demo", {"demo", "--size", "16x16", "--out", "d1/deeper"}, 0, "d1/deeper/contact-sheet.png"},
      {"merge, an input missing", {"merge", "-t", "1,1/4", "-o", "m2/m", "a.png", "gone.png"}, 1,
       "m2"},
      {"resize, an input missing", {"resize", "gone.png", "r2/out.png", "--width", "4"}, 1, "r2"},
      {"merge, a file in the way", {"merge", "-t", "1,1/4", "-o", "plain/m", "a.png", "b.png"}, 1,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun run = RunTool(folder.path(), c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (c.written == nullptr) {
      EXPECT_TRUE(StartsWith(run.err, "quorvel-hdr: cannot create the folder plain: ")) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    } else {
      EXPECT_EQ(FileExists(folder.File(c.written)), c.exitCode == 0) << c.written;
    }
  }
}

}  // namespace
}  // namespace quorvel_test
