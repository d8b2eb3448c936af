// What every benchmark shares: the scratch folder for radiance files, the
// inputs of the workload being measured, and the timing loop that turns a
// workload's repeated calls into the ms and Mpix/s counters.
#ifndef QUORVEL_BENCH_BENCH_SUPPORT_H
#define QUORVEL_BENCH_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "inputs.h"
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
  std::vector<uint8_t> picture;  // resizes of 8-bit buffers
  std::string radiancePath;      // resizes of radiance files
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
uint8_t KeepGoing(int32_t step, int32_t total);

// Runs body once per benchmark iteration and reports the per-call figures:
// "ms" (wall time of one call) and "Mpix/s" (see CountedPixels). untimed
// runs before every call, outside the timing.
template <typename Body, typename Untimed>
void TimeCalls(benchmark::State& state, const Workload& workload, Body&& body,
               Untimed&& untimed) {
  double seconds = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    untimed();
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
}

template <typename Body>
void TimeCalls(benchmark::State& state, const Workload& workload, Body&& body) {
  TimeCalls(state, workload, std::forward<Body>(body), [] {});
}

// TimeCalls for a call that writes a radiance file at path: the file is
// removed before every call, outside the timing, so that each call creates a
// new file as a host's single call would. Truncating the previous call's
// file instead would add the freeing of its pages (over 100 ms for the
// largest merge here) to every figure.
template <typename Body>
void TimeWritingCalls(benchmark::State& state, const Workload& workload,
                      const std::string& path, Body&& body) {
  TimeCalls(state, workload, std::forward<Body>(body),
            [&path] { std::remove(path.c_str()); });
}

// Registers one benchmark named "<workload>/<who>" with the settings every
// benchmark here uses.
using WorkloadBenchmark = void (*)(benchmark::State&, const Workload&);
void RegisterFor(const Workload& workload, const char* who,
                 WorkloadBenchmark function);

// Registers the one of the three that fits the workload's kind (nullptr:
// nothing for that kind).
void RegisterByKind(const Workload& workload, const char* who,
                    WorkloadBenchmark resizeBytes,
                    WorkloadBenchmark resizeRadianceFile,
                    WorkloadBenchmark merge);

}  // namespace quorvel_bench

#endif
