// quorvel-hdr merge: the user's own bracketed series.
#include <algorithm>

#include "calibration/calibrated_response.h"
#include "commands/command_options.h"
#include "commands/commands.h"
#include "imaging/camera_tables.h"
#include "library/host_calls.h"
#include "pictures/exr_file.h"
#include "pictures/picture_codecs.h"
#include "pictures/picture_files.h"
#include "pictures/radiance_file.h"
#include "pictures/rgbe_writer.h"
#include "support/command_line.h"
#include "support/exposure_time.h"
#include "support/file_checks.h"
#include "support/messages.h"
#include "support/phase_timer.h"
#include "support/tool_error.h"
#include "support/worker_threads.h"
#include "workflow/exposure_checks.h"
#include "workflow/merge_steps.h"
#include "workflow/picture_steps.h"

namespace quorvel_hdr {
namespace {

struct MergeOptions {
  CommonOptions common;
  std::string prefix = "merged";
  std::string weightsFile, responseFile, timesText, methodName;
  std::string outputs = DefaultMergeOutputs();
  int jpegQuality = kJpegQuality;
  bool align = false, calibrate = false, keepFallback = false, exrFloat = false;
  bool trustTimes = false;
  bool deghost = false;
  int deghostReference = 0;  // 1.. the file so named, 0 the best exposed over what moved
  std::string deghostMask;
  std::vector<std::string> files;
};

MergeOptions ReadMergeOptions(const std::vector<std::string>& args) {
  MergeOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (TakeCommonOption(args, i, options.common)) continue;
    if (args[i] == "--out" || args[i] == "-o") {
      options.prefix = TakeValue(args, i);
    } else if (args[i] == "--times" || args[i] == "-t") {
      options.timesText = TakeValue(args, i);
    } else if (args[i] == "--weights") {
      options.weightsFile = TakeValue(args, i);
    } else if (args[i] == "--response") {
      options.responseFile = TakeValue(args, i);
    } else if (args[i] == "--calibrate") {
      options.calibrate = true;
    } else if (args[i] == "--method") {
      options.methodName = TakeValue(args, i);
    } else if (args[i] == "--align") {
      options.align = true;
    } else if (args[i] == "--trust-times") {
      options.trustTimes = true;
    } else if (args[i] == "--keep-fallback") {
      options.keepFallback = true;
    } else if (args[i] == "--outputs") {
      options.outputs = TakeValue(args, i);
    } else if (args[i] == "--jpeg-quality") {
      options.jpegQuality = ParseJpegQuality("merge", TakeValue(args, i));
    } else if (args[i] == "--exr-float") {
      options.exrFloat = true;
    } else if (args[i] == "--deghost") {
      options.deghost = true;
    } else if (args[i] == "--deghost-reference") {
      const std::string text = TakeValue(args, i);
      const bool digits = !text.empty() && text.size() <= 6 &&
                          text.find_first_not_of("0123456789") == std::string::npos;
      options.deghostReference = digits ? std::stoi(text) : 0;
      if (options.deghostReference < 1) {
        FailUsage("merge: --deghost-reference is the number of a file as given, from 1, not '" +
                  text + "'");
      }
    } else if (args[i] == "--deghost-mask") {
      options.deghostMask = TakeValue(args, i);
    } else if (!args[i].empty() && args[i][0] == '-') {
      FailUsage("merge: unknown option '" + args[i] + "'");
    } else {
      options.files.push_back(args[i]);
    }
  }
  ApplyCommonOptions(options.common);
  if (options.files.empty()) FailUsage("merge: name the bracketed PNG or JPEG files");
  if (options.calibrate && !options.responseFile.empty()) {
    FailUsage("merge: --calibrate recovers the response that --response would give; use one");
  }
  if (!options.methodName.empty() && !options.calibrate) {
    FailUsage("merge: --method chooses how --calibrate works; give --calibrate too");
  }
  if ((options.deghostReference > 0 || !options.deghostMask.empty()) && !options.deghost) {
    FailUsage("merge: --deghost-reference and --deghost-mask go with --deghost; give it too");
  }
  if (options.deghostReference > static_cast<int>(options.files.size())) {
    FailUsage("merge: --deghost-reference " + std::to_string(options.deghostReference) +
              " names no file: there are " + std::to_string(options.files.size()));
  }
  if (!options.deghostMask.empty() && ExtensionOf(options.deghostMask) != ".png") {
    FailUsage("merge: --deghost-mask writes a PNG picture; name it FILE.png");
  }
  if (options.exrFloat && !ExrAvailable()) {
    Fail("merge: --exr-float asks for an OpenEXR file, but this quorvel-hdr was built "
         "without OpenEXR");
  }
  return options;
}

int RunMerge(const std::vector<std::string>& args) {
  const MergeOptions options = ReadMergeOptions(args);
  const CommonOptions& common = options.common;
  const CalibrationMethod method = ParseCalibrationMethod("merge", options.methodName);
  std::vector<ExposureTime> times = TimesGiven("merge", options.timesText, options.files.size());
  if (options.calibrate && options.files.size() < 2) {
    FailUsage("merge: --calibrate needs at least two exposures of the scene");
  }
  if (options.calibrate && !imaging::CalibrationAvailable()) {
    Fail(std::string("merge: ") + imaging::kNoCalibrationMessage);
  }
  CameraTables tables = DefaultCameraTables();
  if (!options.weightsFile.empty()) LoadWeightsFile(options.weightsFile, tables);
  if (!options.responseFile.empty()) LoadResponseFile(options.responseFile, tables);

  const MergeOutputs outputs =
      MergeOutputsFor(options.prefix, options.calibrate, options.outputs);
  std::vector<std::string> asked = outputs.All();
  if (!options.deghostMask.empty()) asked.push_back(options.deghostMask);
  RefuseOverwrites(asked, common.force);

  std::vector<RgbImage> images = LoadPictures(options.files, common.lenient);
  RequireOneSize(images, options.files);
  const TimesSource source = times.empty() ? TimesSource::kExif : TimesSource::kCommandLine;
  if (times.empty()) times = ExposureTimesFromExif(options.files);
  const QuorvelExports exports = LoadQuorvelExports(common.libraryDir);
  CreateOutputFolders(asked);

  Bracket bracket = InMergeOrder(std::move(images), times, options.files);
  NoteFrames(bracket);
  RequireTimesAgree(bracket, source, options.trustTimes);
  if (options.align) AlignBracket(bracket, true);
  // Every output waits under its scratch name until all are whole: a merge
  // that fails or is cancelled half way leaves none of them, and the files
  // of an earlier run as they were.
  PendingOutputs pending;
  // The library writes its merge to a file; unless it was asked for, that
  // file stays a scratch file, removed when the merge ends whichever way.
  PendingOutputs unkept;
  const std::string radiancePath = outputs.radiance.empty()
                                       ? unkept.ScratchFor(options.prefix + ".radiance")
                                       : pending.ScratchFor(outputs.radiance);
  if (options.calibrate) {
    tables.response = CalibrateBracket(bracket, method, true);
    WriteResponseFiles(pending, outputs.responseTable, outputs.responsePlot, tables.response,
                       std::string("quorvel-hdr merge --calibrate --method ") +
                           CalibrationMethodName(method));
  }
  if (options.deghost) {
    int reference = -1;
    if (options.deghostReference > 0) {
      const std::vector<std::size_t> order = MergeOrder(times);
      const std::size_t given = static_cast<std::size_t>(options.deghostReference - 1);
      reference = static_cast<int>(std::find(order.begin(), order.end(), given) - order.begin());
    }
    RemoveBracketGhosts(bracket, tables, reference, pending, options.deghostMask, true);
  }
  const FloatImage merged = MergeBracket(exports, bracket, tables,
                                         radiancePath, !options.keepFallback, true);
  // The JPEG preview carries the capture time of the middle exposure.
  WriteMergedPictures(pending, exports, merged, outputs,
                      options.exrFloat ? ExrPixelType::kFloat : ExrPixelType::kHalf,
                      kPreviewWidth,
                      WritingFor(options.jpegQuality,
                                 bracket.names[bracket.names.size() / 2]));
  pending.Commit();
  std::vector<std::string> written;
  if (!outputs.radiance.empty()) {
    written.push_back(outputs.radiance + " (" + std::to_string(bracket.Width()) + "x" +
                      std::to_string(bracket.Height()) + "; resize it with --source-size " +
                      std::to_string(bracket.Width()) + "x" + std::to_string(bracket.Height()) +
                      ")");
  }
  for (const std::string* path : {&outputs.hdr, &outputs.exr}) {
    if (!path->empty()) written.push_back(*path);
  }
  if (options.calibrate) {
    written.push_back(outputs.responseTable + " (the calibrated response)");
    written.push_back(outputs.responsePlot);
  }
  if (!options.deghostMask.empty()) {
    written.push_back(options.deghostMask + " (where ghosts were removed)");
  }
  for (const std::string* path : {&outputs.preview, &outputs.jpegPreview}) {
    if (!path->empty()) written.push_back(*path);
  }
  std::string list;
  for (std::size_t i = 0; i < written.size(); ++i) {
    list += (i == 0 ? "" : i + 1 == written.size() ? " and " : ", ") + written[i];
  }
  Note("Wrote %s\n", list.c_str());
  if (common.verbose) PrintVerboseReport();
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
    "      --outputs LIST     what to write, comma-separated (default: exr,preview;\n"
    "                         hdr,preview in a build without OpenEXR): radiance\n"
    "                         (PREFIX.radiance, the merge's own file: three floats\n"
    "                         per pixel, no header; its size is printed), hdr\n"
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
