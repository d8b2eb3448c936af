// quorvel-hdr demo: the built-in sample from scene to contact sheet.
#include <filesystem>

#include "commands/command_steps.h"
#include "commands/commands.h"
#include "demo/camera_simulation.h"
#include "demo/contact_sheet.h"
#include "demo/scene_synthesis.h"
#include "imaging/camera_tables.h"
#include "imaging/merge_accuracy.h"
#include "imaging/tone_map.h"
#include "library/host_calls.h"
#include "pictures/picture_files.h"
#include "pictures/radiance_file.h"
#include "pictures/rgbe_writer.h"
#include "support/command_line.h"
#include "support/exposure_time.h"
#include "support/file_checks.h"
#include "support/messages.h"
#include "support/phase_timer.h"
#include "support/tool_error.h"
#include "support/worker_threads.h"

namespace quorvel_hdr {
namespace {

int RunDemo(const std::vector<std::string>& args) {
  CommonOptions common;
  std::string folder = "out/demo";
  int width = 768, height = 512;
  float cubic = -0.5f;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (TakeCommonOption(args, i, common)) continue;
    if (args[i] == "--out" || args[i] == "-o") {
      folder = TakeValue(args, i);
    } else if (args[i] == "--size") {
      ParseSize(TakeValue(args, i), "--size", width, height);
    } else if (args[i] == "--cubic" || args[i] == "-a") {
      cubic = ParseFloat(TakeValue(args, i), args[i]);
    } else {
      FailUsage("demo: unknown argument '" + args[i] + "'");
    }
  }
  ApplyCommonOptions(common);
  if (width < 16 || height < 16 || width > 8192 || height > 8192) {
    FailUsage("demo: --size must lie between 16x16 and 8192x8192");
  }

  const std::vector<ExposureTime> times = DemoExposureTimes();
  const auto in = [&folder](const std::string& name) {
    return (std::filesystem::path(folder) / name).string();
  };
  std::vector<std::string> outputs;
  for (std::size_t m = 0; m < times.size(); ++m) {
    outputs.push_back(in("exposure-" + std::to_string(m) + ".png"));
  }
  const std::string radiancePath = in("merged.radiance");
  const std::vector<std::string> others = {
      radiancePath,        in("merged.hdr"),  in("merged-half.hdr"),
      in("scene.hdr"),     in("preview.png"), in("contact-sheet.png")};
  outputs.insert(outputs.end(), others.begin(), others.end());
  RefuseOverwrites(outputs, common.force);
  const QuorvelExports exports = LoadQuorvelExports(common.libraryDir);
  CreateOutputFolders(outputs);

  Note("Scene: %dx%d pixels, sun to deepest shadow about 18 stops\n", width, height);
  FloatImage scene;
  std::vector<RgbImage> exposures;
  {
    PhaseScope phase(Phase::kSynthesis);
    scene = SynthesiseScene(width, height);
    for (std::size_t m = 0; m < times.size(); ++m) {
      exposures.push_back(RenderExposure(scene, times[m].seconds, 0x5eed0000u + m));
    }
  }
  // The exposures are written (one file per thread, as each encoder is
  // single-threaded) while the merge and the rest go on; nothing changes
  // them from here on.
  BackgroundTask exposureWriting(Phase::kEncode, [&] {
    ParallelFor(static_cast<std::int64_t>(times.size()), 1,
                [&](std::int64_t begin, std::int64_t end) {
                  for (std::int64_t m = begin; m < end; ++m) {
                    WriteRgb8(outputs[m], exposures[m]);
                  }
                });
  });
  std::vector<double> seconds;
  for (std::size_t m = 0; m < times.size(); ++m) {
    Note("  %-24s %s\n", outputs[m].c_str(), Describe(times[m]).c_str());
    seconds.push_back(times[m].seconds);
  }

  MergeToRadianceFile(exports, exposures, seconds, DefaultCameraTables(), radiancePath);
  FloatImage merged;
  {
    PhaseScope phase(Phase::kDecode);
    merged = ReadRadianceFile(radiancePath, width, height);
  }
  BackgroundTask hdrWriting(Phase::kEncode, [&] {
    WriteHdr(in("merged.hdr"), merged);
    WriteHdr(in("scene.hdr"), scene);
  });

  const MergeAccuracy accuracy = MeasureMergeAccuracy(scene, merged, exposures);
  Note("Merged radiance against the scene's known radiance, over the %lld of "
       "%lld pixels that some exposure captured unclipped:\n",
       static_cast<long long>(accuracy.measuredPixels),
       static_cast<long long>(accuracy.pixelCount));
  Note("  median relative error: %.3f %%\n", accuracy.medianRelativeError * 100.0);
  Note("  99th percentile relative error: %.3f %%\n", accuracy.p99RelativeError * 100.0);
  Note("  pixels black or clipped in every exposure (merge fallback): %lld\n",
       static_cast<long long>(accuracy.fallbackPixels));

  const FloatImage half = RescaleRadianceFile(exports, radiancePath, width, height,
                                             width / 2, height / 2, cubic, "rescale");
  {
    PhaseScope phase(Phase::kEncode);
    WriteHdr(in("merged-half.hdr"), half);
  }

  // One tone mapping for everything shown, so the merged image and the
  // scene are compared on equal terms.
  ToneMapping mapping;
  RgbImage toneMapped, sceneToneMapped;
  {
    PhaseScope phase(Phase::kToneMap);
    mapping = ChooseToneMapping(scene);
    toneMapped = ToneMap(merged, mapping);
    sceneToneMapped = ToneMap(scene, mapping);
  }
  const RgbImage preview =
      RescaleRgb8(exports, toneMapped, width / 2, height / 2, cubic, "preview");
  {
    PhaseScope phase(Phase::kEncode);
    WriteRgb8(in("preview.png"), preview);
  }

  // Tiles are small steps of one task: no bar of their own.
  const int tileWidth = width / 4, tileHeight = height / 4;
  const auto shrink = [&](const RgbImage& picture) {
    return RescaleRgb8(exports, picture, tileWidth, tileHeight, cubic, "");
  };
  std::vector<SheetTile> tiles;
  for (std::size_t m = 0; m < exposures.size(); ++m) {
    tiles.push_back({shrink(exposures[m]), Describe(times[m])});
  }
  const FloatImage mergedTile = RescaleRadianceFile(
      exports, radiancePath, width, height, tileWidth, tileHeight, cubic, "");
  {
    PhaseScope phase(Phase::kToneMap);
    tiles.push_back({ToneMap(mergedTile, mapping), "merged"});
  }
  tiles.push_back({shrink(sceneToneMapped), "true scene"});
  const RgbImage sheet = BuildContactSheet(tiles, 4);
  {
    PhaseScope phase(Phase::kEncode);
    WriteRgb8(in("contact-sheet.png"), sheet);
    exposureWriting.Wait();
    hdrWriting.Wait();
  }

  Note("Wrote %s: the exposures, merged.radiance (the merge's own file), merged.hdr, "
       "merged-half.hdr, scene.hdr, preview.png and contact-sheet.png\n", folder.c_str());
  if (common.verbose) PrintVerboseReport();
  return 0;
}

}  // namespace

const Command kDemoCommand = {
    "demo", "merge a synthetic bracketed series of known radiance",
    "Usage: quorvel-hdr demo [OPTION]...\n"
    "Synthesise a scene of known radiance (a sun, a sky, colour patches, a\n"
    "doorway in deep shadow: about 18 stops), photograph it with a simulated\n"
    "camera at six exposures from 16 s to 1/2048 s, merge the series, rescale\n"
    "the result and print how close the merge came to the truth. Writes\n"
    "exposure-0.png to exposure-5.png, merged.radiance, merged.hdr,\n"
    "merged-half.hdr, scene.hdr, preview.png and contact-sheet.png.\n"
    "\n"
    "Options:\n"
    "  -o, --out DIR    the folder for the pictures (default: out/demo)\n"
    "      --size WxH   the scene's size, 16x16 to 8192x8192 (default: 768x512)\n"
    "  -a, --cubic A    the cubic kernel's parameter (default: -0.5)\n",
    RunDemo};

}  // namespace quorvel_hdr
