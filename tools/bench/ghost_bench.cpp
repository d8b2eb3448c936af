// ghost_bench: merge --deghost on the demo's scene with a walker crossing
// it between the frames, beside the same scene with the walker standing
// still and beside the merge without --deghost, and the peers on the same
// frames: OpenCV's MergeDebevec (no ghost removal; where the bench is built
// with OpenCV) and Luminance HDR's command line with and without its
// anti-ghosting (where luminance-hdr-cli is installed) (tools/bench/README.md).
//   ghost_bench [--size WxH] [--sheet FILE.png]
// --sheet writes a contact sheet: three of the walker's frames, its merge
// without and with --deghost (tone-mapped as merge's preview) and the mask.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo/camera_simulation.h"
#include "demo/contact_sheet.h"
#include "demo/scene_synthesis.h"
#include "ghosts/ghost_removal.h"
#include "imaging/camera_tables.h"
#include "library/library_loader.h"
#include "peer_programs.h"
#include "pictures/exr_file.h"
#include "pictures/picture_files.h"
#include "support/command_line.h"
#include "support/messages.h"
#include "support/worker_threads.h"
#include "tonemap/tone_operators.h"
#include "workflow/merge_steps.h"

#if QUORVEL_GHOST_BENCH_OPENCV
#include "opencv_workflow.h"
#endif

using namespace quorvel_hdr;
using namespace quorvel_bench;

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

// The median of truth / merged over the channels of the pixels outside
// `area` (where nothing moved), for a merge whose radiance is in units of
// its own; the merge is multiplied by it.
double ScaleToTruth(FloatImage& merged, const FloatImage& truth, const std::vector<std::uint8_t>& area) {
  std::vector<double> ratios;
  for (std::size_t p = 0; p < area.size(); ++p) {
    if (area[p]) continue;
    for (int c = 0; c < 3; ++c) {
      const double t = truth.pixels[3 * p + c], m = merged.pixels[3 * p + c];
      if (t > 0.0 && m > 0.0 && std::isfinite(m)) ratios.push_back(t / m);
    }
  }
  if (ratios.empty()) return 1.0;
  std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
  const double scale = ratios[ratios.size() / 2];
  for (float& v : merged.pixels) v = static_cast<float>(v * scale);
  return scale;
}

// A peer chooses its own reference frame: its merge is measured against the
// scene with the walker where each frame saw it, and the closest counts.
double BestP90(const FloatImage& merged, const std::vector<FloatImage>& truths,
               const std::vector<std::uint8_t>& area, int& frame) {
  double best = 1e300;
  for (std::size_t m = 0; m < truths.size(); ++m) {
    const double p90 = P90(merged, truths[m], area);
    if (p90 < best) {
      best = p90;
      frame = static_cast<int>(m);
    }
  }
  return best;
}

// One row of the peers' table: a program's merges of the walker and of the
// still series, without and (where it has one) with its ghost removal.
struct PeerRow {
  std::string merge;
  double still = 0.0;          // p90 where the walker swept, still series, no ghost removal
  double walker = 0.0;         // the same, walker series, no ghost removal
  double walkerTreated = -1.0; // walker series with ghost removal (-1: it has none)
  double stillTreated = -1.0;  // still series with ghost removal
  std::int64_t changed = -1;   // still series: pixels ghost removal changed
  std::string note;
};

// The four merges Luminance HDR's command line makes of the two series:
// each without and with its anti-ghosting (-t 0.5), from uncompressed TIFF
// frames with their EVs (log2 of the seconds), its EXR read back. It is
// given the sRGB response, the camera's own, and its "robertson" model,
// which with a response given only merges: a weighted mean in which the
// still series agrees with ours (its "debevec" model is several times
// further off everywhere on this scene, README.md).
std::vector<FloatImage> LuminanceMerges(const std::string& program, const std::string& folder,
                                        const std::vector<RgbImage>& walker,
                                        const std::vector<RgbImage>& still,
                                        const std::vector<double>& seconds, double& took) {
  std::string evs;
  for (double s : seconds) {
    char ev[32];
    std::snprintf(ev, sizeof ev, "%s%.6f", evs.empty() ? "" : ",", std::log2(s));
    evs += ev;
  }
  const bool exr = ExrReadable();
  std::vector<FloatImage> merges;
  took = 0.0;
  for (const auto* series : {&walker, &still}) {
    const std::string name = series == &walker ? "walker" : "still";
    std::vector<std::string> files;
    for (std::size_t m = 0; m < series->size(); ++m) {
      files.push_back(folder + "/" + name + "-" + std::to_string(m) + ".tif");
      WriteTiff8(files.back(), (*series)[m]);
    }
    for (bool antiGhosting : {false, true}) {
      const std::string out = folder + "/" + name + (antiGhosting ? "-t" : "") + (exr ? ".exr" : ".hdr");
      std::vector<std::string> words = {program, "-e", evs, "--hdrModel", "robertson",
                                        "--hdrResponseCurve", "srgb", "-s", out};
      if (antiGhosting) words.insert(words.end(), {"-t", "0.5"});
      words.insert(words.end(), files.begin(), files.end());
      const double seconds = RunPeer({"QT_QPA_PLATFORM=offscreen"}, words, folder + "/luminance.log");
      if (antiGhosting && series == &walker) took = seconds;
      merges.push_back(exr ? ReadExr(out, WorkerCount()) : LoadHdr(out));
    }
  }
  return merges;
}

#if QUORVEL_GHOST_BENCH_OPENCV
// OpenCV's MergeDebevec given the camera's own response (the sRGB curve,
// as our merge has it), code 0 held at half of code 1's exposure: OpenCV
// takes the response's logarithm and weighs every code.
FloatImage OpenCvMerge(const std::vector<RgbImage>& frames, const std::vector<double>& seconds) {
  const ResponseCurves& curves = DefaultCameraTables().response;
  cv::Mat response(kCodeCount, 1, CV_32FC3);
  for (int z = 0; z < kCodeCount; ++z) {
    for (int c = 0; c < 3; ++c) {
      const float value = curves[2 - c][z];  // BGR
      response.at<cv::Vec3f>(z, 0)[c] = z == 0 ? std::max(value, 0.5f * curves[2 - c][1]) : value;
    }
  }
  return FromOpenCvRadiance(OpenCvMergeDebevec(ToOpenCv(frames, seconds), response));
}
#endif

RgbImage Preview(const FloatImage& radiance) {
  return imaging::ToneMapWith(imaging::kDefaultToneOperator, radiance.View(), WorkerCount());
}

int Main(int argc, char** argv) {
  int width = 768, height = 512;
  std::string sheetPath;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--size" && i + 1 < argc) {
      ParseSize(argv[++i], "--size", width, height);
    } else if (arg == "--sheet" && i + 1 < argc) {
      sheetPath = argv[++i];
    } else {
      std::fprintf(stderr, "usage: ghost_bench [--size WxH] [--sheet FILE.png]\n");
      return 2;
    }
  }
  SetQuiet(true);
  const QuorvelExports exports = LoadQuorvelExports(
      std::getenv("QUORVEL_LIB_DIR") ? "" : QUORVEL_BENCH_LIBRARY_DIR);
  // The merges' radiance files go to a scratch folder, removed at the end.
  const ScratchFolder scratch("quorvel-ghost-bench-");
  const std::string& folder = scratch.path();
  const std::vector<ExposureTime> times = DemoExposureTimes();
  const FloatImage scene = SynthesiseScene(width, height);
  const int count = static_cast<int>(times.size());

  std::vector<FloatImage> moving, truths;
  std::vector<std::uint8_t> swept(PixelCount(width, height), 0);
  for (int m = 0; m < count; ++m) {
    const Walker walker = WalkerAt(width, height, m);
    moving.push_back(WithWalker(scene, walker));
    truths.push_back(moving.back());
    for (int y = walker.top; y < walker.top + walker.height; ++y) {
      for (int x = walker.left; x < walker.left + walker.width && x < width; ++x) {
        swept[static_cast<std::size_t>(y) * width + x] = 1;
      }
    }
  }
  Bracket ghosted = Shoot(moving, times);
  // The frames as shot: ghost removal treats the bracket's in place.
  const std::vector<RgbImage> walkerFrames = ghosted.frames;
  const FloatImage plain = Merge(exports, ghosted, folder + "/plain.radiance");
  ghosts::GhostRemoval removal = ghosts::RemoveGhosts(ghosted.frames, ghosted.Seconds(),
                                                      DefaultCameraTables(), ghosts::GhostOptions{}, 4);
  const FloatImage deghosted = Merge(exports, ghosted, folder + "/deghosted.radiance");
  // The frames were shot longest first, so the bracket's order is theirs.
  const int reference = removal.reference;
  const FloatImage& truth = truths[reference];
  const std::vector<FloatImage> standing(count, truth);
  Bracket still = Shoot(standing, times);
  const std::vector<RgbImage> stillFrames = still.frames;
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
  const std::int64_t stillChanged = Changed(stillPlain, stillDeghosted);
  std::printf("\nStill series: %lld of %lld pixels changed by --deghost (%.4f %%); treated:",
              static_cast<long long>(stillChanged),
              static_cast<long long>(PixelCount(width, height)),
              100.0 * stillChanged / PixelCount(width, height));
  for (std::int64_t t : stillRemoval.treated) std::printf(" %lld", static_cast<long long>(t));
  std::printf("\n");

  // The peers on the same frames. Their radiance is in units of their own:
  // each merge is first scaled to the truth where nothing moved, and
  // measured against the walker where the frame it matches best saw it.
  std::vector<PeerRow> rows;
  {
    PeerRow ours;
    ours.merge = "quorvel-hdr merge, --deghost";
    ours.still = base;
    ours.walker = p90Plain;
    ours.walkerTreated = p90Deghosted;
    ours.stillTreated = P90(stillDeghosted, truth, swept);
    ours.changed = stillChanged;
    ours.note = "reference frame " + std::to_string(reference);
    rows.push_back(ours);
  }
  const std::vector<double> seconds = ghosted.Seconds();
#if QUORVEL_GHOST_BENCH_OPENCV
  {
    PeerRow row;
    row.merge = "OpenCV MergeDebevec (no ghost removal)";
    FloatImage walkerMerge = OpenCvMerge(walkerFrames, seconds);
    FloatImage stillMerge = OpenCvMerge(stillFrames, seconds);
    const double scale = ScaleToTruth(stillMerge, truth, swept);
    ScaleToTruth(walkerMerge, truth, swept);
    int frame = 0;
    row.still = P90(stillMerge, truth, swept);
    row.walker = BestP90(walkerMerge, truths, swept, frame);
    char note[64];
    std::snprintf(note, sizeof note, "scale %.4g", scale);
    row.note = note;
    rows.push_back(row);
  }
#else
  std::printf("\nOpenCV MergeDebevec: not measured (ghost_bench was built without OpenCV)\n");
#endif
  const std::string luminance = FindOnPath("luminance-hdr-cli");
  if (luminance.empty()) {
    std::printf("\nLuminance HDR: not installed (luminance-hdr-cli is not on PATH; Debian's "
                "luminance-hdr), not measured\n");
  } else {
    double took = 0.0;
    std::vector<FloatImage> merges =
        LuminanceMerges(luminance, folder, walkerFrames, stillFrames, seconds, took);
    PeerRow row;
    row.merge = "Luminance HDR, -t 0.5";
    const double scale = ScaleToTruth(merges[2], truth, swept);
    for (int k : {0, 1, 3}) ScaleToTruth(merges[k], truth, swept);
    int frame = 0, treatedFrame = 0;
    row.still = P90(merges[2], truth, swept);
    row.walker = BestP90(merges[0], truths, swept, frame);
    row.walkerTreated = BestP90(merges[1], truths, swept, treatedFrame);
    row.stillTreated = P90(merges[3], truth, swept);
    row.changed = Changed(merges[2], merges[3]);
    char note[128];
    std::snprintf(note, sizeof note, "closest to frame %d; scale %.4g; %.2f s with -t", treatedFrame,
                  scale, took);
    row.note = note;
    rows.push_back(row);
  }
  std::printf("\n90th percentile where the walker swept, and the still series's pixels that "
              "ghost removal changed:\n\n"
              "| merge | still series | walker, plain | walker, ghost removal | still series, "
              "ghost removal | still pixels changed | |\n|---|---|---|---|---|---|---|\n");
  for (const PeerRow& row : rows) {
    char treated[64] = "—", stillTreated[64] = "—", changed[64] = "—";
    if (row.walkerTreated >= 0.0) {
      std::snprintf(treated, sizeof treated, "%.2f %% (%.2fx)", 100.0 * row.walkerTreated,
                    row.walkerTreated / row.still);
      std::snprintf(stillTreated, sizeof stillTreated, "%.2f %% (%.2fx)", 100.0 * row.stillTreated,
                    row.stillTreated / row.still);
      std::snprintf(changed, sizeof changed, "%.3f %%",
                    100.0 * row.changed / PixelCount(width, height));
    }
    std::printf("| %s | %.2f %% | %.1f %% (%.1fx) | %s | %s | %s | %s |\n", row.merge.c_str(),
                100.0 * row.still, 100.0 * row.walker, row.walker / row.still, treated,
                stillTreated, changed, row.note.c_str());
  }

  if (!sheetPath.empty()) {
    const int factor = std::max(1, (width + 255) / 256);
    std::vector<SheetTile> tiles;
    for (int m : {0, count / 2, count - 1}) {
      tiles.push_back({Shrunk(walkerFrames[m], factor), Describe(ghosted.times[m])});
    }
    tiles.push_back({Shrunk(Preview(plain), factor), "without --deghost"});
    tiles.push_back({Shrunk(Preview(deghosted), factor), "--deghost"});
    tiles.push_back({Shrunk(ghosts::GhostMaskPicture(removal), factor), "--deghost-mask"});
    WriteRgb8(sheetPath, BuildContactSheet(tiles, 3));
    std::printf("\nwrote %s\n", sheetPath.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ghost_bench: %s\n", error.what());
    return 1;
  }
}
