// quorvel-hdr resize: any picture to a given size, 8-bit or float path.
#include <string>
#include <vector>

#include "commands/command_options.h"
#include "commands/commands.h"
#include "pictures/exr_file.h"
#include "resampling/reduction.h"
#include "support/command_line.h"
#include "support/tool_error.h"
#include "workflow/picture_steps.h"
#include "workflow/resize_job.h"

namespace quorvel_hdr {
namespace {

int RunResize(const std::vector<std::string>& args) {
  CommonOptions common;
  ResizeJob job;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (TakeCommonOption(args, i, common)) continue;
    const std::string& arg = args[i];
    if (arg == "--size") {
      ParseSize(TakeValue(args, i), arg, job.width, job.height);
    } else if (arg == "--width") {
      job.width = ParsePositiveInt(TakeValue(args, i), arg);
    } else if (arg == "--height") {
      job.height = ParsePositiveInt(TakeValue(args, i), arg);
    } else if (arg == "--scale") {
      job.scale = ParseFloat(TakeValue(args, i), arg);
      if (!(job.scale > 0.0)) FailUsage("--scale must be positive");
    } else if (arg == "--source-size") {
      ParseSize(TakeValue(args, i), arg, job.sourceWidth, job.sourceHeight);
    } else if (arg == "--cubic" || arg == "-a") {
      job.cubic = ParseFloat(TakeValue(args, i), arg);
    } else if (arg == "--exr-float") {
      job.exrFloat = true;
    } else if (arg == "--exact") {
      job.mode = resampling::ResizeMode::kExact;
    } else if (arg == "--jpeg-quality") {
      job.jpegQuality = ParseJpegQuality("resize", TakeValue(args, i));
    } else if (!arg.empty() && arg[0] == '-') {
      FailUsage("resize: unknown option '" + arg + "'");
    } else {
      paths.push_back(arg);
    }
  }
  ApplyCommonOptions(common);
  if (paths.size() != 2) FailUsage("resize: give one input and one output file");
  if ((job.width > 0 || job.height > 0) == (job.scale > 0.0)) {
    FailUsage("resize: give the new size with --size, --width, --height or --scale");
  }
  job.input = paths[0];
  job.output = paths[1];
  job.inputKind = KindOf(job.input);
  if (job.sourceWidth > 0) job.inputKind = PictureKind::kRadiance;
  if (job.inputKind == PictureKind::kRadiance && job.sourceWidth == 0) {
    FailUsage("resize: a radiance file does not store its size; give it with "
              "--source-size WIDTHxHEIGHT");
  }
  if (job.inputKind == PictureKind::kUnknown) {
    FailUsage("resize: cannot tell what " + job.input +
              " holds; name a .png, .jpg, .hdr, .exr or .radiance file");
  }
  job.outputKind = KindOf(job.output);
  const bool floatPath = job.inputKind != PictureKind::kRgb8;
  if (floatPath
          ? (job.outputKind == PictureKind::kRgb8 || job.outputKind == PictureKind::kUnknown)
          : job.outputKind != PictureKind::kRgb8) {
    FailUsage(floatPath ? "resize: radiance resizes to a .hdr, .exr or .radiance file"
                        : "resize: an 8-bit picture resizes to a .png or .jpg file");
  }
  if (job.exrFloat && job.outputKind != PictureKind::kExr) {
    FailUsage("resize: --exr-float is for an .exr OUTPUT");
  }
  if (job.inputKind == PictureKind::kExr && !ExrReadable()) {
    Fail("resize: cannot read " + job.input +
         ": this quorvel-hdr was built without OpenEXR, so it reads no .exr files");
  }
  RunResizeJob(job, common);
  return 0;
}

}  // namespace

const Command kResizeCommand = {
    "resize", "resize a PNG, JPEG, Radiance .hdr, OpenEXR or radiance file",
    "Usage: quorvel-hdr resize [OPTION]... INPUT OUTPUT\n"
    "Resize a picture with the Quorvel rescale (Keys' cubic convolution): a PNG\n"
    "or JPEG into a PNG or JPEG; a Radiance .hdr, an OpenEXR .exr or a radiance\n"
    "file into a .hdr, .exr or radiance file. Given one side only, the other\n"
    "keeps the aspect ratio. A sample that is no number (+Inf, NaN) is resized\n"
    "as the mean of its finite neighbours, with a warning, so that it spreads\n"
    "into no other pixel.\n"
    "\n"
    "The library samples a reduction without averaging what lies between its\n"
    "samples, so a large one aliases (fine patterns turn into false coarse\n"
    "ones). A side reduced beyond 2x is therefore first shrunk by the whole\n"
    "factor floor(source / target) with a box filter (the mean of each\n"
    "factor x factor block; a last, partial block at an edge is the mean of\n"
    "the pixels it has), and the cubic does the rest, at most 1.5x. --exact\n"
    "gives the library's own result.\n"
    "\n"
    "Options (one of the first four is needed):\n"
    "      --size WxH         the new size\n"
    "      --width W          the new width\n"
    "      --height H         the new height\n"
    "      --scale F          both sides times F\n"
    "  -a, --cubic A          the cubic kernel's parameter (default: -0.5)\n"
    "      --source-size WxH  the size of a radiance INPUT, which does not store\n"
    "                         it\n"
    "      --exr-float        write an .exr OUTPUT with 32-bit floats (default:\n"
    "                         16-bit half floats)\n"
    "      --jpeg-quality N   a JPEG OUTPUT's quality, 1 to 100 (default: 92); it\n"
    "                         carries its INPUT's EXIF capture time\n"
    "      --exact            no box shrink: the library's cubic alone, bit for\n"
    "                         bit its own result, aliasing and all\n",
    RunResize};

}  // namespace quorvel_hdr
