// quorvel-hdr resize: any picture to a given size, 8-bit or float path.
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "commands/command_steps.h"
#include "commands/commands.h"
#include "imaging/non_finite_samples.h"
#include "library/host_calls.h"
#include "pictures/exr_file.h"
#include "pictures/picture_files.h"
#include "pictures/radiance_file.h"
#include "pictures/rgbe_writer.h"
#include "resampling/reduction.h"
#include "support/command_line.h"
#include "support/file_checks.h"
#include "support/messages.h"
#include "support/pending_outputs.h"
#include "support/phase_timer.h"
#include "support/tool_error.h"

namespace quorvel_hdr {
namespace {

int RunResize(const std::vector<std::string>& args) {
  CommonOptions common;
  std::vector<std::string> paths;
  int width = 0, height = 0, sourceWidth = 0, sourceHeight = 0;
  double scale = 0.0;
  float cubic = kDefaultCubic;
  bool exrFloat = false;
  int jpegQuality = kJpegQuality;
  resampling::ResizeMode mode = resampling::ResizeMode::kShrinkFirst;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (TakeCommonOption(args, i, common)) continue;
    const std::string& arg = args[i];
    if (arg == "--size") {
      ParseSize(TakeValue(args, i), arg, width, height);
    } else if (arg == "--width") {
      width = ParsePositiveInt(TakeValue(args, i), arg);
    } else if (arg == "--height") {
      height = ParsePositiveInt(TakeValue(args, i), arg);
    } else if (arg == "--scale") {
      scale = ParseFloat(TakeValue(args, i), arg);
      if (!(scale > 0.0)) FailUsage("--scale must be positive");
    } else if (arg == "--source-size") {
      ParseSize(TakeValue(args, i), arg, sourceWidth, sourceHeight);
    } else if (arg == "--cubic" || arg == "-a") {
      cubic = ParseFloat(TakeValue(args, i), arg);
    } else if (arg == "--exr-float") {
      exrFloat = true;
    } else if (arg == "--exact") {
      mode = resampling::ResizeMode::kExact;
    } else if (arg == "--jpeg-quality") {
      jpegQuality = ParseJpegQuality("resize", TakeValue(args, i));
    } else if (!arg.empty() && arg[0] == '-') {
      FailUsage("resize: unknown option '" + arg + "'");
    } else {
      paths.push_back(arg);
    }
  }
  ApplyCommonOptions(common);
  if (paths.size() != 2) FailUsage("resize: give one input and one output file");
  if ((width > 0 || height > 0) == (scale > 0.0)) {
    FailUsage("resize: give the new size with --size, --width, --height or --scale");
  }
  const std::string& input = paths[0];
  const std::string& output = paths[1];
  PictureKind inputKind = KindOf(input);
  if (sourceWidth > 0) inputKind = PictureKind::kRadiance;
  if (inputKind == PictureKind::kRadiance && sourceWidth == 0) {
    FailUsage("resize: a radiance file does not store its size; give it with "
              "--source-size WIDTHxHEIGHT");
  }
  if (inputKind == PictureKind::kUnknown) {
    FailUsage("resize: cannot tell what " + input +
              " holds; name a .png, .jpg, .hdr, .exr or .radiance file");
  }
  const PictureKind outputKind = KindOf(output);
  const bool floatPath = inputKind != PictureKind::kRgb8;
  if (floatPath ? (outputKind == PictureKind::kRgb8 || outputKind == PictureKind::kUnknown)
                : outputKind != PictureKind::kRgb8) {
    FailUsage(floatPath ? "resize: radiance resizes to a .hdr, .exr or .radiance file"
                        : "resize: an 8-bit picture resizes to a .png or .jpg file");
  }
  if (exrFloat && outputKind != PictureKind::kExr) {
    FailUsage("resize: --exr-float is for an .exr OUTPUT");
  }
  if (inputKind == PictureKind::kExr && !ExrReadable()) {
    Fail("resize: cannot read " + input +
         ": this quorvel-hdr was built without OpenEXR, so it reads no .exr files");
  }
  RefuseOverwrites({output}, common.force);

  RgbImage rgb;
  FloatImage hdr;
  std::optional<PhaseScope> decoding(Phase::kDecode);
  if (inputKind == PictureKind::kRgb8) {
    rgb = std::move(LoadPictures({input}, common.lenient).front());
    sourceWidth = rgb.width;
    sourceHeight = rgb.height;
  } else if (inputKind == PictureKind::kHdr || inputKind == PictureKind::kExr) {
    hdr = LoadRadiance(input, inputKind, 0, 0, common.lenient);
    sourceWidth = hdr.width;
    sourceHeight = hdr.height;
  } else {
    RequireRadianceFileSize(input, sourceWidth, sourceHeight);
    // Read whole only when it holds a sample that is no number.
    if (!RadianceFileIsFinite(input)) hdr = ReadRadianceFile(input, sourceWidth, sourceHeight);
  }
  // The kernel would spread a non-finite sample over its taps (one +Inf
  // became 27): each is resized as the mean of its finite neighbours.
  const imaging::NonFiniteSamples nonFinite = imaging::FillNonFinite(hdr);
  if (!nonFinite.Empty()) {
    Warn(input + ": " + nonFinite.Describe() + "; each was resized as the mean of its finite "
         "neighbours (0 when it has none), so that none spreads into the pixels around it");
  }
  decoding.reset();
  if (scale > 0.0) {
    width = DerivedSide(sourceWidth * scale);
    height = DerivedSide(sourceHeight * scale);
  }
  FitSize(sourceWidth, sourceHeight, width, height);
  const QuorvelExports exports = LoadQuorvelExports(common.libraryDir);
  CreateOutputFolders({output});

  // The rescale reads radiance files only: an .hdr or .exr input is handed
  // to it as a scratch copy, which is never committed and so removed on
  // every way out.
  PendingOutputs copies, pending;
  std::string radiancePath = input;
  if (!hdr.pixels.empty()) {
    copies.Write(output, [&](const std::string& file) {
      radiancePath = file;
      WriteRadianceFile(file, hdr);
    });
  }
  if (!floatPath) {
    const RgbImage result =
        resampling::ResizeRgb8(exports, rgb, width, height, cubic, "resize", mode);
    PhaseScope phase(Phase::kEncode);
    // A picture resized keeps its capture time.
    const PictureWriting writing =
        WritingFor(jpegQuality, inputKind == PictureKind::kRgb8 ? input : "");
    pending.Write(output, [&](const std::string& file) { WriteRgb8(file, result, writing); });
  } else {
    const FloatImage result = resampling::ResizeRadianceFile(
        exports, radiancePath, sourceWidth, sourceHeight, width, height, cubic, "resize", mode,
        output);
    if (outputKind == PictureKind::kExr) {
      ExrWriteReport report;
      {
        PhaseScope phase(Phase::kEncodeExr);
        pending.Write(output, [&](const std::string& file) {
          report = WriteExrPicture(file, result,
                                   exrFloat ? ExrPixelType::kFloat : ExrPixelType::kHalf);
        });
      }
      WarnAboutClampedSamples(output, report);
    } else {
      PhaseScope phase(Phase::kEncode);
      pending.Write(output, [&](const std::string& file) {
        if (outputKind == PictureKind::kHdr) {
          WriteHdr(file, result);
        } else {
          WriteRadianceFile(file, result);
        }
      });
    }
  }
  pending.Commit();
  Note("Wrote %s (%dx%d from %dx%d)\n", output.c_str(), width, height, sourceWidth,
       sourceHeight);
  if (common.verbose) PrintVerboseReport();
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
