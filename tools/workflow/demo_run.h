// The demo, step by step: a scene of known radiance photographed by the
// simulated camera, the series merged every way the merge's steps allow
// (the camera's true curve, the curve calibrated from the series and the
// sRGB curve; aligned and not), each merge measured against the truth, and
// the result written with its rescales, its preview and the contact sheet.
#ifndef QUORVEL_TOOLS_WORKFLOW_DEMO_RUN_H
#define QUORVEL_TOOLS_WORKFLOW_DEMO_RUN_H

#include <string>

#include "demo/camera_simulation.h"
#include "support/command_line.h"
#include "workflow/picture_steps.h"

namespace quorvel_hdr {

// The most a hand moves a frame in the demo: what the alignment searches.
constexpr int kMaxDemoShake = 32;

struct DemoSettings {
  std::string folder = "out/demo";
  int width = 768, height = 512, shake = 0;
  float cubic = kDefaultCubic;
  DemoCamera camera = DemoCamera::kSrgb;
};

// Runs the demo into settings.folder: refuses to overwrite its files
// (unless common.force), loads the libraries from common.libraryDir, and
// writes every file together once all are whole.
void RunDemoSteps(const DemoSettings& settings, const CommonOptions& common);

}  // namespace quorvel_hdr

#endif
