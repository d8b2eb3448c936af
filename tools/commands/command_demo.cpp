// quorvel-hdr demo: the built-in sample from scene to contact sheet, and
// what each step of the merge is worth on it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "calibration/calibrated_response.h"
#include "commands/commands.h"
#include "demo/camera_simulation.h"
#include "demo/contact_sheet.h"
#include "imaging/camera_tables.h"
#include "imaging/merge_accuracy.h"
#include "library/host_calls.h"
#include "pictures/exr_file.h"
#include "pictures/picture_files.h"
#include "pictures/rgbe_writer.h"
#include "resampling/reduction.h"
#include "support/command_line.h"
#include "support/exposure_time.h"
#include "support/file_checks.h"
#include "support/messages.h"
#include "support/pending_outputs.h"
#include "support/phase_timer.h"
#include "support/tool_error.h"
#include "support/worker_threads.h"
#include "tonemap/tone_luminance.h"
#include "tonemap/tone_operators.h"
#include "workflow/merge_steps.h"
#include "workflow/picture_steps.h"

namespace quorvel_hdr {
namespace {

constexpr std::uint64_t kNoiseSeed = 0x5eed0000u;
constexpr std::uint64_t kShakeSeed = 0x5ca1ab1eu;
constexpr int kMaxShake = 32;

// The responses a merge of the demo's series may assume.
enum class Response { kTrue, kCalibrated, kSrgb, kCount };
const char* const kResponseNames[] = {"true curve", "calibrated", "sRGB curve"};

struct Variant {
  bool done = false;
  MergeAccuracy accuracy;
  RgbImage tile;  // tone-mapped as the truth is, for the contact sheet
};

struct DemoOptions {
  CommonOptions common;
  std::string folder = "out/demo";
  int width = 768, height = 512, shake = 0;
  float cubic = kDefaultCubic;
  DemoCamera camera = DemoCamera::kSrgb;
};

DemoOptions ReadDemoOptions(const std::vector<std::string>& args) {
  DemoOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (TakeCommonOption(args, i, options.common)) continue;
    if (args[i] == "--out" || args[i] == "-o") {
      options.folder = TakeValue(args, i);
    } else if (args[i] == "--size") {
      ParseSize(TakeValue(args, i), "--size", options.width, options.height);
    } else if (args[i] == "--cubic" || args[i] == "-a") {
      options.cubic = ParseFloat(TakeValue(args, i), args[i]);
    } else if (args[i] == "--camera") {
      const std::string name = TakeValue(args, i);
      if (!DemoCameraNamed(name, options.camera)) {
        FailUsage("demo: --camera is srgb or film, not '" + name + "'");
      }
    } else if (args[i] == "--shake") {
      const std::string value = TakeValue(args, i);
      options.shake = value == "0" ? 0 : ParsePositiveInt(value, "--shake");
    } else {
      FailUsage("demo: unknown argument '" + args[i] + "'");
    }
  }
  ApplyCommonOptions(options.common);
  if (options.width < 16 || options.height < 16 || options.width > 8192 ||
      options.height > 8192) {
    FailUsage("demo: --size must lie between 16x16 and 8192x8192");
  }
  if (options.shake > kMaxShake || 4 * options.shake > std::min(options.width, options.height)) {
    FailUsage("demo: --shake may be at most " + std::to_string(kMaxShake) +
              " pixels (what the alignment searches) and a quarter of the shorter side");
  }
  return options;
}

// The radiance in a merge's file, scaled by its best common factor, shrunk
// to a tile by the library and tone-mapped with the truth's statistics, so
// that every tile shows its errors and not its exposure.
RgbImage TileOf(const QuorvelExports& exports, const std::string& radiancePath, int width,
                int height, double scale, int tileWidth, int tileHeight,
                const imaging::DragoOptions& mapping, float cubic) {
  FloatImage tile = RescaleRadianceFile(exports, radiancePath, width, height, tileWidth,
                                        tileHeight, cubic, "");
  for (float& sample : tile.pixels) sample = static_cast<float>(sample * scale);
  PhaseScope phase(Phase::kToneMap);
  return imaging::ToneMapDrago(tile.View(), mapping, WorkerCount());
}

std::string Figures(const Variant& variant) {
  if (!variant.done) return "-";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %% / %.2f %%",
                variant.accuracy.medianRelativeError * 100.0,
                variant.accuracy.p99RelativeError * 100.0);
  return text;
}

int RunDemo(const std::vector<std::string>& args) {
  const DemoOptions options = ReadDemoOptions(args);
  const CommonOptions& common = options.common;
  const int width = options.width, height = options.height, shake = options.shake;
  const bool canCalibrate = imaging::CalibrationAvailable();

  const std::vector<ExposureTime> times = DemoExposureTimes();
  const auto in = [&options](const std::string& name) {
    return (std::filesystem::path(options.folder) / name).string();
  };
  std::vector<std::string> names, outputs;
  for (std::size_t m = 0; m < times.size(); ++m) {
    names.push_back(in("exposure-" + std::to_string(m) + ".png"));
  }
  MergeOutputs result;
  result.radiance = in("merged.radiance");
  result.hdr = in("merged.hdr");
  if (ExrAvailable()) result.exr = in("merged.exr");
  result.preview = in("preview.png");
  if (canCalibrate) {
    result.responseTable = in("response.txt");
    result.responsePlot = in("response.png");
  }
  outputs = names;
  for (const std::string& path : result.All()) outputs.push_back(path);
  for (const char* name : {"merged-half.hdr", "scene.hdr", "contact-sheet.png"}) {
    outputs.push_back(in(name));
  }
  RefuseOverwrites(outputs, common.force);
  const QuorvelExports exports = LoadQuorvelExports(common.libraryDir);
  CreateOutputFolders(outputs);
  // The demo's files appear together once all are whole (see merge).
  PendingOutputs pending, variantFiles;
  const std::string resultRadiancePath = pending.ScratchFor(result.radiance);

  Note("Scene: %dx%d pixels, sun to deepest shadow about 18 stops; %s camera%s\n", width,
       height, options.camera == DemoCamera::kFilm ? "film-like" : "sRGB",
       shake > 0 ? (", held by hand (shifts up to " + std::to_string(shake) + " px)").c_str()
                 : "");
  std::vector<FrameOffset> offsets;
  std::vector<RgbImage> exposures;
  FloatImage truth;
  {
    PhaseScope phase(Phase::kSynthesis);
    DemoSeries series =
        ShootDemoSeries(width, height, options.camera, shake, kShakeSeed, kNoiseSeed);
    offsets = std::move(series.offsets);
    exposures = std::move(series.frames);
    truth = std::move(series.truth);
  }
  // The exposures are written (one file per thread, as each encoder is
  // single-threaded) while the merges and the rest go on; nothing changes
  // them from here on.
  BackgroundTask exposureWriting(Phase::kEncode, [&] {
    ParallelFor(static_cast<std::int64_t>(times.size()), 1,
                [&](std::int64_t begin, std::int64_t end) {
                  for (std::int64_t m = begin; m < end; ++m) {
                    pending.Write(names[m], [&](const std::string& file) {
                      WriteRgb8(file, exposures[m]);
                    });
                  }
                });
  });
  for (std::size_t m = 0; m < times.size(); ++m) {
    Note("  %-24s %s\n", names[m].c_str(), Describe(times[m]).c_str());
  }

  // Every merge is tone-mapped as the truth is.
  imaging::DragoOptions mapping;
  {
    const imaging::WorldLuminance world = imaging::MeasureLuminance(truth.View(), WorkerCount());
    mapping.logAverage = world.logAverage;
    mapping.largest = world.largest;
  }
  const int tileWidth = std::max(1, width / 4), tileHeight = std::max(1, height / 4);

  // The bracket as taken, and aligned: [0] not aligned, [1] aligned.
  Bracket brackets[2];
  brackets[0] = InMergeOrder(exposures, times, names);
  brackets[1] = brackets[0];
  const BracketAlignment alignment = AlignBracket(brackets[1], shake > 0, false);
  int exact = 0;
  for (std::size_t m = 0; m < times.size(); ++m) {
    const imaging::FrameShift found = alignment.series.shifts[m];
    exact += found.dx == -offsets[m].dx && found.dy == -offsets[m].dy;
  }
  if (shake > 0) {
    Note("The alignment found the hand's shift exactly for %d of the %d frames\n", exact,
         static_cast<int>(times.size()));
  }
  // Unmoved frames align to themselves: the aligned merges are the others.
  bool moved = false;
  for (const imaging::FrameShift& shift : alignment.series.shifts) {
    moved = moved || shift.dx != 0 || shift.dy != 0;
  }
  const int alignments = moved ? 2 : 1;
  FloatImage truths[2];
  if (moved) {
    truths[1] = CropRadiance(truth, alignment.left, alignment.top, alignment.width,
                             alignment.height);
  }
  truths[0] = std::move(truth);
  std::optional<ResponseCurves> calibrated[2];
  if (canCalibrate) {
    for (int a = 0; a < alignments; ++a) {
      calibrated[a] = CalibrateBracket(brackets[a], CalibrationMethod::kDebevec,
                                       a == alignments - 1);
    }
  } else {
    Note("This build cannot calibrate (it has no Eigen 3): no calibrated merge\n");
  }

  // The result: the merge with every step the camera and the hand call
  // for. The other merges go to a scratch file, measured and removed.
  const Response resultResponse =
      options.camera == DemoCamera::kFilm && canCalibrate ? Response::kCalibrated : Response::kSrgb;
  const int resultAligned = alignments - 1;
  Variant variants[static_cast<int>(Response::kCount)][2];
  FloatImage resultRadiance;
  // The sRGB camera's true curve is the sRGB curve.
  const bool trueIsSrgb = options.camera == DemoCamera::kSrgb;
  for (int r = 0; r < static_cast<int>(Response::kCount); ++r) {
    for (int a = 0; a < alignments; ++a) {
      const Response response = static_cast<Response>(r);
      if (response == Response::kTrue && trueIsSrgb) continue;
      CameraTables tables = DefaultCameraTables();
      if (response == Response::kTrue) {
        tables.response = TrueResponse(options.camera);
      } else if (response == Response::kCalibrated) {
        if (!calibrated[a]) continue;
        tables.response = *calibrated[a];
      }
      const bool isResult = response == resultResponse && a == resultAligned;
      const Bracket& bracket = brackets[a];
      const std::string path =
          isResult ? resultRadiancePath : variantFiles.ScratchFor(result.radiance);
      FloatImage merged = MergeBracket(exports, bracket, tables, path, true, isResult);
      Variant& variant = variants[r][a];
      variant.accuracy = MeasureMergeAccuracy(truths[a], merged, bracket.frames);
      variant.tile = TileOf(exports, path, bracket.Width(), bracket.Height(),
                            variant.accuracy.scale, tileWidth, tileHeight, mapping, options.cubic);
      variant.done = true;
      if (isResult) {
        resultRadiance = std::move(merged);
      } else {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
      }
    }
  }
  for (int a = 0; a < 2; ++a) {
    if (trueIsSrgb) {
      variants[static_cast<int>(Response::kTrue)][a] = variants[static_cast<int>(Response::kSrgb)][a];
    }
  }
  if (!moved) {
    for (auto& row : variants) row[1] = row[0];
    brackets[1] = Bracket{};
  }
  // The calibrated response, whether or not the result was merged with it.
  if (canCalibrate) {
    WriteResponseFiles(pending, result.responseTable, result.responsePlot,
                       *calibrated[resultAligned],
                       "quorvel-hdr demo --camera " + std::string(DemoCameraName(options.camera)) +
                           ": the camera's response as calibrated (Debevec)");
  }

  const Variant& chosen = variants[static_cast<int>(resultResponse)][resultAligned];
  Note("Merged radiance (%s%s) against the scene's known radiance, over the %lld of %lld "
       "pixels that some exposure captured unclipped, after the best common scale (%.4f):\n",
       kResponseNames[static_cast<int>(resultResponse)], resultAligned ? ", aligned" : "",
       static_cast<long long>(chosen.accuracy.measuredPixels),
       static_cast<long long>(chosen.accuracy.pixelCount), chosen.accuracy.scale);
  Note("  median relative error: %.3f %%\n", chosen.accuracy.medianRelativeError * 100.0);
  Note("  99th percentile relative error: %.3f %%\n", chosen.accuracy.p99RelativeError * 100.0);
  Note("Every merge, median / 99th percentile relative error:\n");
  Note("  %-12s %-22s %s\n", "response", "not aligned", "aligned");
  for (int r = 0; r < static_cast<int>(Response::kCount); ++r) {
    Note("  %-12s %-22s %s\n", kResponseNames[r], Figures(variants[r][0]).c_str(),
         Figures(variants[r][1]).c_str());
  }

  // The result's files, its half-size rescale and its preview.
  const int resultWidth = resultRadiance.width;
  const int resultHeight = resultRadiance.height;
  const double resultScale = chosen.accuracy.scale;
  {
    FloatImage shown = resultRadiance;
    for (float& sample : shown.pixels) sample = static_cast<float>(sample * resultScale);
    BackgroundTask hdrWriting(Phase::kEncode, [&] {
      pending.Write(result.hdr, [&](const std::string& file) { WriteHdr(file, resultRadiance); });
      pending.Write(in("scene.hdr"),
                    [&](const std::string& file) { WriteHdr(file, truths[resultAligned]); });
    });
    ExrWriteReport exrReport;
    BackgroundTask exrWriting(Phase::kEncodeExr, [&] {
      if (result.exr.empty()) return;
      pending.Write(result.exr, [&](const std::string& file) {
        exrReport = WriteExrPicture(file, resultRadiance, ExrPixelType::kHalf);
      });
    });
    const FloatImage half = RescaleRadianceFile(exports, resultRadiancePath, resultWidth,
                                                resultHeight, std::max(1, resultWidth / 2),
                                                std::max(1, resultHeight / 2), options.cubic,
                                                "rescale");
    RgbImage preview;
    {
      PhaseScope phase(Phase::kToneMap);
      preview = imaging::ToneMapDrago(shown.View(), mapping, WorkerCount());
    }
    preview = resampling::ResizeRgb8(exports, preview, std::max(1, resultWidth / 2),
                                     std::max(1, resultHeight / 2), options.cubic, "preview",
                                     resampling::ResizeMode::kShrinkFirst);
    PhaseScope phase(Phase::kEncode);
    pending.Write(in("merged-half.hdr"), [&](const std::string& file) { WriteHdr(file, half); });
    pending.Write(result.preview, [&](const std::string& file) { WriteRgb8(file, preview); });
    hdrWriting.Wait();
    exrWriting.Wait();
    WarnAboutClampedSamples(result.exr, exrReport);
  }

  // The contact sheet: the exposures in the first row; in the second the
  // merges with and without calibration and alignment, and the truth.
  std::vector<SheetTile> tiles;
  for (std::size_t m = 0; m < exposures.size(); ++m) {
    tiles.push_back({RescaleRgb8(exports, exposures[m], tileWidth, tileHeight, options.cubic, ""),
                     Describe(times[m])});
  }
  const struct {
    Response response;
    int aligned;
    const char* caption;
  } shown[] = {{Response::kSrgb, 0, "sRGB curve"},
               {Response::kCalibrated, 0, "calibrated"},
               {Response::kSrgb, 1, "sRGB, aligned"},
               {Response::kCalibrated, 1, "calib., aligned"}};
  for (const auto& entry : shown) {
    const Variant& variant = variants[static_cast<int>(entry.response)][entry.aligned];
    if (variant.done) tiles.push_back({variant.tile, entry.caption});
  }
  {
    PhaseScope phase(Phase::kToneMap);
    const RgbImage mapped = imaging::ToneMapDrago(truths[0].View(), mapping, WorkerCount());
    tiles.push_back({RescaleRgb8(exports, mapped, tileWidth, tileHeight, options.cubic, ""),
                     "true scene"});
  }
  const RgbImage sheet = BuildContactSheet(tiles, static_cast<int>(times.size()));
  {
    PhaseScope phase(Phase::kEncode);
    pending.Write(in("contact-sheet.png"),
                  [&](const std::string& file) { WriteRgb8(file, sheet); });
    exposureWriting.Wait();
  }
  pending.Commit();

  Note("Wrote %s: the exposures, merged.radiance (the merge's own file), merged.hdr, %s"
       "merged-half.hdr, scene.hdr, preview.png, %scontact-sheet.png\n",
       options.folder.c_str(), result.exr.empty() ? "" : "merged.exr, ",
       canCalibrate ? "response.txt and .png, " : "");
  if (result.exr.empty()) {
    Warn("this quorvel-hdr was built without OpenEXR, so it writes no .exr file (the .hdr "
         "file holds the same radiance)");
  }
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
