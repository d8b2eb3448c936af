// quorvel-hdr demo: the built-in sample from scene to contact sheet, and
// what each step of the merge is worth on it.
#include <algorithm>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "demo/camera_simulation.h"
#include "support/command_line.h"
#include "support/tool_error.h"
#include "workflow/demo_run.h"

namespace quorvel_hdr {
namespace {

struct DemoOptions {
  CommonOptions common;
  DemoSettings demo;
};

DemoOptions ReadDemoOptions(const std::vector<std::string>& args) {
  DemoOptions options;
  DemoSettings& demo = options.demo;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (TakeCommonOption(args, i, options.common)) continue;
    if (args[i] == "--out" || args[i] == "-o") {
      demo.folder = TakeValue(args, i);
    } else if (args[i] == "--size") {
      ParseSize(TakeValue(args, i), "--size", demo.width, demo.height);
    } else if (args[i] == "--cubic" || args[i] == "-a") {
      demo.cubic = ParseFloat(TakeValue(args, i), args[i]);
    } else if (args[i] == "--camera") {
      const std::string name = TakeValue(args, i);
      if (!DemoCameraNamed(name, demo.camera)) {
        FailUsage("demo: --camera is srgb or film, not '" + name + "'");
      }
    } else if (args[i] == "--shake") {
      const std::string value = TakeValue(args, i);
      demo.shake = value == "0" ? 0 : ParsePositiveInt(value, "--shake");
    } else {
      FailUsage("demo: unknown argument '" + args[i] + "'");
    }
  }
  ApplyCommonOptions(options.common);
  if (demo.width < 16 || demo.height < 16 || demo.width > 8192 || demo.height > 8192) {
    FailUsage("demo: --size must lie between 16x16 and 8192x8192");
  }
  if (demo.shake > kMaxDemoShake || 4 * demo.shake > std::min(demo.width, demo.height)) {
    FailUsage("demo: --shake may be at most " + std::to_string(kMaxDemoShake) +
              " pixels (what the alignment searches) and a quarter of the shorter side");
  }
  return options;
}

int RunDemo(const std::vector<std::string>& args) {
  const DemoOptions options = ReadDemoOptions(args);
  RunDemoSteps(options.demo, options.common);
  return 0;
}

}  // namespace

const Command kDemoCommand = {
    "demo", "merge a synthetic bracketed series of known radiance",
    "Usage: quorvel-hdr demo [OPTION]...\n"
    "Synthesise a scene of known radiance (a sun, a sky, colour patches, a\n"
    "doorway in deep shadow: about 18 stops), photograph it with a simulated\n"
    "camera at six exposures from 16 s to 1/2048 s, merge the series, rescale\n"
    "the result and print how close the merge came to the truth: with the\n"
    "camera's true curve, with the curve calibrated from the series and with the\n"
    "sRGB curve the merge assumes by default, each aligned and not. The result\n"
    "is the merge with the steps the camera and the hand call for (calibrated\n"
    "for --camera film, aligned with --shake). Writes exposure-0.png to\n"
    "exposure-5.png, merged.radiance, merged.hdr, merged.exr, merged-half.hdr,\n"
    "scene.hdr (the truth), preview.png, response.txt and response.png (the\n"
    "calibrated response) and contact-sheet.png.\n"
    "\n"
    "Options:\n"
    "  -o, --out DIR    the folder for the pictures (default: out/demo)\n"
    "      --size WxH   the scene's size, 16x16 to 8192x8192 (default: 768x512)\n"
    "  -a, --cubic A    the cubic kernel's parameter (default: -0.5)\n"
    "      --camera C   srgb (the default): the sRGB curve; film: an S-shaped\n"
    "                   film-like curve, 1 / (1 + (0.18 / E)^0.8), which a merge\n"
    "                   must calibrate\n"
    "      --shake PX   hold the camera by hand: every frame but the middle\n"
    "                   exposure moved by a random whole-pixel shift of up to PX\n"
    "                   (at most 32 and a quarter of the shorter side) in each\n"
    "                   direction\n",
    RunDemo};

}  // namespace quorvel_hdr
