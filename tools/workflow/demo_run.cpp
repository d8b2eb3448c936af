#include "workflow/demo_run.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "calibration/calibrated_response.h"
#include "demo/contact_sheet.h"
#include "imaging/camera_tables.h"
#include "imaging/merge_accuracy.h"
#include "library/host_calls.h"
#include "pictures/exr_file.h"
#include "pictures/picture_files.h"
#include "pictures/rgbe_writer.h"
#include "resampling/reduction.h"
#include "support/exposure_time.h"
#include "support/file_checks.h"
#include "support/messages.h"
#include "support/pending_outputs.h"
#include "support/phase_timer.h"
#include "support/worker_threads.h"
#include "tonemap/tone_luminance.h"
#include "tonemap/tone_operators.h"
#include "workflow/merge_steps.h"

namespace quorvel_hdr {
namespace {

constexpr std::uint64_t kNoiseSeed = 0x5eed0000u;
constexpr std::uint64_t kShakeSeed = 0x5ca1ab1eu;

// The responses a merge of the demo's series may assume.
enum class Response { kTrue, kCalibrated, kSrgb, kCount };
constexpr int kResponses = static_cast<int>(Response::kCount);
const char* const kResponseNames[] = {"true curve", "calibrated", "sRGB curve"};

struct Variant {
  bool done = false;
  MergeAccuracy accuracy;
  RgbImage tile;  // tone-mapped as the truth is, for the contact sheet
};

// The demo's files in its folder.
struct DemoFiles {
  std::vector<std::string> exposures;  // exposure-0.png ...
  MergeOutputs result;                 // the result's merge files and response
  std::string half, scene, sheet;      // merged-half.hdr, scene.hdr, contact-sheet.png
  std::vector<std::string> All() const {
    std::vector<std::string> all = exposures;
    for (const std::string& path : result.All()) all.push_back(path);
    for (const std::string& path : {half, scene, sheet}) all.push_back(path);
    return all;
  }
};

DemoFiles DemoFilesIn(const std::string& folder, std::size_t frameCount, bool canCalibrate) {
  const auto in = [&folder](const std::string& name) {
    return (std::filesystem::path(folder) / name).string();
  };
  DemoFiles files;
  for (std::size_t m = 0; m < frameCount; ++m) {
    files.exposures.push_back(in("exposure-" + std::to_string(m) + ".png"));
  }
  files.result.radiance = in("merged.radiance");
  files.result.hdr = in("merged.hdr");
  files.result.exr = in("merged.exr");
  files.result.preview = in("preview.png");
  if (canCalibrate) {
    files.result.responseTable = in("response.txt");
    files.result.responsePlot = in("response.png");
  }
  files.half = in("merged-half.hdr");
  files.scene = in("scene.hdr");
  files.sheet = in("contact-sheet.png");
  return files;
}

DemoSeries ShootSeries(const DemoSettings& settings) {
  Note("Scene: %dx%d pixels, sun to deepest shadow about 18 stops; %s camera%s\n",
       settings.width, settings.height,
       settings.camera == DemoCamera::kFilm ? "film-like" : "sRGB",
       settings.shake > 0
           ? (", held by hand (shifts up to " + std::to_string(settings.shake) + " px)").c_str()
           : "");
  PhaseScope phase(Phase::kSynthesis);
  return ShootDemoSeries(settings.width, settings.height, settings.camera, settings.shake,
                         kShakeSeed, kNoiseSeed);
}

// Every merge is tone-mapped as the truth is.
imaging::DragoOptions TruthMapping(const FloatImage& truth) {
  imaging::DragoOptions mapping;
  const imaging::WorldLuminance world = imaging::MeasureLuminance(truth.View(), WorkerCount());
  mapping.logAverage = world.logAverage;
  mapping.largest = world.largest;
  return mapping;
}

// The bracket as taken, and aligned, with the truth of each.
struct DemoBrackets {
  Bracket brackets[2];  // [0] not aligned, [1] aligned
  FloatImage truths[2];
  int alignments = 1;   // 2 when the aligned bracket differs from the one taken
};

DemoBrackets AlignSeries(const std::vector<RgbImage>& exposures,
                         const std::vector<ExposureTime>& times,
                         const std::vector<std::string>& names,
                         const std::vector<FrameOffset>& offsets, int shake, FloatImage truth) {
  DemoBrackets taken;
  taken.brackets[0] = InMergeOrder(exposures, times, names);
  taken.brackets[1] = taken.brackets[0];
  const BracketAlignment alignment = AlignBracket(taken.brackets[1], shake > 0, false);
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
  taken.alignments = moved ? 2 : 1;
  if (moved) {
    taken.truths[1] = CropRadiance(truth, alignment.left, alignment.top, alignment.width,
                                   alignment.height);
  }
  taken.truths[0] = std::move(truth);
  return taken;
}

// How the contact sheet's tiles are made: a quarter of the scene's sides,
// tone-mapped as the truth is.
struct TileLayout {
  imaging::DragoOptions mapping;
  int width = 1, height = 1;
  float cubic = kDefaultCubic;
};

// The radiance in a merge's file, scaled by its best common factor, shrunk
// to a tile by the library and tone-mapped with the truth's statistics, so
// that every tile shows its errors and not its exposure.
RgbImage TileOf(const QuorvelExports& exports, const std::string& radiancePath, int width,
                int height, double scale, const TileLayout& layout) {
  FloatImage tile = RescaleRadianceFile(exports, radiancePath, width, height, layout.width,
                                        layout.height, layout.cubic, "");
  for (float& sample : tile.pixels) sample = static_cast<float>(sample * scale);
  PhaseScope phase(Phase::kToneMap);
  return imaging::ToneMapDrago(tile.View(), layout.mapping, WorkerCount());
}

// Every merge of the series, measured; the result is the merge with every
// step the camera and the hand call for.
struct DemoMerges {
  Variant variants[kResponses][2];
  Response resultResponse = Response::kSrgb;
  int resultAligned = 0;
  FloatImage resultRadiance;
  const Variant& Result() const {
    return variants[static_cast<int>(resultResponse)][resultAligned];
  }
};

// The result goes to resultRadiancePath; the other merges to a scratch
// file of scratchFiles, measured and removed.
DemoMerges MergeEveryWay(const QuorvelExports& exports, DemoBrackets& taken,
                         const std::optional<ResponseCurves> (&calibrated)[2], DemoCamera camera,
                         bool canCalibrate, const std::string& resultRadiancePath,
                         PendingOutputs& scratchFiles, const std::string& radianceName,
                         const TileLayout& layout) {
  DemoMerges merges;
  merges.resultResponse =
      camera == DemoCamera::kFilm && canCalibrate ? Response::kCalibrated : Response::kSrgb;
  merges.resultAligned = taken.alignments - 1;
  // The sRGB camera's true curve is the sRGB curve.
  const bool trueIsSrgb = camera == DemoCamera::kSrgb;
  for (int r = 0; r < kResponses; ++r) {
    for (int a = 0; a < taken.alignments; ++a) {
      const Response response = static_cast<Response>(r);
      if (response == Response::kTrue && trueIsSrgb) continue;
      CameraTables tables = DefaultCameraTables();
      if (response == Response::kTrue) {
        tables.response = TrueResponse(camera);
      } else if (response == Response::kCalibrated) {
        if (!calibrated[a]) continue;
        tables.response = *calibrated[a];
      }
      const bool isResult = response == merges.resultResponse && a == merges.resultAligned;
      const Bracket& bracket = taken.brackets[a];
      const std::string path =
          isResult ? resultRadiancePath : scratchFiles.ScratchFor(radianceName);
      FloatImage merged = MergeBracket(exports, bracket, tables, path, true, isResult);
      Variant& variant = merges.variants[r][a];
      variant.accuracy = MeasureMergeAccuracy(taken.truths[a], merged, bracket.frames);
      variant.tile = TileOf(exports, path, bracket.Width(), bracket.Height(),
                            variant.accuracy.scale, layout);
      variant.done = true;
      if (isResult) {
        merges.resultRadiance = std::move(merged);
      } else {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
      }
    }
  }
  for (int a = 0; a < 2; ++a) {
    if (trueIsSrgb) {
      merges.variants[static_cast<int>(Response::kTrue)][a] =
          merges.variants[static_cast<int>(Response::kSrgb)][a];
    }
  }
  if (taken.alignments == 1) {
    for (auto& row : merges.variants) row[1] = row[0];
    taken.brackets[1] = Bracket{};
  }
  return merges;
}

std::string Figures(const Variant& variant) {
  if (!variant.done) return "-";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %% / %.2f %%",
                variant.accuracy.medianRelativeError * 100.0,
                variant.accuracy.p99RelativeError * 100.0);
  return text;
}

void NoteAccuracy(const DemoMerges& merges) {
  const Variant& chosen = merges.Result();
  Note("Merged radiance (%s%s) against the scene's known radiance, over the %lld of %lld "
       "pixels that some exposure captured unclipped, after the best common scale (%.4f):\n",
       kResponseNames[static_cast<int>(merges.resultResponse)],
       merges.resultAligned ? ", aligned" : "",
       static_cast<long long>(chosen.accuracy.measuredPixels),
       static_cast<long long>(chosen.accuracy.pixelCount), chosen.accuracy.scale);
  Note("  median relative error: %.3f %%\n", chosen.accuracy.medianRelativeError * 100.0);
  Note("  99th percentile relative error: %.3f %%\n", chosen.accuracy.p99RelativeError * 100.0);
  Note("Every merge, median / 99th percentile relative error:\n");
  Note("  %-12s %-22s %s\n", "response", "not aligned", "aligned");
  for (int r = 0; r < kResponses; ++r) {
    Note("  %-12s %-22s %s\n", kResponseNames[r], Figures(merges.variants[r][0]).c_str(),
         Figures(merges.variants[r][1]).c_str());
  }
}

// The result's files, its half-size rescale and its preview, with the
// truth beside them.
void WriteResult(PendingOutputs& pending, const QuorvelExports& exports, const DemoFiles& files,
                 const DemoMerges& merges, const std::string& resultRadiancePath,
                 const FloatImage& truth, const imaging::DragoOptions& mapping, float cubic) {
  const FloatImage& resultRadiance = merges.resultRadiance;
  const MergeOutputs& result = files.result;
  const int resultWidth = resultRadiance.width;
  const int resultHeight = resultRadiance.height;
  const double resultScale = merges.Result().accuracy.scale;
  FloatImage shown = resultRadiance;
  for (float& sample : shown.pixels) sample = static_cast<float>(sample * resultScale);
  BackgroundTask hdrWriting(Phase::kEncode, [&] {
    pending.Write(result.hdr, [&](const std::string& file) { WriteHdr(file, resultRadiance); });
    pending.Write(files.scene, [&](const std::string& file) { WriteHdr(file, truth); });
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
                                              std::max(1, resultHeight / 2), cubic, "rescale");
  RgbImage preview;
  {
    PhaseScope phase(Phase::kToneMap);
    preview = imaging::ToneMapDrago(shown.View(), mapping, WorkerCount());
  }
  preview = resampling::ResizeRgb8(exports, preview, std::max(1, resultWidth / 2),
                                   std::max(1, resultHeight / 2), cubic, "preview",
                                   resampling::ResizeMode::kShrinkFirst);
  PhaseScope phase(Phase::kEncode);
  pending.Write(files.half, [&](const std::string& file) { WriteHdr(file, half); });
  pending.Write(result.preview, [&](const std::string& file) { WriteRgb8(file, preview); });
  hdrWriting.Wait();
  exrWriting.Wait();
  WarnAboutClampedSamples(result.exr, exrReport);
}

// The contact sheet: the exposures in the first row; in the second the
// merges with and without calibration and alignment, and the truth.
RgbImage BuildSheet(const QuorvelExports& exports, const std::vector<RgbImage>& exposures,
                    const std::vector<ExposureTime>& times, const DemoMerges& merges,
                    const FloatImage& truth, const TileLayout& layout) {
  std::vector<SheetTile> tiles;
  for (std::size_t m = 0; m < exposures.size(); ++m) {
    tiles.push_back({RescaleRgb8(exports, exposures[m], layout.width, layout.height,
                                 layout.cubic, ""),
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
    const Variant& variant = merges.variants[static_cast<int>(entry.response)][entry.aligned];
    if (variant.done) tiles.push_back({variant.tile, entry.caption});
  }
  {
    PhaseScope phase(Phase::kToneMap);
    const RgbImage mapped = imaging::ToneMapDrago(truth.View(), layout.mapping, WorkerCount());
    tiles.push_back({RescaleRgb8(exports, mapped, layout.width, layout.height, layout.cubic, ""),
                     "true scene"});
  }
  return BuildContactSheet(tiles, static_cast<int>(times.size()));
}

}  // namespace

void RunDemoSteps(const DemoSettings& settings, const CommonOptions& common) {
  const bool canCalibrate = imaging::CalibrationAvailable();
  const std::vector<ExposureTime> times = DemoExposureTimes();
  const DemoFiles files = DemoFilesIn(settings.folder, times.size(), canCalibrate);
  const std::vector<std::string> outputs = files.All();
  RefuseOverwrites(outputs, common.force);
  const QuorvelExports exports = LoadQuorvelExports(common.libraryDir);
  CreateOutputFolders(outputs);
  // The demo's files appear together once all are whole (see merge).
  PendingOutputs pending, variantFiles;
  const std::string resultRadiancePath = pending.ScratchFor(files.result.radiance);

  DemoSeries series = ShootSeries(settings);
  const std::vector<RgbImage> exposures = std::move(series.frames);
  // The exposures are written (one file per thread, as each encoder is
  // single-threaded) while the merges and the rest go on; nothing changes
  // them from here on.
  BackgroundTask exposureWriting(Phase::kEncode, [&] {
    ParallelFor(static_cast<std::int64_t>(times.size()), 1,
                [&](std::int64_t begin, std::int64_t end) {
                  for (std::int64_t m = begin; m < end; ++m) {
                    pending.Write(files.exposures[m], [&](const std::string& file) {
                      WriteRgb8(file, exposures[m]);
                    });
                  }
                });
  });
  for (std::size_t m = 0; m < times.size(); ++m) {
    Note("  %-24s %s\n", files.exposures[m].c_str(), Describe(times[m]).c_str());
  }

  TileLayout layout;
  layout.mapping = TruthMapping(series.truth);
  layout.width = std::max(1, settings.width / 4);
  layout.height = std::max(1, settings.height / 4);
  layout.cubic = settings.cubic;
  DemoBrackets taken = AlignSeries(exposures, times, files.exposures, series.offsets,
                                   settings.shake, std::move(series.truth));
  std::optional<ResponseCurves> calibrated[2];
  if (canCalibrate) {
    for (int a = 0; a < taken.alignments; ++a) {
      calibrated[a] = CalibrateBracket(taken.brackets[a], CalibrationMethod::kDebevec,
                                       a == taken.alignments - 1);
    }
  } else {
    Note("This build cannot calibrate (it has no Eigen 3): no calibrated merge\n");
  }
  const DemoMerges merges =
      MergeEveryWay(exports, taken, calibrated, settings.camera, canCalibrate,
                    resultRadiancePath, variantFiles, files.result.radiance, layout);
  // The calibrated response, whether or not the result was merged with it.
  if (canCalibrate) {
    WriteResponseFiles(pending, files.result.responseTable, files.result.responsePlot,
                       *calibrated[merges.resultAligned],
                       "quorvel-hdr demo --camera " + std::string(DemoCameraName(settings.camera)) +
                           ": the camera's response as calibrated (Debevec)");
  }
  NoteAccuracy(merges);

  WriteResult(pending, exports, files, merges, resultRadiancePath,
              taken.truths[merges.resultAligned], layout.mapping, settings.cubic);
  const RgbImage sheet = BuildSheet(exports, exposures, times, merges, taken.truths[0], layout);
  {
    PhaseScope phase(Phase::kEncode);
    pending.Write(files.sheet, [&](const std::string& file) { WriteRgb8(file, sheet); });
    exposureWriting.Wait();
  }
  pending.Commit();

  Note("Wrote %s: the exposures, merged.radiance (the merge's own file), merged.hdr, "
       "merged.exr, merged-half.hdr, scene.hdr, preview.png, %scontact-sheet.png\n",
       settings.folder.c_str(), canCalibrate ? "response.txt and .png, " : "");
  if (common.verbose) PrintVerboseReport();
}

}  // namespace quorvel_hdr
