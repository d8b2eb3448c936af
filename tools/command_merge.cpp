// quorvel-hdr merge: the user's own bracketed series.
#include <algorithm>
#include <cstdio>
#include <numeric>

#include "camera_tables.h"
#include "command_line.h"
#include "commands.h"
#include "exif_exposure.h"
#include "host_calls.h"
#include "output_paths.h"
#include "tone_map.h"
#include "tool_error.h"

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

  std::vector<RgbImage> images;
  for (const std::string& file : files) {
    images.push_back(LoadRgb8(file));
    const RgbImage& first = images.front();
    if (images.back().width != first.width || images.back().height != first.height) {
      Fail(file + " is " + std::to_string(images.back().width) + "x" +
           std::to_string(images.back().height) + " but " + files.front() + " is " +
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
  const FloatImage merged = ReadRadianceFile(radiancePath, width, height);
  WriteHdr(hdrPath, merged);
  RgbImage preview = ToneMap(merged, ChooseToneMapping(merged));
  if (width > kPreviewWidth) {
    int previewWidth = kPreviewWidth, previewHeight = 0;
    FitSize(width, height, previewWidth, previewHeight);
    preview = ResizeRgb8(exports, preview, previewWidth, previewHeight, -0.5f, "preview");
  }
  WriteRgb8(previewPath, preview);
  std::printf("Wrote %s (%dx%d; resize it with --source-size %dx%d), %s and %s\n",
              radiancePath.c_str(), width, height, width, height, hdrPath.c_str(),
              previewPath.c_str());
  return 0;
}

}  // namespace quorvel_hdr
