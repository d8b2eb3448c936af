#include "workflow/merge_steps.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <numeric>
#include <stdexcept>

#include "alignment/frame_turns.h"
#include "calibration/calibrated_response.h"
#include "calibration/response_debevec.h"
#include "calibration/response_file.h"
#include "calibration/response_plot.h"
#include "calibration/response_robertson.h"
#include "ghosts/ghost_removal.h"
#include "library/host_calls.h"
#include "pictures/picture_files.h"
#include "pictures/radiance_file.h"
#include "pictures/rgbe_writer.h"
#include "resampling/reduction.h"
#include "support/messages.h"
#include "support/phase_timer.h"
#include "support/tool_error.h"
#include "support/worker_threads.h"
#include "tonemap/tone_operators.h"
#include "workflow/picture_steps.h"

namespace quorvel_hdr {
namespace {

constexpr int kPlotWidth = 512;
constexpr int kPlotHeight = 384;

std::string Signed(int value) { return (value > 0 ? "+" : "") + std::to_string(value); }

}  // namespace

std::vector<double> Bracket::Seconds() const {
  std::vector<double> seconds;
  for (const ExposureTime& time : times) seconds.push_back(time.seconds);
  return seconds;
}

imaging::ExposureSeries Bracket::Series() const {
  imaging::ExposureSeries series;
  for (const RgbImage& frame : frames) series.frames.push_back(frame.View());
  series.seconds = Seconds();
  return series;
}

std::vector<std::size_t> MergeOrder(const std::vector<ExposureTime>& times) {
  std::vector<std::size_t> order(times.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&times](std::size_t a, std::size_t b) {
    return times[a].seconds > times[b].seconds;
  });
  return order;
}

Bracket InMergeOrder(std::vector<RgbImage> frames, const std::vector<ExposureTime>& times,
                     const std::vector<std::string>& names) {
  Bracket bracket;
  for (std::size_t index : MergeOrder(times)) {
    bracket.frames.push_back(std::move(frames[index]));
    bracket.times.push_back(times[index]);
    bracket.names.push_back(names[index]);
  }
  return bracket;
}

void NoteFrames(const Bracket& bracket) {
  for (std::size_t m = 0; m < bracket.frames.size(); ++m) {
    Note("  %-32s %s\n", bracket.names[m].c_str(), Describe(bracket.times[m]).c_str());
  }
}

BracketAlignment AlignBracket(Bracket& bracket, bool report, bool refuseUnmatched) {
  BracketAlignment alignment;
  const int threads = WorkerCount();
  {
    PhaseScope phase(Phase::kAlign);
    alignment.series = imaging::AlignSeries(bracket.Series(), imaging::AlignmentOptions{}, threads);
  }
  const int reference = alignment.series.reference;
  if (report) {
    // A fusion knows no times: its frames are ordered by brightness.
    if (bracket.times[reference].text.empty()) {
      Note("Aligned to %s, the middle exposure:\n", bracket.names[reference].c_str());
    } else {
      Note("Aligned to %s (%s), the middle exposure:\n", bracket.names[reference].c_str(),
           Describe(bracket.times[reference]).c_str());
    }
  }
  for (std::size_t m = 0; m < bracket.frames.size(); ++m) {
    const imaging::FrameShift shift = alignment.series.shifts[m];
    const double evidence = alignment.series.evidence[m];
    if (report) {
      std::string moved = "(" + Signed(shift.dx) + ", " + Signed(shift.dy) + ")";
      const double angle = alignment.series.motions[m].angle;
      if (angle != 0.0) {
        char turn[48];
        std::snprintf(turn, sizeof turn, " turn %+.2f deg", angle / imaging::kRadiansPerDegree);
        moved += turn;
      }
      const std::string time = bracket.times[m].text.empty() ? "" : Describe(bracket.times[m]);
      Note("  %-32s %-10s shift %-12s evidence %.3f\n", bracket.names[m].c_str(), time.c_str(),
           moved.c_str(), evidence);
    }
  }
  for (std::size_t m = 0; m < bracket.frames.size(); ++m) {
    const double evidence = alignment.series.evidence[m];
    if (evidence >= kLeastEvidence || !refuseUnmatched) continue;
    const std::string& neighbour =
        bracket.names[static_cast<std::size_t>(alignment.series.neighbour[m])];
    char figures[64];
    std::snprintf(figures, sizeof figures, "%.2f beyond chance (frames of one scene score above %.1f)",
                  evidence, kLeastEvidence);
    if (evidence == 0.0) {
      Fail("cannot align " + bracket.names[m] + ": it is nearly all black or all white, so "
           "there is nothing to match against " + neighbour + "; leave it out, or merge "
           "without --align if the camera stood still");
    }
    Fail("cannot align " + bracket.names[m] + ": at its best shift it matches " + neighbour +
         " only " + figures + "; it may show another scene, or have "
         "moved by more than the search's reach or turned; leave it out, or merge without "
         "--align if the camera stood still");
  }
  imaging::AlignedFrames aligned;
  {
    PhaseScope phase(Phase::kAlign);
    std::vector<RgbBytesView> views;
    for (const RgbImage& frame : bracket.frames) views.push_back(frame.View());
    try {
      aligned = imaging::ResampleToOverlap(views, alignment.series.motions, threads);
    } catch (const std::invalid_argument&) {
      Fail("the frames share no pixel once aligned; they cannot be merged as one scene");
    }
  }
  alignment.left = aligned.left;
  alignment.top = aligned.top;
  alignment.width = aligned.width;
  alignment.height = aligned.height;
  bracket.frames = std::move(aligned.frames);
  if (report) {
    Note("Merging the %dx%d pixels every frame covers, from (%d, %d) of %s; the rest of the "
         "borders is cut off\n", alignment.width, alignment.height, alignment.left, alignment.top,
         bracket.names[reference].c_str());
  }
  return alignment;
}

void RemoveBracketGhosts(Bracket& bracket, const CameraTables& tables, int reference,
                         PendingOutputs& pending, const std::string& maskPath, bool report) {
  ghosts::GhostOptions options;
  options.reference = reference;
  ghosts::GhostRemoval removal;
  {
    PhaseScope phase(Phase::kRepair);
    try {
      removal = ghosts::RemoveGhosts(bracket.frames, bracket.Seconds(), tables, options,
                                     WorkerCount());
    } catch (const std::invalid_argument& error) {
      Fail(std::string("cannot remove ghosts: ") + error.what());
    }
  }
  const std::size_t r = static_cast<std::size_t>(removal.reference);
  if (report) {
    // A fusion's frames have no times to show.
    const auto time = [&](std::size_t m) {
      return bracket.times[m].text.empty() ? std::string() : Describe(bracket.times[m]);
    };
    const std::string referenceTime = time(r).empty() ? "" : " (" + time(r) + ")";
    Note("Ghosts: every frame shows %s%s where it disagrees with it, %s:\n",
         bracket.names[r].c_str(), referenceTime.c_str(),
         reference < 0 ? "the frame best exposed over what moved" : "as --deghost-reference names");
    const double pixels = static_cast<double>(PixelCount(bracket.Width(), bracket.Height()));
    for (std::size_t m = 0; m < bracket.frames.size(); ++m) {
      if (m == r) continue;
      Note("  %-32s %-10s %lld pixels treated (%.2f %%)\n", bracket.names[m].c_str(),
           time(m).c_str(), static_cast<long long>(removal.treated[m]),
           pixels > 0.0 ? 100.0 * static_cast<double>(removal.treated[m]) / pixels : 0.0);
    }
  }
  if (!maskPath.empty()) {
    PhaseScope phase(Phase::kEncode);
    const RgbImage picture = ghosts::GhostMaskPicture(removal);
    pending.Write(maskPath, [&](const std::string& file) { WriteRgb8(file, picture); });
  }
}

bool CalibrationMethodNamed(const std::string& name, CalibrationMethod& method) {
  if (name == "debevec") {
    method = CalibrationMethod::kDebevec;
  } else if (name == "robertson") {
    method = CalibrationMethod::kRobertson;
  } else {
    return false;
  }
  return true;
}

CalibrationMethod ParseCalibrationMethod(const std::string& command, const std::string& name) {
  CalibrationMethod method = CalibrationMethod::kDebevec;
  if (!name.empty() && !CalibrationMethodNamed(name, method)) {
    FailUsage(command + ": --method is debevec or robertson, not '" + name + "'");
  }
  return method;
}

const char* CalibrationMethodName(CalibrationMethod method) {
  return method == CalibrationMethod::kRobertson ? "robertson" : "debevec";
}

ResponseCurves CalibrateBracket(const Bracket& bracket, CalibrationMethod method, bool report) {
  if (!imaging::CalibrationAvailable()) Fail(imaging::kNoCalibrationMessage);
  if (bracket.frames.size() < 2) {
    Fail("a calibration needs at least two exposures of the scene");
  }
  imaging::CalibratedResponse response;
  {
    PhaseScope phase(Phase::kCalibrate);
    try {
      const imaging::ExposureSeries series = bracket.Series();
      response = method == CalibrationMethod::kRobertson
                     ? imaging::CalibrateRobertson(series, imaging::RobertsonOptions{},
                                                   WorkerCount())
                     : imaging::CalibrateDebevec(series, imaging::DebevecOptions{}, WorkerCount());
    } catch (const std::exception& error) {
      Fail(std::string("cannot calibrate the response: ") + error.what());
    }
  }
  if (report) {
    Note("Calibrated the response (%s) from %d, %d and %d sample pixels", 
         method == CalibrationMethod::kRobertson ? "Robertson et al." : "Debevec and Malik",
         response.sampleCounts[0], response.sampleCounts[1], response.sampleCounts[2]);
    if (method == CalibrationMethod::kRobertson) {
      Note(" in %d, %d and %d rounds", response.iterations[0], response.iterations[1],
           response.iterations[2]);
    }
    Note(" of channels 0, 1, 2\n");
  }
  return response.curves;
}

std::string ResponsePlotPath(const std::string& tablePath) {
  const std::string extension = ExtensionOf(tablePath);
  return tablePath.substr(0, tablePath.size() - extension.size()) + ".png";
}

void WriteResponseFiles(PendingOutputs& pending, const std::string& tablePath,
                        const std::string& plotPath, const ResponseCurves& curves,
                        const std::string& comment) {
  PhaseScope phase(Phase::kEncode);
  pending.Write(tablePath, [&](const std::string& file) {
    imaging::WriteResponseFile(file, curves, comment);
  });
  pending.Write(plotPath, [&](const std::string& file) {
    WriteRgb8(file, imaging::RenderResponsePlot(curves, kPlotWidth, kPlotHeight));
  });
}

imaging::UnweightedPixels RepairUnweighted(const Bracket& bracket, const CameraTables& tables,
                                           FloatImage& radiance, bool repair, bool report) {
  imaging::UnweightedPixels found;
  {
    PhaseScope phase(Phase::kRepair);
    found = imaging::RepairUnweightedPixels(
        bracket.Series(), tables.weights, tables.response, radiance.pixels.data(),
        repair ? imaging::UnweightedRepair::kRepair : imaging::UnweightedRepair::kCountOnly,
        WorkerCount());
  }
  if (report) {
    Note("Pixels no exposure weighs: %lld", static_cast<long long>(found.pixels));
    if (found.pixels > 0) {
      Note(" (%lld clipped in every exposure, %lld black in every exposure, %lld refused by "
           "the merge's consistency test); %s",
           static_cast<long long>(found.saturated), static_cast<long long>(found.dark),
           static_cast<long long>(found.unsettled),
           repair ? "repaired, the channels of each together"
                  : "left as the library gives them (--keep-fallback)");
    }
    Note("\n");
  }
  return found;
}

std::vector<std::string> MergeOutputs::All() const {
  std::vector<std::string> all;
  for (const std::string* path :
       {&radiance, &hdr, &exr, &preview, &jpegPreview, &responseTable, &responsePlot}) {
    if (!path->empty()) all.push_back(*path);
  }
  return all;
}

std::string DefaultMergeOutputs() { return "exr,preview"; }

MergeOutputs MergeOutputsFor(const std::string& prefix, bool calibrated,
                             const std::string& chosen) {
  MergeOutputs outputs;
  std::size_t start = 0;
  while (start <= chosen.size()) {
    std::size_t end = chosen.find(',', start);
    if (end == std::string::npos) end = chosen.size();
    const std::string name = chosen.substr(start, end - start);
    start = end + 1;
    if (name == "all" || name == "radiance") outputs.radiance = prefix + ".radiance";
    if (name == "all" || name == "hdr") outputs.hdr = prefix + ".hdr";
    if (name == "all" || name == "exr") outputs.exr = prefix + ".exr";
    if (name == "all" || name == "preview") outputs.preview = prefix + "-preview.png";
    if (name == "jpeg-preview") outputs.jpegPreview = prefix + "-preview.jpg";
    if (name != "all" && name != "radiance" && name != "hdr" && name != "exr" &&
        name != "preview" && name != "jpeg-preview") {
      FailUsage("merge: --outputs: unknown output '" + name + "'; the outputs are " +
                kMergeOutputNames);
    }
  }
  if (calibrated) {
    outputs.responseTable = prefix + "-response.txt";
    outputs.responsePlot = prefix + "-response.png";
  }
  return outputs;
}

FloatImage MergeBracket(const QuorvelExports& exports, const Bracket& bracket,
                        const CameraTables& tables, const std::string& radiancePath, bool repair,
                        bool report, imaging::UnweightedPixels* found) {
  MergeToRadianceFile(exports, bracket.frames, bracket.Seconds(), tables, radiancePath);
  FloatImage merged;
  {
    PhaseScope phase(Phase::kDecode);
    merged = ReadRadianceFile(radiancePath, bracket.Width(), bracket.Height());
  }
  const imaging::UnweightedPixels unweighted =
      RepairUnweighted(bracket, tables, merged, repair, report);
  if (found != nullptr) *found = unweighted;
  if (repair && unweighted.pixels > 0) {
    // Beside the file and renamed, so that a failed write leaves the
    // library's result rather than half of a file.
    PhaseScope phase(Phase::kEncode);
    PendingOutputs rewritten;
    rewritten.Write(radiancePath,
                    [&](const std::string& file) { WriteRadianceFile(file, merged); });
    rewritten.Commit(false);
  }
  return merged;
}

void WriteMergedPictures(PendingOutputs& pending, const QuorvelExports& exports,
                         const FloatImage& radiance, const MergeOutputs& outputs,
                         ExrPixelType exrType, int previewWidth,
                         const PictureWriting& writing) {
  // The .hdr and .exr files are written while the preview is made: its
  // rescale is a single-threaded library call.
  BackgroundTask hdrWriting(Phase::kEncode, [&] {
    if (outputs.hdr.empty()) return;
    pending.Write(outputs.hdr, [&](const std::string& file) { WriteHdr(file, radiance); });
  });
  ExrWriteReport exrReport;
  BackgroundTask exrWriting(Phase::kEncodeExr, [&] {
    if (outputs.exr.empty()) return;
    pending.Write(outputs.exr, [&](const std::string& file) {
      exrReport = WriteExrPicture(file, radiance, exrType);
    });
  });
  RgbImage preview;
  if (!outputs.preview.empty() || !outputs.jpegPreview.empty()) {
    PhaseScope phase(Phase::kToneMap);
    preview = imaging::ToneMapWith(imaging::kDefaultToneOperator, radiance.View(), WorkerCount());
  }
  if (preview.width > previewWidth) {
    int width = previewWidth, height = 0;
    FitSize(preview.width, preview.height, width, height);
    preview = resampling::ResizeRgb8(exports, preview, width, height, kDefaultCubic, "preview",
                                     resampling::ResizeMode::kShrinkFirst);
  }
  {
    PhaseScope phase(Phase::kEncode);
    for (const std::string* path : {&outputs.preview, &outputs.jpegPreview}) {
      if (path->empty()) continue;
      pending.Write(*path, [&](const std::string& file) { WriteRgb8(file, preview, writing); });
    }
    hdrWriting.Wait();
    exrWriting.Wait();
  }
  WarnAboutClampedSamples(outputs.exr, exrReport);
}

}  // namespace quorvel_hdr
