// quorvel-hdr merge: the user's own bracketed series.
#include <algorithm>
#include <numeric>
#include <optional>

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
#include "support/exposure_time.h"
#include "support/file_checks.h"
#include "support/messages.h"
#include "support/phase_timer.h"
#include "support/tool_error.h"
#include "support/worker_threads.h"

namespace quorvel_hdr {
namespace {

constexpr int kPreviewWidth = 1024;

std::vector<ExposureTime> ExposureTimesFromExif(const std::vector<std::string>& files) {
  std::vector<ExposureTime> times;
  for (const std::string& file : files) {
    const std::optional<ExposureTime> time = ReadExifExposureTime(file);
    if (!time) {
      Fail(file + " has no EXIF exposure time; give the times with --times");
    }
    times.push_back(*time);
  }
  return times;
}

int RunMerge(const std::vector<std::string>& args) {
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
  ApplyCommonOptions(common);
  if (files.empty()) FailUsage("merge: name the bracketed PNG or JPEG files");
  std::vector<ExposureTime> times;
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

  std::vector<RgbImage> images = LoadPictures(files, common.lenient);
  for (std::size_t i = 0; i < images.size(); ++i) {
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
  std::stable_sort(order.begin(), order.end(), [&times](std::size_t a, std::size_t b) {
    return times[a].seconds > times[b].seconds;
  });
  std::vector<RgbImage> sortedImages;
  std::vector<double> sortedSeconds;
  for (std::size_t index : order) {
    sortedImages.push_back(std::move(images[index]));
    sortedSeconds.push_back(times[index].seconds);
    Note("  %-32s %s\n", files[index].c_str(), Describe(times[index]).c_str());
  }
  const int width = sortedImages[0].width, height = sortedImages[0].height;

  MergeToRadianceFile(exports, sortedImages, sortedSeconds, tables, radiancePath);
  FloatImage merged;
  {
    PhaseScope phase(Phase::kDecode);
    merged = ReadRadianceFile(radiancePath, width, height);
  }
  // The .hdr file is written while the preview is made: its rescale is a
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
  Note("Wrote %s (%dx%d; resize it with --source-size %dx%d), %s and %s\n",
       radiancePath.c_str(), width, height, width, height, hdrPath.c_str(),
       previewPath.c_str());
  if (common.verbose) PrintVerboseReport();
  return 0;
}

}  // namespace

const Command kMergeCommand = {
    "merge", "merge your own bracketed PNG or JPEG files",
    "Usage: quorvel-hdr merge [OPTION]... IMAGE...\n"
    "Merge a bracketed series of 8-bit RGB PNG or JPEG files of one size into\n"
    "PREFIX.radiance (the merge's own file: three floats per pixel, no header),\n"
    "PREFIX.hdr (Radiance RGBE) and PREFIX-preview.png (tone-mapped), and print\n"
    "the size, which the radiance file does not store. The exposure times are\n"
    "printed as they were given.\n"
    "\n"
    "Options:\n"
    "  -t, --times T1,T2,...  the exposure times in seconds (2, 0.5, 1/250), in\n"
    "                         the order of the files; without it, each file's\n"
    "                         EXIF exposure time\n"
    "  -o, --out PREFIX       where the results go (default: merged)\n"
    "      --weights FILE     256 weights, one per code (default: a hat over the\n"
    "                         linear value of each code)\n"
    "      --response FILE    256 response values, or 256 lines of three for\n"
    "                         channels 0, 1, 2 (default: the inverse sRGB curve)\n",
    RunMerge};

}  // namespace quorvel_hdr
