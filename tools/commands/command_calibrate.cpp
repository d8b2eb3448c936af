// quorvel-hdr calibrate: the camera's response from a bracketed series.
#include <string>
#include <vector>

#include "commands/command_options.h"
#include "commands/commands.h"
#include "support/command_line.h"
#include "support/tool_error.h"
#include "workflow/calibrate_job.h"
#include "workflow/merge_steps.h"

namespace quorvel_hdr {
namespace {

int RunCalibrate(const std::vector<std::string>& args) {
  CommonOptions common;
  CalibrateJob job;
  std::string timesText, methodName;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (TakeCommonOption(args, i, common)) continue;
    if (args[i] == "--out" || args[i] == "-o") {
      job.table = TakeValue(args, i);
    } else if (args[i] == "--times" || args[i] == "-t") {
      timesText = TakeValue(args, i);
    } else if (args[i] == "--method") {
      methodName = TakeValue(args, i);
    } else if (args[i] == "--align") {
      job.align = true;
    } else if (args[i] == "--trust-times") {
      job.trustTimes = true;
    } else if (!args[i].empty() && args[i][0] == '-') {
      FailUsage("calibrate: unknown option '" + args[i] + "'");
    } else {
      job.files.push_back(args[i]);
    }
  }
  ApplyCommonOptions(common);
  if (job.files.size() < 2) {
    FailUsage("calibrate: name at least two bracketed PNG or JPEG files of one scene");
  }
  job.method = ParseCalibrationMethod("calibrate", methodName);
  job.plot = ResponsePlotPath(job.table);
  if (job.plot == job.table) {
    FailUsage("calibrate: the plot goes beside the response file as a .png; name the "
              "response file otherwise (response.txt, say)");
  }
  job.times = TimesGiven("calibrate", timesText, job.files.size());
  RunCalibrateJob(job, common);
  return 0;
}

}  // namespace

const Command kCalibrateCommand = {
    "calibrate", "recover the camera's response from a bracketed series",
    "Usage: quorvel-hdr calibrate [OPTION]... IMAGE...\n"
    "Recover the camera's response, channel by channel, from a bracketed series\n"
    "of 8-bit RGB PNG or JPEG files of one scene, and write it to FILE as 256\n"
    "lines of three numbers, the format 'quorvel-hdr merge --response FILE'\n"
    "reads, with a plot of the three curves beside it (FILE's name with .png:\n"
    "the code across, a grey line every 32 codes; the log of the response up, a\n"
    "grey line per stop; channel 0 red, 1 green, 2 blue). A calibration knows\n"
    "the response only up to a factor: each curve is fixed at code 128, where it\n"
    "takes the sRGB curve's value, so radiance keeps the default's scale.\n"
    "\n"
    "Options:\n"
    "  -t, --times T1,T2,...  the exposure times in seconds (2, 0.5, 1/250), in\n"
    "                         the order of the files; without it, each file's\n"
    "                         EXIF exposure time\n"
    "  -o, --out FILE         the response file (default: response.txt)\n"
    "      --method M         debevec (Debevec and Malik's least squares with a\n"
    "                         smoothness term, the default) or robertson\n"
    "                         (Robertson et al.'s iteration)\n"
    "      --align            align handheld frames first, as merge --align does\n"
    "      --trust-times      go on when the times disagree with the frames, as\n"
    "                         merge --trust-times does\n",
    RunCalibrate};

}  // namespace quorvel_hdr
