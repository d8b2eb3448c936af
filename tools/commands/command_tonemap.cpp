// quorvel-hdr tonemap: radiance into a picture to look at, by a published
// operator.
#include <cmath>
#include <stdexcept>

#include "commands/command_steps.h"
#include "commands/commands.h"
#include "imaging/non_finite_samples.h"
#include "imaging/tone_operators.h"
#include "pictures/exr_file.h"
#include "pictures/picture_files.h"
#include "support/command_line.h"
#include "support/file_checks.h"
#include "support/messages.h"
#include "support/pending_outputs.h"
#include "support/phase_timer.h"
#include "support/tool_error.h"
#include "support/worker_threads.h"

namespace quorvel_hdr {
namespace {

using imaging::ToneOperator;

// Each operator's own options, with the operators they belong to.
struct OperatorOption {
  const char* name;
  std::vector<ToneOperator> operators;
  double* value;
};

struct OperatorSettings {
  imaging::ReinhardGlobalOptions reinhard;
  imaging::ReinhardLocalOptions local;
  imaging::DragoOptions drago;
  imaging::DurandOptions durand;
  double key = 0.18, scales = 8.0;
};

int RunTonemap(const std::vector<std::string>& args) {
  CommonOptions common;
  std::vector<std::string> paths;
  int sourceWidth = 0, sourceHeight = 0;
  ToneOperator op = imaging::kDefaultToneOperator;
  OperatorSettings settings;
  const OperatorOption optionTable[] = {
      {"--key", {ToneOperator::kReinhardGlobal, ToneOperator::kReinhardLocal}, &settings.key},
      {"--white", {ToneOperator::kReinhardGlobal}, &settings.reinhard.white},
      {"--sharpening", {ToneOperator::kReinhardLocal}, &settings.local.sharpening},
      {"--threshold", {ToneOperator::kReinhardLocal}, &settings.local.threshold},
      {"--scales", {ToneOperator::kReinhardLocal}, &settings.scales},
      {"--bias", {ToneOperator::kDrago}, &settings.drago.bias},
      {"--max-display", {ToneOperator::kDrago}, &settings.drago.maxDisplay},
      {"--spatial-sigma", {ToneOperator::kDurand}, &settings.durand.spatialSigma},
      {"--range-sigma", {ToneOperator::kDurand}, &settings.durand.rangeSigma},
      {"--contrast", {ToneOperator::kDurand}, &settings.durand.contrast}};
  std::vector<const OperatorOption*> given;
  int jpegQuality = kJpegQuality;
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
      if (!imaging::ToneOperatorNamed(name, op)) {
        FailUsage("tonemap: --operator is reinhard, reinhard-local, drago or durand, not '" +
                  name + "'");
      }
    } else if (arg == "--source-size") {
      ParseSize(TakeValue(args, i), arg, sourceWidth, sourceHeight);
    } else if (arg == "--jpeg-quality") {
      jpegQuality = ParseJpegQuality("tonemap", TakeValue(args, i));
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
    if (option->value == &settings.reinhard.white && !(settings.reinhard.white > 0.0)) {
      FailUsage("tonemap: --white must be above 0");
    }
    bool belongs = false;
    for (ToneOperator owner : option->operators) belongs = belongs || owner == op;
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
  const std::string& input = paths[0];
  const std::string& output = paths[1];
  PictureKind inputKind = KindOf(input);
  if (sourceWidth > 0) inputKind = PictureKind::kRadiance;
  if (inputKind == PictureKind::kRgb8 || inputKind == PictureKind::kUnknown) {
    FailUsage("tonemap: " + input + " is no radiance; name an .exr, .hdr or .radiance file");
  }
  if (inputKind == PictureKind::kRadiance && sourceWidth == 0) {
    FailUsage("tonemap: a radiance file does not store its size; give it with "
              "--source-size WIDTHxHEIGHT");
  }
  if (KindOf(output) != PictureKind::kRgb8) {
    FailUsage("tonemap: the picture goes to a .png or .jpg file");
  }
  if (inputKind == PictureKind::kExr && !ExrReadable()) {
    Fail("tonemap: cannot read " + input +
         ": this quorvel-hdr was built without OpenEXR, so it reads no .exr files");
  }
  // A whole number in int's range before it is converted (the operator
  // itself says which counts it takes).
  if (settings.scales != std::floor(settings.scales) || std::fabs(settings.scales) > 1e9) {
    FailUsage("tonemap: --scales must be a whole number");
  }
  settings.reinhard.key = settings.key;
  settings.local.key = settings.key;
  settings.local.scales = static_cast<int>(settings.scales);
  RefuseOverwrites({output}, common.force);
  FloatImage radiance = LoadRadiance(input, inputKind, sourceWidth, sourceHeight, common.lenient);
  const imaging::NonFiniteSamples nonFinite = imaging::FillNonFinite(radiance);
  if (!nonFinite.Empty()) {
    Warn(input + ": " + nonFinite.Describe() + "; the tone map's statistics leave them out "
         "(each is taken as its neighbours' mean), and they are shown as +Inf at the "
         "brightest output, NaN and -Inf black");
  }
  CreateOutputFolders({output});

  RgbImage picture;
  try {
    PhaseScope phase(Phase::kToneMap);
    const int threads = WorkerCount();
    switch (op) {
      case ToneOperator::kReinhardGlobal:
        picture = imaging::ToneMapReinhardGlobal(radiance.View(), settings.reinhard, threads);
        break;
      case ToneOperator::kReinhardLocal:
        picture = imaging::ToneMapReinhardLocal(radiance.View(), settings.local, threads);
        break;
      case ToneOperator::kDrago:
        picture = imaging::ToneMapDrago(radiance.View(), settings.drago, threads);
        break;
      case ToneOperator::kDurand:
        picture = imaging::ToneMapDurand(radiance.View(), settings.durand, threads);
        break;
    }
  } catch (const std::invalid_argument& error) {
    FailUsage(std::string("tonemap: ") + error.what());
  }
  imaging::PaintNonFinite(nonFinite, picture);
  {
    PhaseScope phase(Phase::kEncode);
    PendingOutputs pending;
    const PictureWriting writing = WritingFor(jpegQuality, "");
    pending.Write(output, [&](const std::string& file) { WriteRgb8(file, picture, writing); });
    pending.Commit();
  }
  Note("Wrote %s (%dx%d, %s)\n", output.c_str(), picture.width, picture.height,
       imaging::ToneOperatorName(op));
  if (common.verbose) PrintVerboseReport();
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
    "                   brightest pixel to white, more burns out the highlights)\n"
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
    "                   [5] (above 1: the base layer's range, brightest to darkest)\n",
    RunTonemap};

}  // namespace quorvel_hdr
