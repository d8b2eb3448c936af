// The speed of every step of `quorvel-hdr merge --align --calibrate` on a
// shaken six-frame series of the film camera, beside OpenCV's photo module
// doing the same, and beside today's plain `merge` of the same frames.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "calibration/response_debevec.h"
#include "calibration/response_robertson.h"
#include "opencv_workflow.h"
#include "pictures/exr_file.h"
#include "support/worker_threads.h"
#include "workflow/picture_steps.h"
#include "workflow_bench.h"
#include "workflow_series.h"

namespace quorvel_bench {

using namespace quorvel_hdr;

namespace {

constexpr std::uint64_t kShakeSeed = 0x5ca1ab1eu;

// Everything the cases share, made on first use so that a filter that
// leaves out a size never synthesises it.
struct WorkflowData {
  SyntheticSeries series;      // shaken, film camera
  Bracket aligned;             // the series aligned and cut to the overlap
  CameraTables calibrated;     // the Debevec calibration of `aligned`
  FloatImage merged;           // aligned's merge with `calibrated`
  OpenCvSeries cvSeries;       // the shaken frames, for AlignMTB
  OpenCvSeries cvAligned;      // aligned's frames, for OpenCV's calibrations and merges
  cv::Mat cvResponse;          // OpenCV's Debevec calibration of cvAligned
  std::string folder;
  ~WorkflowData() { RemoveScratchFolder(folder); }
};

WorkflowData& DataFor(int width, int height) {
  static std::unique_ptr<WorkflowData> data;
  static int madeWidth = 0, madeHeight = 0;
  if (!data || madeWidth != width || madeHeight != height) {
    data.reset();  // one size in memory at a time
    data = std::make_unique<WorkflowData>();
    data->folder = MakeScratchFolder();
    data->series = MakeSeries(width, height, DemoCamera::kFilm, kMaxShake, kShakeSeed);
    data->aligned = data->series.bracket;
    AlignBracket(data->aligned, false, false);
    data->calibrated = DefaultCameraTables();
    data->calibrated.response = imaging::CalibrateDebevec(data->aligned.Series(),
                                                          imaging::DebevecOptions{},
                                                          WorkerCount()).curves;
    data->merged = HostMerge(data->aligned, data->calibrated,
                             (std::filesystem::path(data->folder) / "setup.radiance").string());
    data->cvSeries = ToOpenCv(data->series.bracket.frames, data->series.bracket.Seconds());
    data->cvAligned = ToOpenCv(data->aligned.frames, data->aligned.Seconds());
    data->cvResponse = OpenCvCalibrateDebevec(data->cvAligned);
    madeWidth = width;
    madeHeight = height;
  }
  return *data;
}

std::string In(const WorkflowData& data, const std::string& name) {
  return (std::filesystem::path(data.folder) / name).string();
}

// Today's plain merge: the frames as they are, the default tables, the
// merge and every file it writes.
void PlainMerge(const WorkflowData& data) {
  const MergeOutputs outputs = MergeOutputsFor(In(data, "plain"), false);
  const FloatImage merged =
      HostMerge(data.series.bracket, DefaultCameraTables(), outputs.radiance);
  PendingOutputs pending;
  WriteMergedPictures(pending, Exports(), merged, outputs, ExrPixelType::kHalf, kPreviewWidth);
  pending.Commit();
}

// merge --align --calibrate: the bracket is copied first (outside the
// timing) since the alignment cuts it down in place.
void FullWorkflow(const WorkflowData& data, Bracket& bracket) {
  const MergeOutputs outputs = MergeOutputsFor(In(data, "workflow"), true);
  AlignBracket(bracket, false, false);
  CameraTables tables = DefaultCameraTables();
  tables.response = CalibrateBracket(bracket, CalibrationMethod::kDebevec, false);
  PendingOutputs pending;
  WriteResponseFiles(pending, outputs.responseTable, outputs.responsePlot, tables.response,
                     "workflow_bench");
  const FloatImage merged = HostMerge(bracket, tables, outputs.radiance);
  WriteMergedPictures(pending, Exports(), merged, outputs, ExrPixelType::kHalf, kPreviewWidth);
  pending.Commit();
}

void Register(const std::string& name, int width, int height,
              const std::function<void(benchmark::State&, WorkflowData&)>& body) {
  benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
    WorkflowData& data = DataFor(width, height);
    try {
      body(state, data);
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
    state.counters["Mpix"] = static_cast<double>(width) * height / 1e6;
  })->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

void RegisterWorkflowBenchmarks(const std::string& prefix, int width, int height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const auto name = [&](const std::string& step, const char* who) {
    return prefix + "workflow_" + step + "_" + size + "/" + who;
  };
  // Each step alone, on the inputs it has in the workflow.
  Register(name("align", "quorvel"), width, height, [](benchmark::State& state, WorkflowData& d) {
    for (auto _ : state) {
      const imaging::SeriesAlignment found =
          imaging::AlignSeries(d.series.bracket.Series(), imaging::AlignmentOptions{}, WorkerCount());
      std::vector<RgbBytesView> views;
      for (const RgbImage& frame : d.series.bracket.frames) views.push_back(frame.View());
      benchmark::DoNotOptimize(imaging::CropToOverlap(views, found.shifts, WorkerCount()));
    }
  });
  Register(name("align", "opencv"), width, height, [](benchmark::State& state, WorkflowData& d) {
    for (auto _ : state) benchmark::DoNotOptimize(OpenCvAlign(d.cvSeries));
  });
  Register(name("calibrate_debevec", "quorvel"), width, height,
           [](benchmark::State& state, WorkflowData& d) {
             for (auto _ : state) {
               benchmark::DoNotOptimize(imaging::CalibrateDebevec(
                   d.aligned.Series(), imaging::DebevecOptions{}, WorkerCount()));
             }
           });
  Register(name("calibrate_debevec", "opencv"), width, height,
           [](benchmark::State& state, WorkflowData& d) {
             for (auto _ : state) benchmark::DoNotOptimize(OpenCvCalibrateDebevec(d.cvAligned));
           });
  Register(name("calibrate_robertson", "quorvel"), width, height,
           [](benchmark::State& state, WorkflowData& d) {
             for (auto _ : state) {
               benchmark::DoNotOptimize(imaging::CalibrateRobertson(
                   d.aligned.Series(), imaging::RobertsonOptions{}, WorkerCount()));
             }
           });
  // OpenCV's Robertson goes over every pixel of every frame in each of its
  // rounds: 2.5 s at 768x512 on the machine of the README, so minutes at
  // the photo size. Only the small series has it.
  if (static_cast<std::int64_t>(width) * height <= kQuickWidth * kQuickHeight) {
    Register(name("calibrate_robertson", "opencv"), width, height,
             [](benchmark::State& state, WorkflowData& d) {
               for (auto _ : state) benchmark::DoNotOptimize(OpenCvCalibrateRobertson(d.cvAligned));
             });
  }
  // The library's merge into its file, read back, unweighted pixels
  // repaired; OpenCV's merge into memory.
  Register(name("merge", "quorvel"), width, height, [](benchmark::State& state, WorkflowData& d) {
    const std::string path = In(d, "merge.radiance");
    for (auto _ : state) benchmark::DoNotOptimize(HostMerge(d.aligned, d.calibrated, path));
  });
  Register(name("merge", "opencv"), width, height, [](benchmark::State& state, WorkflowData& d) {
    for (auto _ : state) benchmark::DoNotOptimize(OpenCvMergeDebevec(d.cvAligned, d.cvResponse));
  });
  Register(name("exr_write", "quorvel"), width, height,
           [](benchmark::State& state, WorkflowData& d) {
             const std::string path = In(d, "write.exr");
             for (auto _ : state) WriteExrPicture(path, d.merged, ExrPixelType::kHalf);
           });
  // Everything the merge writes after the merge: .hdr, .exr and the
  // tone-mapped preview.
  Register(name("outputs", "quorvel"), width, height,
           [](benchmark::State& state, WorkflowData& d) {
             const MergeOutputs outputs = MergeOutputsFor(In(d, "outputs"), false);
             for (auto _ : state) {
               PendingOutputs pending;
               WriteMergedPictures(pending, Exports(), d.merged, outputs, ExrPixelType::kHalf,
                                   kPreviewWidth);
               pending.Commit();
             }
           });
  // The whole of each: today's merge, the workflow, and OpenCV's align,
  // calibrate and merge (in memory: it writes no file).
  Register(name("plain_merge", "quorvel"), width, height,
           [](benchmark::State& state, WorkflowData& d) {
             for (auto _ : state) PlainMerge(d);
           });
  Register(name("total", "quorvel"), width, height, [](benchmark::State& state, WorkflowData& d) {
    for (auto _ : state) {
      state.PauseTiming();
      Bracket bracket = d.series.bracket;
      state.ResumeTiming();
      FullWorkflow(d, bracket);
    }
  });
  Register(name("total", "opencv"), width, height, [](benchmark::State& state, WorkflowData& d) {
    for (auto _ : state) {
      const std::vector<cv::Mat> frames = OpenCvAlign(d.cvSeries);
      OpenCvSeries aligned{frames, d.cvSeries.seconds};
      benchmark::DoNotOptimize(OpenCvMergeDebevec(aligned, OpenCvCalibrateDebevec(aligned)));
    }
  });
}

}  // namespace quorvel_bench
