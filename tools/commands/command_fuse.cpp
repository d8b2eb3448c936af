// quorvel-hdr fuse: a bracket blended straight into a picture to look at,
// by exposure fusion, with no radiance in between.
#include <string>
#include <vector>

#include "commands/command_options.h"
#include "commands/commands.h"
#include "support/command_line.h"
#include "support/tool_error.h"
#include "workflow/fuse_job.h"
#include "workflow/picture_steps.h"

namespace quorvel_hdr {
namespace {

struct FuseOptions {
  CommonOptions common;
  FuseJob job;
};

float ParseExponent(const std::vector<std::string>& args, std::size_t& i) {
  const std::string option = args[i];
  const float value = ParseFloat(TakeValue(args, i), "fuse: " + option);
  if (value < 0.0f) FailUsage("fuse: " + option + " must not be negative");
  return value;
}

FuseOptions ReadFuseOptions(const std::vector<std::string>& args) {
  FuseOptions options;
  FuseJob& job = options.job;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (TakeCommonOption(args, i, options.common)) continue;
    if (args[i] == "--out" || args[i] == "-o") {
      job.output = TakeValue(args, i);
    } else if (args[i] == "--contrast-exponent") {
      job.exponents.contrast = ParseExponent(args, i);
    } else if (args[i] == "--saturation-exponent") {
      job.exponents.saturation = ParseExponent(args, i);
    } else if (args[i] == "--exposedness-exponent") {
      job.exponents.wellExposedness = ParseExponent(args, i);
    } else if (args[i] == "--jpeg-quality") {
      job.jpegQuality = ParseJpegQuality("fuse", TakeValue(args, i));
    } else if (args[i] == "--align") {
      job.align = true;
    } else if (args[i] == "--deghost") {
      job.deghost = true;
    } else if (!args[i].empty() && args[i][0] == '-') {
      FailUsage("fuse: unknown option '" + args[i] + "'");
    } else {
      job.files.push_back(args[i]);
    }
  }
  ApplyCommonOptions(options.common);
  if (job.files.size() < 2) {
    FailUsage(job.files.empty()
                  ? "fuse: name the bracketed PNG or JPEG files"
                  : "fuse: a fusion blends two or more exposures of one scene; name them all");
  }
  if (KindOf(job.output) != PictureKind::kRgb8) {
    FailUsage("fuse: the fused picture goes to a .png or .jpg file, not '" + job.output + "'");
  }
  return options;
}

int RunFuse(const std::vector<std::string>& args) {
  const FuseOptions options = ReadFuseOptions(args);
  RunFuseJob(options.job, options.common);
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
