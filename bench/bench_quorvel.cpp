// The project's own exports on every workload, called as a host calls them:
// with a progress callback, and without one (a host may pass none, and the
// exports may then take other paths).
#include "bench_quorvel.h"

#include <cmath>
#include <limits>
#include <vector>

#include "bench_support.h"
#include "quorvel/apply_response.h"
#include "quorvel/rescale.h"

namespace quorvel_bench {

namespace {

// Keys' kernel with the usual parameter; the cost does not depend on it.
constexpr float kCubicParameter = -0.5f;

// The yardstick beside a rescale's peak_MiB: its two-pass intermediate image.
void ReportIntermediate(benchmark::State& state, const Workload& workload) {
  if (state.counters.count("ms") == 0) return;  // failed: no figures at all
  state.counters["interm_MiB"] =
      benchmark::Counter(IntermediateBytes(workload) / double(1 << 20));
}

template <ProgressCallback kProgress>
void RescaleBytes(benchmark::State& state, const Workload& workload) {
  const WorkloadInputs& inputs = InputsFor(workload);
  std::vector<uint8_t> target(size_t(workload.targetWidth) *
                              size_t(workload.targetHeight) * 3);
  TimeCalls(state, workload, [&] {
    RunRescale_Byte(kCubicParameter, inputs.picture.data(), target.data(),
                    workload.sourceWidth, workload.sourceHeight,
                    workload.targetWidth, workload.targetHeight, kProgress);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  });
  ReportIntermediate(state, workload);
}

template <ProgressCallback kProgress>
void RescaleRadianceFile(benchmark::State& state, const Workload& workload) {
  const WorkloadInputs& inputs = InputsFor(workload);
  // NaN never comes out of a rescale: one left over means the file was not
  // read.
  std::vector<float> target(
      size_t(workload.targetWidth) * size_t(workload.targetHeight) * 3,
      std::numeric_limits<float>::quiet_NaN());
  TimeCalls(state, workload, [&] {
    RunRescale_Single(kCubicParameter, inputs.radiancePath.c_str(),
                      target.data(), workload.sourceWidth,
                      workload.sourceHeight, workload.targetWidth,
                      workload.targetHeight, kProgress);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  });
  if (!target.empty() && std::isnan(target.back())) {
    FailRun(state, "the radiance file was not rescaled");
  }
  ReportIntermediate(state, workload);
}

template <ProgressCallback kProgress>
void Merge(benchmark::State& state, const Workload& workload) {
  const WorkloadInputs& inputs = InputsFor(workload);
  const ExposureSeries& series = inputs.series;
  TimeWritingCalls(state, workload, inputs.outputPath, [&] {
    Run(series.weights.data(), inputs.responsePointers.data(),
        int32_t(series.weights.size()), workload.sourceWidth,
        workload.sourceHeight, series.inverseExposures.data(),
        inputs.outputPath.c_str(), workload.imageCount,
        inputs.imagePointers.data(), kProgress);
  });
  FailUnlessWrittenInFull(state, inputs, workload);
}

}  // namespace

void RegisterQuorvelBenchmark(const Workload& workload) {
  RegisterByKind(workload, "quorvel", RescaleBytes<KeepGoing>,
                 RescaleRadianceFile<KeepGoing>, Merge<KeepGoing>);
  RegisterByKind(workload, "quorvel_no_callback", RescaleBytes<nullptr>,
                 RescaleRadianceFile<nullptr>, Merge<nullptr>);
}

}  // namespace quorvel_bench
