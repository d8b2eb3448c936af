// quorvel-hdr tonemap: radiance into a picture to look at, by a published
// operator.
#include <cmath>
#include <string>
#include <vector>

#include "commands/command_options.h"
#include "commands/commands.h"
#include "pictures/exr_file.h"
#include "support/command_line.h"
#include "support/tool_error.h"
#include "tonemap/tone_operators.h"
#include "workflow/picture_steps.h"
#include "workflow/tonemap_job.h"

namespace quorvel_hdr {
namespace {

using imaging::ToneOperator;

// Each operator's own options, with the operators they belong to.
struct OperatorOption {
  const char* name;
  std::vector<ToneOperator> operators;
  double* value;
};

int RunTonemap(const std::vector<std::string>& args) {
  CommonOptions common;
  TonemapJob job;
  std::vector<std::string> paths;
  // --key serves both of Reinhard's operators; --scales is read as a number
  // and checked whole before it becomes their count.
  double key = 0.18, scales = 8.0;
  const OperatorOption optionTable[] = {
      {"--key", {ToneOperator::kReinhardGlobal, ToneOperator::kReinhardLocal}, &key},
      {"--white", {ToneOperator::kReinhardGlobal}, &job.reinhard.white},
      {"--sharpening", {ToneOperator::kReinhardLocal}, &job.local.sharpening},
      {"--threshold", {ToneOperator::kReinhardLocal}, &job.local.threshold},
      {"--scales", {ToneOperator::kReinhardLocal}, &scales},
      {"--bias", {ToneOperator::kDrago}, &job.drago.bias},
      {"--max-display", {ToneOperator::kDrago}, &job.drago.maxDisplay},
      {"--exposure", {ToneOperator::kDrago}, &job.drago.exposure},
      {"--spatial-sigma", {ToneOperator::kDurand}, &job.durand.spatialSigma},
      {"--range-sigma", {ToneOperator::kDurand}, &job.durand.rangeSigma},
      {"--contrast", {ToneOperator::kDurand}, &job.durand.contrast},
      {"--saturation", {ToneOperator::kDurand}, &job.durand.saturation}};
  std::vector<const OperatorOption*> given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (TakeCommonOption(args, i, common)) continue;
    const std::string& arg = args[i];
    const OperatorOption* matched = nullptr;
    for (const OperatorOption& option : optionTable) {
      if (arg == option.name) matched = &option;
    }
    if (matched != nullptr) {
      *matched->value = ParseFloat(TakeValue(args, i), arg);
      given.push_back(matched);
    } else if (arg == "--operator") {
      const std::string name = TakeValue(args, i);
      if (!imaging::ToneOperatorNamed(name, job.op)) {
        FailUsage("tonemap: --operator is reinhard, reinhard-local, drago or durand, not '" +
                  name + "'");
      }
    } else if (arg == "--source-size") {
      ParseSize(TakeValue(args, i), arg, job.sourceWidth, job.sourceHeight);
    } else if (arg == "--jpeg-quality") {
      job.jpegQuality = ParseJpegQuality("tonemap", TakeValue(args, i));
    } else if (!arg.empty() && arg[0] == '-') {
      FailUsage("tonemap: unknown option '" + arg + "'");
    } else {
      paths.push_back(arg);
    }
  }
  ApplyCommonOptions(common);
  for (const OperatorOption* option : given) {
    // The operator takes 0 or less as "the brightest pixel"; given, it is
    // a luminance.
    if (option->value == &job.reinhard.white && !(job.reinhard.white > 0.0)) {
      FailUsage("tonemap: --white must be above 0");
    }
    bool belongs = false;
    for (ToneOperator owner : option->operators) belongs = belongs || owner == job.op;
    if (!belongs) {
      std::string owners;
      for (ToneOperator owner : option->operators) {
        owners += std::string(owners.empty() ? "" : " or ") + "--operator " +
                  imaging::ToneOperatorName(owner);
      }
      FailUsage("tonemap: " + std::string(option->name) + " belongs to " + owners);
    }
  }
  if (paths.size() != 2) FailUsage("tonemap: give one input and one output file");
  job.input = paths[0];
  job.output = paths[1];
  job.inputKind = KindOf(job.input);
  if (job.sourceWidth > 0) job.inputKind = PictureKind::kRadiance;
  if (job.inputKind == PictureKind::kRgb8 || job.inputKind == PictureKind::kUnknown) {
    FailUsage("tonemap: " + job.input + " is no radiance; name an .exr, .hdr or .radiance file");
  }
  if (job.inputKind == PictureKind::kRadiance && job.sourceWidth == 0) {
    FailUsage("tonemap: a radiance file does not store its size; give it with "
              "--source-size WIDTHxHEIGHT");
  }
  if (KindOf(job.output) != PictureKind::kRgb8) {
    FailUsage("tonemap: the picture goes to a .png or .jpg file");
  }
  if (job.inputKind == PictureKind::kExr && !ExrReadable()) {
    Fail("tonemap: cannot read " + job.input +
         ": this quorvel-hdr was built without OpenEXR, so it reads no .exr files");
  }
  // A whole number in int's range before it is converted (the operator
  // itself says which counts it takes).
  if (scales != std::floor(scales) || std::fabs(scales) > 1e9) {
    FailUsage("tonemap: --scales must be a whole number");
  }
  job.reinhard.key = key;
  job.local.key = key;
  job.local.scales = static_cast<int>(scales);
  RunTonemapJob(job, common);
  return 0;
}

}  // namespace

const Command kTonemapCommand = {
    "tonemap", "tone-map radiance into a PNG or JPEG by a published operator",
    "Usage: quorvel-hdr tonemap [OPTION]... INPUT OUTPUT\n"
    "Tone-map radiance (an OpenEXR .exr, a Radiance .hdr or a radiance file) into\n"
    "an 8-bit sRGB PNG or JPEG. Every operator works on luminance and keeps each\n"
    "pixel's colour ratios, and none depends on the radiance's overall scale.\n"
    "Samples that are no number are left out of the statistics, +Inf shown at\n"
    "the brightest output and NaN black, with a warning.\n"
    "\n"
    "Options:\n"
    "      --operator NAME    drago (the default, as for merge's preview):\n"
    "                           Drago et al. 2003, adaptive logarithmic mapping;\n"
    "                         reinhard: Reinhard et al. 2002, the global operator;\n"
    "                         reinhard-local: the same paper's dodging and burning;\n"
    "                         durand: Durand and Dorsey 2002, a bilateral filter's\n"
    "                           base layer compressed, its detail kept\n"
    "      --source-size WxH  the size of a radiance INPUT, which does not store it\n"
    "      --jpeg-quality N   a JPEG OUTPUT's quality, 1 to 100 (default: 92)\n"
    "\n"
    "Options of one operator (default in brackets; each refused outside its range):\n"
    "  drago:           --bias B [0.85] (above 0, at most 1: higher darkens the\n"
    "                   shadows and midtones, lower lifts them), --max-display L\n"
    "                   [100] (above 0: the display's peak in cd/m^2; 100 maps the\n"
    "                   brightest pixel to white, more burns out the highlights),\n"
    "                   --exposure EV [2] (-20 to 20 stops: higher lifts the\n"
    "                   shadows and midtones, the brightest pixel stays white)\n"
    "  reinhard:        --key A [0.18] (above 0: where the log average lands;\n"
    "                   higher brightens), --white L [the brightest pixel] (above\n"
    "                   0: the scaled luminance shown as white; less burns out more)\n"
    "  reinhard-local:  --key A [0.18], --sharpening PHI [8] (0 to 30: higher lets\n"
    "                   each pixel's scale grow larger before an edge stops it),\n"
    "                   --threshold EPS [0.05] (above 0: how far a scale's centre\n"
    "                   may differ from its surround), --scales N [8] (1 to 16,\n"
    "                   1.6 apart from 1 pixel)\n"
    "  durand:          --spatial-sigma S [0.02] (above 0: of the longer side),\n"
    "                   --range-sigma R [0.4] (above 0: log10 units), --contrast C\n"
    "                   [8] (above 1: the base layer's range, brightest to darkest),\n"
    "                   --saturation S [0.8] (0 to 1: the colour ratios raised to\n"
    "                   S; 1 keeps them, lower moves every colour towards grey)\n",
    RunTonemap};

}  // namespace quorvel_hdr
