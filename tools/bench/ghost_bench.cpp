// ghost_bench: merge --deghost on the demo's scene with a walker crossing
// it between the frames, beside the same scene with the walker standing
// still and beside the merge without --deghost (tools/bench/README.md).
//   ghost_bench [--size WxH]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "demo/camera_simulation.h"
#include "demo/scene_synthesis.h"
#include "ghosts/ghost_removal.h"
#include "imaging/camera_tables.h"
#include "library/library_loader.h"
#include "support/messages.h"
#include "support/pending_outputs.h"
#include "workflow/merge_steps.h"

using namespace quorvel_hdr;

namespace {

// The walker a fifth of the picture high and a twentieth wide, stepping
// its own width to the right per frame.
Walker WalkerAt(int width, int height, int frame) {
  const int w = std::max(4, width / 20), h = std::max(8, height / 5);
  return {width / 4 + frame * w, height / 2, w, h};
}

Bracket Shoot(const std::vector<FloatImage>& scenes, const std::vector<ExposureTime>& times) {
  std::vector<RgbImage> frames;
  std::vector<std::string> names;
  for (std::size_t m = 0; m < times.size(); ++m) {
    frames.push_back(RenderExposure(scenes[m], DemoShot{times[m].seconds, 0, 0, scenes[m].width,
                                                        scenes[m].height},
                                    DemoCamera::kSrgb, 1000 + m));
    names.push_back("frame " + std::to_string(m));
  }
  return InMergeOrder(std::move(frames), times, names);
}

FloatImage Merge(const QuorvelExports& exports, const Bracket& bracket, const std::string& file) {
  return MergeBracket(exports, bracket, DefaultCameraTables(), file, true, false);
}

// The 90th percentile of |merged - truth| / truth over the channels of the
// pixels in `area` (scale fixed: the default response is the camera's own).
double P90(const FloatImage& merged, const FloatImage& truth, const std::vector<std::uint8_t>& area) {
  std::vector<double> errors;
  for (std::size_t p = 0; p < area.size(); ++p) {
    if (!area[p]) continue;
    for (int c = 0; c < 3; ++c) {
      const double t = truth.pixels[3 * p + c];
      if (t > 0.0) errors.push_back(std::fabs(merged.pixels[3 * p + c] - t) / t);
    }
  }
  if (errors.empty()) return 0.0;
  std::sort(errors.begin(), errors.end());
  return errors[static_cast<std::size_t>(0.9 * (errors.size() - 1))];
}

std::int64_t Changed(const FloatImage& a, const FloatImage& b) {
  std::int64_t changed = 0;
  for (std::size_t p = 0; p * 3 < a.pixels.size(); ++p) {
    bool differs = false;
    for (int c = 0; c < 3; ++c) differs = differs || a.pixels[3 * p + c] != b.pixels[3 * p + c];
    changed += differs ? 1 : 0;
  }
  return changed;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 768, height = 512;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--size") std::sscanf(argv[i + 1], "%dx%d", &width, &height);
  }
  SetQuiet(true);
  const QuorvelExports exports = LoadQuorvelExports(
      std::getenv("QUORVEL_LIB_DIR") ? "" : QUORVEL_BENCH_LIBRARY_DIR);
  // The merges' radiance files go to a scratch folder, removed at the end.
  const std::string folder = (std::filesystem::temp_directory_path() /
                              ("quorvel-ghost-bench-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()))).string();
  std::filesystem::create_directories(folder);
  const std::vector<ExposureTime> times = DemoExposureTimes();
  const FloatImage scene = SynthesiseScene(width, height);
  const int count = static_cast<int>(times.size());

  std::vector<FloatImage> moving;
  std::vector<std::uint8_t> swept(PixelCount(width, height), 0);
  for (int m = 0; m < count; ++m) {
    const Walker walker = WalkerAt(width, height, m);
    moving.push_back(WithWalker(scene, walker));
    for (int y = walker.top; y < walker.top + walker.height; ++y) {
      for (int x = walker.left; x < walker.left + walker.width && x < width; ++x) {
        swept[static_cast<std::size_t>(y) * width + x] = 1;
      }
    }
  }
  Bracket ghosted = Shoot(moving, times);
  const FloatImage plain = Merge(exports, ghosted, folder + "/plain.radiance");
  PendingOutputs none;
  ghosts::GhostRemoval removal = ghosts::RemoveGhosts(ghosted.frames, ghosted.Seconds(),
                                                      DefaultCameraTables(), ghosts::GhostOptions{}, 4);
  const FloatImage deghosted = Merge(exports, ghosted, folder + "/deghosted.radiance");
  // The frames were shot longest first, so the bracket's order is theirs.
  const int reference = removal.reference;
  const FloatImage truth = WithWalker(scene, WalkerAt(width, height, reference));
  const std::vector<FloatImage> standing(count, truth);
  Bracket still = Shoot(standing, times);
  const FloatImage stillPlain = Merge(exports, still, folder + "/still.radiance");
  const ghosts::GhostRemoval stillRemoval = ghosts::RemoveGhosts(
      still.frames, still.Seconds(), DefaultCameraTables(), ghosts::GhostOptions{}, 4);
  const FloatImage stillDeghosted = Merge(exports, still, folder + "/still-deghosted.radiance");

  const double base = P90(stillPlain, truth, swept);
  std::printf("%dx%d, the demo's six exposures, a walker crossing %d pixels; reference: frame %d\n\n",
              width, height, static_cast<int>(std::count(swept.begin(), swept.end(), 1)), reference);
  std::printf("| merge | 90th percentile where the walker swept | against nothing moving |\n");
  std::printf("|---|---|---|\n");
  std::printf("| nothing moving | %.2f %% | 1 |\n", 100.0 * base);
  const double p90Plain = P90(plain, truth, swept), p90Deghosted = P90(deghosted, truth, swept);
  std::printf("| walker, without --deghost | %.2f %% | %.1fx |\n", 100.0 * p90Plain, p90Plain / base);
  std::printf("| walker, --deghost | %.2f %% | %.2fx |\n\n", 100.0 * p90Deghosted,
              p90Deghosted / base);
  std::printf("Treated per frame (walker):");
  for (std::int64_t t : removal.treated) std::printf(" %lld", static_cast<long long>(t));
  std::printf("\nStill series: %lld of %lld pixels changed by --deghost (%.4f %%); treated:",
              static_cast<long long>(Changed(stillPlain, stillDeghosted)),
              static_cast<long long>(PixelCount(width, height)),
              100.0 * Changed(stillPlain, stillDeghosted) / PixelCount(width, height));
  for (std::int64_t t : stillRemoval.treated) std::printf(" %lld", static_cast<long long>(t));
  std::printf("\n");
  std::filesystem::remove_all(folder);
  return 0;
}
