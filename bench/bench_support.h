// What every benchmark shares: the scratch folder for radiance files, the
// inputs of the workload being measured, and the timing loop that turns a
// workload's repeated calls into the ms, Mpix/s and peak_MiB counters.
#ifndef QUORVEL_BENCH_BENCH_SUPPORT_H
#define QUORVEL_BENCH_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "inputs.h"
#include "peak_memory.h"
#include "quorvel/quorvel_common.h"
#include "workloads.h"

namespace quorvel_bench {

// Radiance files go here; it should be on a disk, not in memory (tmpfs), so
// that writing and reading them costs what it costs a host.
void SetScratchFolder(const std::string& folder);

// Places exposure m of every merge at m * bytes past a page boundary, each in
// its own whole pages, instead of where the allocator puts them (which is
// the same offset for all). Cache-set and 4K-aliasing effects of the
// caller's placement show up as the spread over offsets.
void SetImageOffset(std::size_t bytes);

// Inputs of one workload, built on first use and kept until ReleaseInputs
// (all full workloads together take about 1 GB of memory and 0.3 GB of
// scratch files).
struct WorkloadInputs {
  std::vector<uint8_t> picture;  // rescales of 8-bit buffers
  std::string radiancePath;      // rescales of radiance files
  ExposureSeries series;         // merges
  std::vector<uint8_t> placedImages;  // merges under SetImageOffset
  std::vector<const uint8_t*> imagePointers;
  std::vector<const float*> responsePointers;
  std::string outputPath;  // where a merge writes its radiance file
};
const WorkloadInputs& InputsFor(const Workload& workload);
void ReleaseInputs();

// Marks the run as failed (a call that did not do its work would otherwise
// report a splendid figure) and drops its counters from the summary.
void FailRun(benchmark::State& state, const char* why);

// Fails the run unless the radiance file a merge wrote holds exactly one
// record per pixel.
void FailUnlessWrittenInFull(benchmark::State& state,
                             const WorkloadInputs& inputs,
                             const Workload& workload);

// A host's progress callback that never cancels.
uint8_t QUORVEL_CALL KeepGoing(int32_t step, int32_t total);

// The memory figure of the running benchmark (see TimeCalls), kept from its
// first run to the last: a call takes the same memory every time, and
// measuring costs a call of its own.
struct PeakFigure {
  bool measured = false;
  double mib = -1.0;  // -1: no figure
};
PeakFigure& PeakFigureOfRunningBenchmark();

// Runs body once per benchmark iteration and reports the per-call figures:
// "ms" (wall time of one call), "Mpix/s" (see CountedPixels) and
// "peak_MiB", the memory one call takes beyond the caller's own buffers
// (see peak_memory.h), in MiB. prepare(false) runs before every timed call,
// outside the timing. The memory is measured once per benchmark, on one
// more call after the timed ones (so that lazy set-up such as the first
// call's code faults is over), untimed; prepare(true) runs before it and
// may drop what the benchmark keeps from call to call but a host's single
// call would have to allocate, for body to allocate again (which then
// counts: the freed pages go back to the system between the two).
template <typename Body, typename Prepare>
void TimeCalls(benchmark::State& state, const Workload& workload, Body&& body,
               Prepare&& prepare) {
  double seconds = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    prepare(false);
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    body();
    std::chrono::duration<double> took =
        std::chrono::steady_clock::now() - start;
    seconds += took.count();
  }
  double calls = double(state.iterations());
  if (calls == 0.0 || seconds <= 0.0) return;
  state.counters["ms"] = benchmark::Counter(seconds * 1000.0 / calls);
  state.counters["Mpix/s"] =
      benchmark::Counter(CountedPixels(workload) * calls / seconds / 1e6);
  PeakFigure& figure = PeakFigureOfRunningBenchmark();
  if (!figure.measured && !state.error_occurred()) {
    figure.measured = true;
    prepare(true);
    int64_t resident = 0;
    if (StartPeakMeasurement(&resident)) {
      body();
      int64_t growth = PeakGrowthSince(resident);
      if (growth >= 0) figure.mib = double(growth) / double(1 << 20);
    }
  }
  if (figure.mib >= 0.0) {
    state.counters["peak_MiB"] = benchmark::Counter(figure.mib);
  }
}

template <typename Body>
void TimeCalls(benchmark::State& state, const Workload& workload, Body&& body) {
  TimeCalls(state, workload, std::forward<Body>(body), [](bool) {});
}

// TimeCalls for a call that writes a radiance file at path: the file is
// removed before every call, outside the timing, so that each call creates a
// new file as a host's single call would. Truncating the previous call's
// file instead would add the freeing of its pages (over 100 ms for the
// largest merge here) to every figure. prepare as for TimeCalls.
template <typename Body, typename Prepare>
void TimeWritingCalls(benchmark::State& state, const Workload& workload,
                      const std::string& path, Body&& body, Prepare&& prepare) {
  TimeCalls(state, workload, std::forward<Body>(body),
            [&path, &prepare](bool measuring) {
              std::remove(path.c_str());
              prepare(measuring);
            });
}

template <typename Body>
void TimeWritingCalls(benchmark::State& state, const Workload& workload,
                      const std::string& path, Body&& body) {
  TimeWritingCalls(state, workload, path, std::forward<Body>(body),
                   [](bool) {});
}

// Registers one benchmark named "<workload>/<who>" with the settings every
// benchmark here uses (and the name PeakFigureOfRunningBenchmark goes by).
using WorkloadBenchmark = void (*)(benchmark::State&, const Workload&);
void RegisterFor(const Workload& workload, const char* who,
                 WorkloadBenchmark function);

// Registers the one of the three that fits the workload's kind (nullptr:
// nothing for that kind).
void RegisterByKind(const Workload& workload, const char* who,
                    WorkloadBenchmark rescaleBytes,
                    WorkloadBenchmark rescaleRadianceFile,
                    WorkloadBenchmark merge);

}  // namespace quorvel_bench

#endif
