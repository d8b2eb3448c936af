/*
 * Builds and caches the benchmarks' inputs, and registers each benchmark under a name that also
 * keys its memory figure. Registration only stores a closure; when the closure runs, it notes its
 * name in g_running and calls the body, which fetches its inputs by workload name while the timing
 * loop finds the memory figure through the noted name. The scratch folder and image offset are
 * read as inputs are built, so they must be set before the first InputsFor call.
 */
#include "bench_support.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

#include "support/temp_dir.h"

namespace quorvel_bench {

namespace {

std::string g_scratch = ".";
// Separate from the offset because 0 is a real request: every exposure exactly on a page boundary.
bool g_placeImages = false;
std::size_t g_imageOffset = 0;
// By workload name. Kept for the whole run so that the repetitions of
// different workloads can be interleaved (which spreads each workload's
// samples over the run on a shared machine) without building inputs again.
std::map<std::string, std::unique_ptr<WorkloadInputs>> g_inputs;
// By benchmark name; g_running names the one running now (benchmarks run
// one at a time, on this thread).
std::map<std::string, PeakFigure> g_peaks;
std::string g_running;

std::string FileNameFor(const Workload& workload, const char* suffix) {
  std::string name = workload.name;
  for (char& ch : name) {
    // A slash left in the name would point into a subfolder that nothing here creates.
    if (ch == '/') ch = '-';
  }
  return g_scratch + "/" + name + suffix;
}

}  // namespace

void SetScratchFolder(const std::string& folder) { g_scratch = folder; }

void SetImageOffset(std::size_t bytes) {
  g_placeImages = true;
  g_imageOffset = bytes;
}

// Ends the life of every reference InputsFor has returned. The paths live in the entries, so the
// files go before the map is cleared.
void ReleaseInputs() {
  for (const auto& entry : g_inputs) {
    if (!entry.second->radiancePath.empty()) {
      std::remove(entry.second->radiancePath.c_str());
    }
    if (!entry.second->outputPath.empty()) {
      std::remove(entry.second->outputPath.c_str());
    }
  }
  g_inputs.clear();
}

const WorkloadInputs& InputsFor(const Workload& workload) {
  std::unique_ptr<WorkloadInputs>& slot = g_inputs[workload.name];
  if (slot) return *slot;
  slot.reset(new WorkloadInputs());
  WorkloadInputs& inputs = *slot;
  switch (workload.kind) {
    case WorkloadKind::kRescaleBytes:
      inputs.picture = MakePicture(workload.sourceWidth, workload.sourceHeight);
      break;
    case WorkloadKind::kRescaleRadianceFile: {
      std::vector<float> radiance =
          MakeRadiance(workload.sourceWidth, workload.sourceHeight);
      inputs.radiancePath = FileNameFor(workload, ".rad");
      // Only the file outlives this case; the floats in memory are freed at its end.
      quorvel_test::WriteWholeFile(inputs.radiancePath, radiance.data(),
                                   radiance.size() * sizeof(float));
      break;
    }
    case WorkloadKind::kMerge:
      inputs.series = MakeExposureSeries(
          workload.sourceWidth, workload.sourceHeight, workload.imageCount);
      if (!g_placeImages) {
        for (const auto& image : inputs.series.images) {
          inputs.imagePointers.push_back(image.data());
        }
      } else {
        const std::size_t page = 4096;
        const std::size_t bytes = inputs.series.images.front().size();
        // Rounds up to whole pages: 10000 bytes give 12288. The exposures are equal in size, so
        // the first one's sets the stride.
        const std::size_t stride = (bytes + page - 1) / page * page;
        const std::size_t count = inputs.series.images.size();
        inputs.placedImages.resize(page + count * (stride + g_imageOffset));
        const std::uintptr_t start =
            reinterpret_cast<std::uintptr_t>(inputs.placedImages.data());
        // Skips 1 to 4096 bytes to reach a boundary, a full page if the data already starts on
        // one; the extra page in the resize covers this. With an offset of 64, image 2 then starts
        // 128 bytes past a boundary.
        uint8_t* base = inputs.placedImages.data() + (page - start % page);
        for (std::size_t m = 0; m < count; ++m) {
          uint8_t* image = base + m * (stride + g_imageOffset);
          std::memcpy(image, inputs.series.images[m].data(), bytes);
          inputs.imagePointers.push_back(image);
        }
      }
      for (const auto& response : inputs.series.responses) {
        inputs.responsePointers.push_back(response.data());
      }
      inputs.outputPath = FileNameFor(workload, ".out.rad");
      break;
  }
  return inputs;
}

void RegisterFor(const Workload& workload, const char* who,
                 WorkloadBenchmark function) {
  std::string name = workload.name + "/" + who;
  benchmark::RegisterBenchmark(
      name.c_str(),
      [workload, function, name](benchmark::State& state) {
        // Must precede the body, since TimeCalls looks up the memory figure by this name.
        g_running = name;
        function(state, workload);
      })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

// The first lookup creates an unmeasured entry; later runs of the same name find it filled and
// skip the measuring call.
PeakFigure& PeakFigureOfRunningBenchmark() { return g_peaks[g_running]; }

void RegisterByKind(const Workload& workload, const char* who,
                    WorkloadBenchmark rescaleBytes,
                    WorkloadBenchmark rescaleRadianceFile,
                    WorkloadBenchmark merge) {
  WorkloadBenchmark chosen = nullptr;
  switch (workload.kind) {
    case WorkloadKind::kRescaleBytes:
      chosen = rescaleBytes;
      break;
    case WorkloadKind::kRescaleRadianceFile:
      chosen = rescaleRadianceFile;
      break;
    case WorkloadKind::kMerge:
      chosen = merge;
      break;
  }
  if (chosen != nullptr) RegisterFor(workload, who, chosen);
}

void FailRun(benchmark::State& state, const char* why) {
  // Callers take a missing "ms" counter as the sign of a failed run and then add no counters of
  // their own.
  state.counters.clear();
  state.SkipWithError(why);
}

void FailUnlessWrittenInFull(benchmark::State& state,
                             const WorkloadInputs& inputs,
                             const Workload& workload) {
  struct stat info;
  // Three 4-byte floats per pixel, widened first because 20000 x 10000 pixels already need 2.4
  // billion bytes, beyond 32-bit int.
  int64_t expected = int64_t(workload.sourceWidth) * workload.sourceHeight * 12;
  if (stat(inputs.outputPath.c_str(), &info) != 0 ||
      int64_t(info.st_size) != expected) {
    FailRun(state, "the radiance file was not written in full");
  }
}

uint8_t QUORVEL_CALL KeepGoing(int32_t, int32_t) { return 0; }

}  // namespace quorvel_bench
