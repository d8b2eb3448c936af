// quorvel-hdr merge: the user's own bracketed series.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <numeric>

#include "commands/command_steps.h"
#include "commands/commands.h"
#include "imaging/camera_tables.h"
#include "imaging/tone_map.h"
#include "library/host_calls.h"
#include "pictures/exif_exposure.h"
#include "pictures/picture_files.h"
#include "pictures/radiance_file.h"
#include "pictures/rgbe_writer.h"
#include "support/command_line.h"
#include "support/file_checks.h"
#include "support/phase_timer.h"
#include "support/tool_error.h"
#include "support/worker_threads.h"

namespace quorvel_hdr {
namespace {

constexpr int kPreviewWidth = 1024;

std::vector<double> ExposureTimesFromExif(const std::vector<std::string>& files) {
  std::vector<double> times;
  for (const std::string& file : files) {
    const std::optional<double> seconds = ReadExifExposureTime(file);
    if (!seconds) {
      Fail(file + " has no EXIF exposure time; give the times with --times");
    }
    times.push_back(*seconds);
  }
  return times;
}

}  // namespace

int RunMergeCommand(const std::vector<std::string>& args) {
  CommonOptions common;
  std::string prefix = "merged";
  std::string weightsFile, responseFile, timesText;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (TakeCommonOption(args, i, common)) continue;
    if (args[i] == "--out" || args[i] == "-o") {
      prefix = TakeValue(args, i);
    } else if (args[i] == "--times" || args[i] == "-t") {
      timesText = TakeValue(args, i);
    } else if (args[i] == "--weights") {
      weightsFile = TakeValue(args, i);
    } else if (args[i] == "--response") {
      responseFile = TakeValue(args, i);
    } else if (!args[i].empty() && args[i][0] == '-') {
      FailUsage("merge: unknown option '" + args[i] + "'");
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.empty()) FailUsage("merge: name the bracketed PNG or JPEG files");
  std::vector<double> times;
  if (!timesText.empty()) {
    times = ParseExposureTimes(timesText);
    if (times.size() != files.size()) {
      FailUsage("merge: " + std::to_string(times.size()) + " exposure times for " +
                std::to_string(files.size()) + " images; give one per image");
    }
  }
  CameraTables tables = DefaultCameraTables();
  if (!weightsFile.empty()) LoadWeightsFile(weightsFile, tables);
  if (!responseFile.empty()) LoadResponseFile(responseFile, tables);

  const std::string radiancePath = prefix + ".radiance";
  const std::string hdrPath = prefix + ".hdr";
  const std::string previewPath = prefix + "-preview.png";
  const std::vector<std::string> outputs = {radiancePath, hdrPath, previewPath};
  RefuseOverwrites(outputs, common.force);

  // The files decode side by side; the checks then go through them in
  // order, so a failure names the same file, for the same reason, as a
  // plain loop would.
  std::vector<RgbImage> images(files.size());
  std::vector<std::exception_ptr> failures(files.size());
  {
    PhaseScope phase(Phase::kDecode);
    ParallelFor(static_cast<std::int64_t>(files.size()), 1,
                [&](std::int64_t begin, std::int64_t end) {
                  for (std::int64_t i = begin; i < end; ++i) {
                    try {
                      images[i] = LoadRgb8(files[i]);
                    } catch (...) {
                      failures[i] = std::current_exception();
                    }
                  }
                });
  }
  for (std::size_t i = 0; i < images.size(); ++i) {
    if (failures[i]) std::rethrow_exception(failures[i]);
    const RgbImage& first = images.front();
    if (images[i].width != first.width || images[i].height != first.height) {
      Fail(files[i] + " is " + std::to_string(images[i].width) + "x" +
           std::to_string(images[i].height) + " but " + files.front() + " is " +
           std::to_string(first.width) + "x" + std::to_string(first.height) +
           "; every exposure must have the same size");
    }
  }
  if (times.empty()) times = ExposureTimesFromExif(files);
  const QuorvelExports exports = LoadQuorvelExports(common.libraryDir);
  CreateOutputFolders(outputs);

  // Longest exposure first. The merge's consistency test compares each
  // image only with its neighbour in exposure on the way towards image 0,
  // so with image 0 at one end of the series every other image has one.
  std::vector<std::size_t> order(files.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&times](std::size_t a, std::size_t b) { return times[a] > times[b]; });
  std::vector<RgbImage> sortedImages;
  std::vector<double> sortedTimes;
  for (std::size_t index : order) {
    sortedImages.push_back(std::move(images[index]));
    sortedTimes.push_back(times[index]);
    std::printf("  %-32s %g s\n", files[index].c_str(), times[index]);
  }
  std::fflush(stdout);
  const int width = sortedImages[0].width, height = sortedImages[0].height;

  MergeToRadianceFile(exports, sortedImages, sortedTimes, tables, radiancePath);
  FloatImage merged;
  {
    PhaseScope phase(Phase::kDecode);
    merged = ReadRadianceFile(radiancePath, width, height);
  }
  // The .hdr file is written while the preview is made: its resize is a
  // single-threaded library call.
  BackgroundTask hdrWriting(Phase::kEncode, [&] { WriteHdr(hdrPath, merged); });
  RgbImage preview;
  {
    PhaseScope phase(Phase::kToneMap);
    preview = ToneMap(merged, ChooseToneMapping(merged));
  }
  if (width > kPreviewWidth) {
    int previewWidth = kPreviewWidth, previewHeight = 0;
    FitSize(width, height, previewWidth, previewHeight);
    preview = RescaleRgb8(exports, preview, previewWidth, previewHeight, -0.5f, "preview");
  }
  {
    PhaseScope phase(Phase::kEncode);
    WriteRgb8(previewPath, preview);
    hdrWriting.Wait();
  }
  std::printf("Wrote %s (%dx%d; resize it with --source-size %dx%d), %s and %s\n",
              radiancePath.c_str(), width, height, width, height, hdrPath.c_str(),
              previewPath.c_str());
  if (common.verbose) PrintVerboseReport();
  return 0;
}

}  // namespace quorvel_hdr
