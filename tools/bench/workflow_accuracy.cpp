// The accuracy tables: how close each side's calibrated merge comes to the
// known radiance, how many shakes each alignment finds exactly, and what
// an aligned merge loses against one that was never shaken.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "calibration/response_debevec.h"
#include "calibration/response_robertson.h"
#include "imaging/merge_accuracy.h"
#include "opencv_workflow.h"
#include "support/worker_threads.h"
#include "workflow_bench.h"
#include "workflow_series.h"

namespace quorvel_bench {

using namespace quorvel_hdr;

namespace {

// The goals the workflow was built to: a calibrated merge no worse than
// OpenCV's and within this factor of the merge with the true curve; an
// aligned merge within this factor of the unshaken one.
constexpr double kCalibrationGoal = 1.5;
constexpr double kAlignedMergeGoal = 1.1;
// A series turned by this much (degrees, each frame one way or the other)
// merges within kTurnedMergeGoal of the unshaken one.
constexpr double kTurnDegrees = 0.5;
constexpr double kTurnedMergeGoal = 1.2;

constexpr std::uint64_t kFirstShakeSeed = 0x5ca1ab1eu;

struct Row {
  std::string name;
  MergeAccuracy accuracy;
  bool measured = false;
};

const char* Verdict(bool met) { return met ? "met" : "NOT met"; }

void PrintRow(const Row& row, const MergeAccuracy& reference) {
  if (!row.measured) {
    std::printf("| %-34s | failed | | | | |\n", row.name.c_str());
    return;
  }
  std::printf("| %-34s | %8.3f %% | %8.3f %% | %5.2fx | %5.2fx | %.4g |\n", row.name.c_str(),
              100.0 * row.accuracy.medianRelativeError, 100.0 * row.accuracy.p99RelativeError,
              row.accuracy.medianRelativeError / reference.medianRelativeError,
              row.accuracy.p99RelativeError / reference.p99RelativeError, row.accuracy.scale);
}

CameraTables TablesWith(const ResponseCurves& response) {
  CameraTables tables = DefaultCameraTables();
  tables.response = response;
  return tables;
}

// One camera's calibration table; false when something failed.
bool CalibrationTable(DemoCamera camera, int width, int height, const std::string& folder) {
  const SyntheticSeries series = MakeSeries(width, height, camera, 0, 0);
  const Bracket& bracket = series.bracket;
  const std::string radiancePath = (std::filesystem::path(folder) / "accuracy.radiance").string();
  const int threads = WorkerCount();
  std::vector<Row> rows;
  const auto measure = [&](const std::string& name, const std::function<FloatImage()>& merge) {
    Row row;
    row.name = name;
    try {
      row.accuracy = MeasureMergeAccuracy(series.truth, merge(), bracket.frames);
      row.measured = true;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), error.what());
    }
    rows.push_back(row);
  };
  measure("quorvel, true curve", [&] {
    return HostMerge(bracket, TablesWith(TrueResponse(camera)), radiancePath);
  });
  measure("quorvel, Debevec calibration", [&] {
    const imaging::CalibratedResponse response =
        imaging::CalibrateDebevec(bracket.Series(), imaging::DebevecOptions{}, threads);
    return HostMerge(bracket, TablesWith(response.curves), radiancePath);
  });
  measure("quorvel, Robertson calibration", [&] {
    const imaging::CalibratedResponse response =
        imaging::CalibrateRobertson(bracket.Series(), imaging::RobertsonOptions{}, threads);
    return HostMerge(bracket, TablesWith(response.curves), radiancePath);
  });
  measure("quorvel, sRGB curve (no calibration)",
          [&] { return HostMerge(bracket, DefaultCameraTables(), radiancePath); });
  const OpenCvSeries cvSeries = ToOpenCv(bracket.frames, bracket.Seconds());
  measure("OpenCV CalibrateDebevec+MergeDebevec", [&] {
    return FromOpenCvRadiance(OpenCvMergeDebevec(cvSeries, OpenCvCalibrateDebevec(cvSeries)));
  });
  measure("OpenCV CalibrateRobertson+MergeRobertson", [&] {
    return FromOpenCvRadiance(
        OpenCvMergeRobertson(cvSeries, OpenCvCalibrateRobertson(cvSeries)));
  });
  std::error_code ignored;
  std::filesystem::remove(radiancePath, ignored);

  std::printf("\n%s camera, %dx%d, six frames 16 s .. 1/2048 s, unshaken; %lld of %lld pixels "
              "measured\n\n", DemoCameraName(camera), width, height,
              static_cast<long long>(rows[0].accuracy.measuredPixels),
              static_cast<long long>(rows[0].accuracy.pixelCount));
  std::printf("| merge | median error | p99 error | median / true curve | p99 / true curve | "
              "scale |\n|---|---|---|---|---|---|\n");
  for (const Row& row : rows) PrintRow(row, rows[0].accuracy);
  for (const Row& row : rows) {
    if (!row.measured) return false;
  }
  const MergeAccuracy& truth = rows[0].accuracy;
  const MergeAccuracy& opencv = rows[4].accuracy;
  std::printf("\n");
  for (int r = 1; r <= 2; ++r) {
    const MergeAccuracy& ours = rows[r].accuracy;
    const bool noWorse = ours.medianRelativeError <= opencv.medianRelativeError &&
                         ours.p99RelativeError <= opencv.p99RelativeError;
    const bool close = ours.medianRelativeError <= kCalibrationGoal * truth.medianRelativeError &&
                       ours.p99RelativeError <= kCalibrationGoal * truth.p99RelativeError;
    std::printf("%s: no worse than OpenCV's Debevec (median and p99): %s; within %.1fx of the "
                "true curve (median and p99): %s\n", rows[r].name.c_str(), Verdict(noWorse),
                kCalibrationGoal, Verdict(close));
  }
  return true;
}

std::string Shift(const imaging::FrameShift& shift) {
  return "(" + std::to_string(shift.dx) + ", " + std::to_string(shift.dy) + ")";
}

// The shifts found for `trials` shaken series of the sRGB and the film
// camera, and the aligned merges against the unshaken ones.
bool AlignmentTables(int width, int height, int trials, const std::string& folder) {
  const std::string radiancePath = (std::filesystem::path(folder) / "aligned.radiance").string();
  const int threads = WorkerCount();
  std::printf("\nAlignment: %dx%d, six frames, every frame but the middle exposure shaken by up "
              "to %d px in each direction\n\n", width, height, kMaxShake);
  std::printf("| camera | trial | frame | true shift | quorvel | OpenCV AlignMTB |\n"
              "|---|---|---|---|---|---|\n");
  int frames = 0, oursExact = 0, opencvExact = 0;
  struct MergeRow {
    std::string name;
    MergeAccuracy still, aligned;
  };
  std::vector<MergeRow> mergeRows;
  for (DemoCamera camera : {DemoCamera::kSrgb, DemoCamera::kFilm}) {
    for (int trial = 0; trial < trials; ++trial) {
      SyntheticSeries series = MakeSeries(width, height, camera, kMaxShake, kFirstShakeSeed + trial);
      const imaging::SeriesAlignment ours =
          imaging::AlignSeries(series.bracket.Series(), imaging::AlignmentOptions{}, threads);
      const std::vector<imaging::FrameShift> theirs =
          OpenCvAlignShifts(ToOpenCv(series.bracket.frames, series.bracket.Seconds()));
      for (std::size_t m = 0; m < series.trueShifts.size(); ++m) {
        if (static_cast<int>(m) == ours.reference) continue;
        const bool oursRight = ours.shifts[m] == series.trueShifts[m];
        const bool theirsRight = theirs[m] == series.trueShifts[m];
        ++frames;
        oursExact += oursRight;
        opencvExact += theirsRight;
        std::printf("| %s | %d | %zu | %s | %s%s | %s%s |\n", DemoCameraName(camera), trial, m,
                    Shift(series.trueShifts[m]).c_str(), Shift(ours.shifts[m]).c_str(),
                    oursRight ? "" : " (wrong)", Shift(theirs[m]).c_str(),
                    theirsRight ? "" : " (wrong)");
      }
      if (trial > 0) continue;
      // The first trial's merges, aligned and cropped as `merge --align`
      // does, beside the same scene unshaken: with the true curve, and
      // with the Debevec calibration of each series.
      const SyntheticSeries still = MakeSeries(width, height, camera, 0, 0);
      Bracket aligned = series.bracket;
      const BracketAlignment found = AlignBracket(aligned, false, false);
      const FloatImage alignedTruth =
          CropRadiance(series.truth, found.left, found.top, found.width, found.height);
      const CameraTables trueTables = TablesWith(TrueResponse(camera));
      MergeRow trueRow{std::string(DemoCameraName(camera)) + ", true curve", {}, {}};
      trueRow.still = MeasureMergeAccuracy(still.truth, HostMerge(still.bracket, trueTables, radiancePath),
                                           still.bracket.frames);
      trueRow.aligned = MeasureMergeAccuracy(alignedTruth, HostMerge(aligned, trueTables, radiancePath),
                                             aligned.frames);
      mergeRows.push_back(trueRow);
      MergeRow calibratedRow{std::string(DemoCameraName(camera)) + ", Debevec calibration", {}, {}};
      const CameraTables stillCalibrated = TablesWith(
          imaging::CalibrateDebevec(still.bracket.Series(), imaging::DebevecOptions{}, threads).curves);
      const CameraTables alignedCalibrated = TablesWith(
          imaging::CalibrateDebevec(aligned.Series(), imaging::DebevecOptions{}, threads).curves);
      calibratedRow.still = MeasureMergeAccuracy(
          still.truth, HostMerge(still.bracket, stillCalibrated, radiancePath), still.bracket.frames);
      calibratedRow.aligned = MeasureMergeAccuracy(
          alignedTruth, HostMerge(aligned, alignedCalibrated, radiancePath), aligned.frames);
      mergeRows.push_back(calibratedRow);
      // A hand turns the camera too: the same shake with every frame but
      // the reference turned by kTurnDegrees, the true curve.
      const SyntheticSeries turnedSeries =
          MakeSeries(width, height, camera, kMaxShake, kFirstShakeSeed, kTurnDegrees);
      Bracket turned = turnedSeries.bracket;
      const BracketAlignment turnedFound = AlignBracket(turned, false, false);
      MergeRow turnedRow{std::string(DemoCameraName(camera)) + ", true curve, turned " +
                             std::to_string(kTurnDegrees).substr(0, 3) + " deg",
                         trueRow.still, {}};
      turnedRow.aligned = MeasureMergeAccuracy(
          CropRadiance(turnedSeries.truth, turnedFound.left, turnedFound.top, turnedFound.width,
                       turnedFound.height),
          HostMerge(turned, trueTables, radiancePath), turned.frames);
      mergeRows.push_back(turnedRow);
    }
  }
  std::error_code ignored;
  std::filesystem::remove(radiancePath, ignored);
  std::printf("\nExact: quorvel %d of %d, OpenCV AlignMTB %d of %d (goal: every one, as "
              "AlignMTB): %s\n", oursExact, frames, opencvExact, frames,
              Verdict(oursExact == frames));
  std::printf("\nAligned merge (trial 0, cut to the overlap) against the unshaken merge\n\n");
  std::printf("| merge | unshaken median / p99 | aligned median / p99 | ratio median / p99 |\n"
              "|---|---|---|---|\n");
  bool met = true;
  for (const MergeRow& row : mergeRows) {
    const double medianRatio = row.aligned.medianRelativeError / row.still.medianRelativeError;
    const double p99Ratio = row.aligned.p99RelativeError / row.still.p99RelativeError;
    const double goal =
        row.name.find("turned") != std::string::npos ? kTurnedMergeGoal : kAlignedMergeGoal;
    met = met && medianRatio <= goal && p99Ratio <= goal;
    std::printf("| %s | %.3f %% / %.3f %% | %.3f %% / %.3f %% | %.3fx / %.3fx |\n",
                row.name.c_str(), 100.0 * row.still.medianRelativeError,
                100.0 * row.still.p99RelativeError, 100.0 * row.aligned.medianRelativeError,
                100.0 * row.aligned.p99RelativeError, medianRatio, p99Ratio);
  }
  std::printf("\nAligned merge within %.1fx of the unshaken one, %.1fx turned (median and "
              "p99): %s\n", kAlignedMergeGoal, kTurnedMergeGoal, Verdict(met));
  return true;
}

}  // namespace

int RunAccuracy(int calibrationWidth, int calibrationHeight, int alignWidth, int alignHeight,
                int alignTrials) {
  std::printf("quorvel-hdr's workflow beside OpenCV %s's photo module: accuracy against the "
              "known radiance\n(relative error |scale x merged - truth| / truth over every "
              "channel of the pixels some exposure captured unclipped, each merge at its own "
              "best common scale; quorvel on %d threads, OpenCV on %d)\n",
              CV_VERSION, WorkerCount(), cv::getNumThreads());
  const std::string folder = MakeScratchFolder();
  bool complete = true;
  try {
    for (DemoCamera camera : {DemoCamera::kFilm, DemoCamera::kSrgb}) {
      complete = CalibrationTable(camera, calibrationWidth, calibrationHeight, folder) && complete;
    }
    complete = AlignmentTables(alignWidth, alignHeight, alignTrials, folder) && complete;
  } catch (...) {
    RemoveScratchFolder(folder);
    throw;
  }
  RemoveScratchFolder(folder);
  return complete ? 0 : 1;
}

}  // namespace quorvel_bench
