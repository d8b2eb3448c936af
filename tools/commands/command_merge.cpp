// quorvel-hdr merge: the user's own bracketed series.
#include <string>
#include <vector>

#include "commands/command_options.h"
#include "commands/commands.h"
#include "pictures/exr_file.h"
#include "pictures/picture_files.h"
#include "support/command_line.h"
#include "support/tool_error.h"
#include "workflow/merge_job.h"
#include "workflow/merge_steps.h"

namespace quorvel_hdr {
namespace {

struct MergeOptions {
  CommonOptions common;
  MergeJob job;
  std::string timesText, methodName;
};

MergeOptions ReadMergeOptions(const std::vector<std::string>& args) {
  MergeOptions options;
  MergeJob& job = options.job;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (TakeCommonOption(args, i, options.common)) continue;
    if (args[i] == "--out" || args[i] == "-o") {
      job.prefix = TakeValue(args, i);
    } else if (args[i] == "--times" || args[i] == "-t") {
      options.timesText = TakeValue(args, i);
    } else if (args[i] == "--weights") {
      job.weightsFile = TakeValue(args, i);
    } else if (args[i] == "--response") {
      job.responseFile = TakeValue(args, i);
    } else if (args[i] == "--calibrate") {
      job.calibrate = true;
    } else if (args[i] == "--method") {
      options.methodName = TakeValue(args, i);
    } else if (args[i] == "--align") {
      job.align = true;
    } else if (args[i] == "--trust-times") {
      job.trustTimes = true;
    } else if (args[i] == "--keep-fallback") {
      job.keepFallback = true;
    } else if (args[i] == "--outputs") {
      job.outputs = TakeValue(args, i);
    } else if (args[i] == "--jpeg-quality") {
      job.jpegQuality = ParseJpegQuality("merge", TakeValue(args, i));
    } else if (args[i] == "--exr-float") {
      job.exrFloat = true;
    } else if (args[i] == "--deghost") {
      job.deghost = true;
    } else if (args[i] == "--deghost-reference") {
      const std::string text = TakeValue(args, i);
      const bool digits = !text.empty() && text.size() <= 6 &&
                          text.find_first_not_of("0123456789") == std::string::npos;
      job.deghostReference = digits ? std::stoi(text) : 0;
      if (job.deghostReference < 1) {
        FailUsage("merge: --deghost-reference is the number of a file as given, from 1, not '" +
                  text + "'");
      }
    } else if (args[i] == "--deghost-mask") {
      job.deghostMask = TakeValue(args, i);
    } else if (!args[i].empty() && args[i][0] == '-') {
      FailUsage("merge: unknown option '" + args[i] + "'");
    } else {
      job.files.push_back(args[i]);
    }
  }
  ApplyCommonOptions(options.common);
  if (job.files.empty()) FailUsage("merge: name the bracketed PNG or JPEG files");
  if (job.calibrate && !job.responseFile.empty()) {
    FailUsage("merge: --calibrate recovers the response that --response would give; use one");
  }
  if (!options.methodName.empty() && !job.calibrate) {
    FailUsage("merge: --method chooses how --calibrate works; give --calibrate too");
  }
  if ((job.deghostReference > 0 || !job.deghostMask.empty()) && !job.deghost) {
    FailUsage("merge: --deghost-reference and --deghost-mask go with --deghost; give it too");
  }
  if (job.deghostReference > static_cast<int>(job.files.size())) {
    FailUsage("merge: --deghost-reference " + std::to_string(job.deghostReference) +
              " names no file: there are " + std::to_string(job.files.size()));
  }
  if (!job.deghostMask.empty() && ExtensionOf(job.deghostMask) != ".png") {
    FailUsage("merge: --deghost-mask writes a PNG picture; name it FILE.png");
  }
  job.method = ParseCalibrationMethod("merge", options.methodName);
  job.times = TimesGiven("merge", options.timesText, job.files.size());
  if (job.calibrate && job.files.size() < 2) {
    FailUsage("merge: --calibrate needs at least two exposures of the scene");
  }
  return options;
}

int RunMerge(const std::vector<std::string>& args) {
  const MergeOptions options = ReadMergeOptions(args);
  RunMergeJob(options.job, options.common);
  return 0;
}

}  // namespace

const Command kMergeCommand = {
    "merge", "merge your own bracketed PNG or JPEG files",
    "Usage: quorvel-hdr merge [OPTION]... IMAGE...\n"
    "Merge a bracketed series of 8-bit RGB PNG or JPEG files of one size into\n"
    "PREFIX.exr (OpenEXR) and PREFIX-preview.png (tone-mapped with Drago et al.'s\n"
    "operator, as 'quorvel-hdr tonemap' does by default); --outputs chooses\n"
    "others. The exposure times are printed as they were given. Frames are\n"
    "turned upright as their EXIF orientation says.\n"
    "\n"
    "Pixels that no exposure weighs (clipped, or black, in every frame) are\n"
    "counted and repaired: a pixel clipped in every frame takes the brightest\n"
    "value the series can prove (the top usable code of its shortest exposure),\n"
    "one black in every frame the darkest, and the channels of a pixel are\n"
    "repaired together, so that a clipped highlight stays neutral.\n"
    "\n"
    "Options:\n"
    "  -t, --times T1,T2,...  the exposure times in seconds (2, 0.5, 1/250), in\n"
    "                         the order of the files; without it, each file's\n"
    "                         EXIF exposure time\n"
    "  -o, --out PREFIX       where the results go (default: merged)\n"
    "      --weights FILE     256 weights, one per code (default: a hat over the\n"
    "                         linear value of each code)\n"
    "      --response FILE    256 response values, or 256 lines of three for\n"
    "                         channels 0, 1, 2 (default: the inverse sRGB curve)\n"
    "      --calibrate        recover the camera's response from the series and\n"
    "                         merge with it; it is written to PREFIX-response.txt\n"
    "                         (as --response reads it) and plotted in\n"
    "                         PREFIX-response.png\n"
    "      --method M         how --calibrate works: debevec (Debevec and Malik's\n"
    "                         least squares, the default) or robertson (Robertson\n"
    "                         et al.'s iteration)\n"
    "      --align            align handheld frames first: each is shifted by whole\n"
    "                         pixels onto the middle exposure (Ward's median\n"
    "                         threshold bitmaps), its shift printed; the result is\n"
    "                         cut to the part every frame covers, smaller than the\n"
    "                         frames by the spread of the shifts (nothing is\n"
    "                         resampled or made up at the borders)\n"
    "      --trust-times      merge even when the times disagree with the frames:\n"
    "                         one frame only, two frames with one time, or a\n"
    "                         longer exposure darker than a shorter one (the\n"
    "                         median of the codes neither clipped); each is\n"
    "                         refused without it, naming the frames\n"
    "      --keep-fallback    leave the pixels no exposure weighs as the library\n"
    "                         gives them (its darkest value, channel by channel)\n"
    "      --outputs LIST     what to write, comma-separated (default: exr,preview):\n"
    "                         radiance (PREFIX.radiance, the merge's own file:\n"
    "                         three floats per pixel, no header; its size is\n"
    "                         printed), hdr\n"
    "                         (PREFIX.hdr, Radiance RGBE), exr (PREFIX.exr),\n"
    "                         preview (PREFIX-preview.png, with the sRGB chunk),\n"
    "                         jpeg-preview (PREFIX-preview.jpg, with the EXIF\n"
    "                         capture time of the middle exposure), or all (all\n"
    "                         but jpeg-preview)\n"
    "      --jpeg-quality N   the JPEG preview's quality, 1 to 100 (default: 92)\n"
    "      --exr-float        write PREFIX.exr with 32-bit floats (default: 16-bit\n"
    "                         half floats)\n"
    "      --deghost          remove the ghosts of what moved between the frames:\n"
    "                         where a frame's radiance disagrees with a reference\n"
    "                         frame's beyond the camera's noise (the mask cleaned\n"
    "                         of specks and pin holes, widened by 2 pixels), its\n"
    "                         codes become those the reference's radiance gives\n"
    "                         at its exposure; the reference is the frame best\n"
    "                         exposed over what moved, and what moved is shown\n"
    "                         where it saw it. Prints the area treated per frame\n"
    "      --deghost-reference N  the reference is the N-th file as given (from 1)\n"
    "      --deghost-mask FILE.png  write where ghosts were removed as a grey\n"
    "                         picture: black untouched, brighter the more frames\n"
    "                         were treated, white all but the reference\n",
    RunMerge};

}  // namespace quorvel_hdr
