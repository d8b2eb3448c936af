// quorvel-hdr fuse: a bracket blended straight into a picture to look at,
// by exposure fusion, with no radiance in between.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <stdexcept>

#include "commands/command_options.h"
#include "commands/commands.h"
#include "fusion/exposure_fusion.h"
#include "ghosts/ghost_removal.h"
#include "imaging/camera_tables.h"
#include "pictures/picture_files.h"
#include "support/command_line.h"
#include "support/file_checks.h"
#include "support/messages.h"
#include "support/pending_outputs.h"
#include "support/phase_timer.h"
#include "support/progress_bar.h"
#include "support/tool_error.h"
#include "support/worker_threads.h"
#include "workflow/merge_steps.h"
#include "workflow/picture_steps.h"

namespace quorvel_hdr {
namespace {

struct FuseOptions {
  CommonOptions common;
  std::string output = "fused.png";
  fusion::FusionExponents exponents;
  bool align = false, deghost = false;
  int jpegQuality = kJpegQuality;
  std::vector<std::string> files;
};

float ParseExponent(const std::vector<std::string>& args, std::size_t& i) {
  const std::string option = args[i];
  const float value = ParseFloat(TakeValue(args, i), "fuse: " + option);
  if (value < 0.0f) FailUsage("fuse: " + option + " must not be negative");
  return value;
}

FuseOptions ReadFuseOptions(const std::vector<std::string>& args) {
  FuseOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (TakeCommonOption(args, i, options.common)) continue;
    if (args[i] == "--out" || args[i] == "-o") {
      options.output = TakeValue(args, i);
    } else if (args[i] == "--contrast-exponent") {
      options.exponents.contrast = ParseExponent(args, i);
    } else if (args[i] == "--saturation-exponent") {
      options.exponents.saturation = ParseExponent(args, i);
    } else if (args[i] == "--exposedness-exponent") {
      options.exponents.wellExposedness = ParseExponent(args, i);
    } else if (args[i] == "--jpeg-quality") {
      options.jpegQuality = ParseJpegQuality("fuse", TakeValue(args, i));
    } else if (args[i] == "--align") {
      options.align = true;
    } else if (args[i] == "--deghost") {
      options.deghost = true;
    } else if (!args[i].empty() && args[i][0] == '-') {
      FailUsage("fuse: unknown option '" + args[i] + "'");
    } else {
      options.files.push_back(args[i]);
    }
  }
  ApplyCommonOptions(options.common);
  if (options.files.size() < 2) {
    FailUsage(options.files.empty()
                  ? "fuse: name the bracketed PNG or JPEG files"
                  : "fuse: a fusion blends two or more exposures of one scene; name them all");
  }
  if (KindOf(options.output) != PictureKind::kRgb8) {
    FailUsage("fuse: the fused picture goes to a .png or .jpg file, not '" + options.output +
              "'");
  }
  return options;
}

// The frames in the order the alignment wants a bracket, brightest first
// as a merge's is longest exposure first: a fusion is given no exposure
// times, and a frame's mean code orders a bracket as its times would.
Bracket InBrightnessOrder(std::vector<RgbImage> frames, const std::vector<std::string>& names) {
  std::vector<ExposureTime> brightness;
  for (const RgbImage& frame : frames) {
    std::uint64_t sum = 0;
    for (std::uint8_t code : frame.pixels) sum += code;
    // Positive, as a time must be; the empty text tells the notes there is
    // no time to show.
    brightness.push_back({1.0 + static_cast<double>(sum) / frame.pixels.size(), ""});
  }
  return InMergeOrder(std::move(frames), brightness, names);
}

int RunFuse(const std::vector<std::string>& args) {
  const FuseOptions options = ReadFuseOptions(args);
  RefuseOverwrites({options.output}, options.common.force);
  std::vector<RgbImage> images = LoadPictures(options.files, options.common.lenient);
  RequireOneSize(images, options.files);

  std::vector<RgbImage> frames;
  if (options.align || options.deghost) {
    Bracket bracket = InBrightnessOrder(std::move(images), options.files);
    if (options.align) AlignBracket(bracket, true);
    if (options.deghost) {
      // With no times, the frames' exposures relative to each other are
      // estimated from the frames themselves, through the sRGB curve.
      const CameraTables tables = DefaultCameraTables();
      const std::vector<double> exposures = ghosts::EstimatedExposures(bracket.frames, tables);
      for (std::size_t m = 0; m < exposures.size(); ++m) bracket.times[m] = {exposures[m], ""};
      PendingOutputs none;
      RemoveBracketGhosts(bracket, tables, -1, none, "", true);
    }
    frames = std::move(bracket.frames);
  } else {
    frames = std::move(images);
  }
  // Only now that the frames are read, checked and aligned.
  CreateOutputFolders({options.output});
  std::vector<RgbBytesView> views;
  for (const RgbImage& frame : frames) views.push_back(frame.View());
  RgbImage picture;
  try {
    PhaseScope phase(Phase::kFuse);
    const int threads = WorkerCount();
    picture = fusion::FusedCodes(fusion::FuseExposures(views, options.exponents, threads),
                                 threads);
  } catch (const std::invalid_argument& error) {
    Fail(std::string("fuse: ") + error.what());
  }
  // The fusion reports no progress and is not stopped midway; a Ctrl-C
  // during it still leaves nothing written.
  if (InterruptRequested()) FailCancelled();
  {
    PhaseScope phase(Phase::kEncode);
    // A JPEG carries the capture time of the middle frame as given.
    PendingOutputs pending;
    pending.Write(options.output, [&](const std::string& file) {
      WriteRgb8(file, picture,
                WritingFor(options.jpegQuality, options.files[options.files.size() / 2]));
    });
    pending.Commit();
  }
  Note("Wrote %s (%dx%d, %d exposures fused)\n", options.output.c_str(), picture.width,
       picture.height, static_cast<int>(frames.size()));
  if (options.common.verbose) PrintVerboseReport();
  return 0;
}

}  // namespace

const Command kFuseCommand = {
    "fuse", "blend a bracket straight into a picture (exposure fusion)",
    "Usage: quorvel-hdr fuse [OPTION]... IMAGE...\n"
    "Blend a bracketed series of 8-bit RGB PNG or JPEG files of one size straight\n"
    "into one 8-bit picture, with no radiance and no tone mapping in between:\n"
    "Mertens, Kautz and Van Reeth's exposure fusion (2007). Each frame counts at\n"
    "each pixel by the product of its contrast there (the absolute Laplacian of\n"
    "its grey), its saturation (the standard deviation of R, G and B) and how well\n"
    "exposed it is (a Gaussian of each channel around the middle, sigma 0.2), each\n"
    "raised to its exponent; the weights are normalised over the frames, and the\n"
    "frames blended level by level of a Laplacian pyramid, the weights smoothed\n"
    "by a Gaussian pyramid, so that no seams show. No exposure times are needed,\n"
    "and the files may come in any order.\n"
    "\n"
    "Options:\n"
    "  -o, --out FILE         the fused picture, .png or .jpg (default: fused.png);\n"
    "                         a PNG carries the sRGB chunk, a JPEG the EXIF\n"
    "                         capture time of the middle frame as given\n"
    "      --jpeg-quality N   a JPEG's quality, 1 to 100 (default: 92)\n"
    "      --contrast-exponent E\n"
    "                         how much contrast counts (default 1; 0 leaves it out)\n"
    "      --saturation-exponent E\n"
    "                         how much saturation counts (default 1)\n"
    "      --exposedness-exponent E\n"
    "                         how much being well exposed counts (default 1)\n"
    "      --align            align handheld frames first, as merge --align does\n"
    "                         (the frames ordered by brightness); the result is\n"
    "                         cut to the part every frame covers\n"
    "      --deghost          remove the ghosts of what moved, as merge --deghost\n"
    "                         does (the reference the frame best exposed over what\n"
    "                         moved), the frames' exposures relative to each other\n"
    "                         estimated from the frames through the sRGB curve\n",
    RunFuse};

}  // namespace quorvel_hdr
