// Exposure times are believed only when the frames agree: one frame, two
// frames with one time, and times whose order contradicts the frames' own
// brightness are refused naming the frames and the evidence, from --times
// and EXIF alike; --trust-times warns and goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "calibration/calibrated_response.h"
#include "exif_jpeg_fixture.h"
#include "pictures/picture_files.h"
#include "support/temp_dir.h"
#include "tool_runner.h"

namespace quorvel_test {
namespace {

using quorvel_hdr::RgbImage;

// A smooth scene photographed for seconds: codes in proportion to the
// time, clipped at 255, as a linear camera gives them.
RgbImage Exposure(double seconds) {
  const int width = 48, height = 32;
  RgbImage frame = quorvel_hdr::MakeRgbImage(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const double radiance = 20.0 + 6.0 * x + 3.0 * y + 10.0 * c;
        frame.pixels[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
            static_cast<std::uint8_t>(std::min(255.0, std::round(radiance * seconds)));
      }
    }
  }
  return frame;
}

struct TimesCase {
  const char* what;
  std::vector<std::string> args;
  int exitCode;
  std::string message;  // in the error or, with --trust-times, the warning
};

TEST(ExposureTimesTest, AreBelievedOnlyWhenTheFramesAgree) {
  TempDir folder;
  quorvel_hdr::WriteRgb8(folder.File("bright.png"), Exposure(1.0));
  quorvel_hdr::WriteRgb8(folder.File("dark.png"), Exposure(0.5));
  quorvel_hdr::WriteRgb8(folder.File("darkest.png"), Exposure(0.25));
  std::vector<TimesCase> cases = {
      {"times in the frames' order", {"merge", "-t", "1,1/2,1/4", "bright.png", "dark.png",
                                      "darkest.png"}, 0, ""},
      {"times reversed", {"merge", "-t", "1/4,1/2,1", "bright.png", "dark.png", "darkest.png"}, 1,
       "the exposure times contradict the frames: darkest.png (1 s) is the longer exposure, but "
       "darker than dark.png (1/2 s) (median codes "},
      {"two frames swapped", {"merge", "-t", "1,1/4,1/2", "bright.png", "dark.png",
                              "darkest.png"}, 1,
       "the exposure times contradict the frames: darkest.png (1/2 s) is the longer exposure, "
       "but darker than dark.png (1/4 s)"},
      {"all frames given one time", {"merge", "-t", "1/2,1/2,1/2", "bright.png", "dark.png",
                                     "darkest.png"}, 1,
       "bright.png and dark.png have the same exposure time, 1/2 s; a bracket needs a "
       "different time for each frame"},
      {"one frame only", {"merge", "-t", "1/2", "dark.png"}, 1,
       "one frame, dark.png (1/2 s), is no bracket"},
  };
  if (quorvel_hdr::imaging::CalibrationAvailable()) {
    cases.push_back({"calibrate with times reversed",
                     {"calibrate", "-t", "1/4,1", "bright.png", "darkest.png"}, 1,
                     "the exposure times contradict the frames: darkest.png (1 s) is the longer "
                     "exposure, but darker than bright.png"});
  }
  // A camera's EXIF times that contradict its frames: the same check.
  WriteJpegWithExposureTime(folder.File("bright.jpg"), Exposure(1.0), 1, 4);
  WriteJpegWithExposureTime(folder.File("dark.jpg"), Exposure(0.5), 1, 2);
  cases.push_back({"EXIF times reversed", {"merge", "bright.jpg", "dark.jpg"}, 1,
                   "the exposure times contradict the frames: dark.jpg (1/2 s) is the longer "
                   "exposure, but darker than bright.jpg (1/4 s) (median codes"});
  for (const TimesCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", "out/m", "--force"});
    if (args[0] == "calibrate") args.erase(args.end() - 3, args.end() - 1);
    const ToolRun run = RunTool(folder.path(), args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (c.exitCode == 0) continue;
    EXPECT_NE(run.err.find("quorvel-hdr: " + c.message), std::string::npos) << run.err;
    // (This scene is too plain to calibrate from; the refusal is the point.)
    if (args[0] == "calibrate") continue;
    args.push_back("--trust-times");
    const ToolRun trusted = RunTool(folder.path(), args);
    EXPECT_EQ(trusted.exitCode, 0) << trusted.err;
    EXPECT_NE(trusted.err.find("quorvel-hdr: warning: " + c.message), std::string::npos)
        << trusted.err;
    EXPECT_NE(trusted.err.find("going on anyway, as --trust-times asks"), std::string::npos);
  }
}

}  // namespace
}  // namespace quorvel_test
