#include "workflow_series.h"

#include <filesystem>
#include <system_error>

#include "support/tool_error.h"

#if defined(_WIN32)
#include <process.h>
#define QUORVEL_BENCH_GETPID _getpid
#else
#include <unistd.h>
#define QUORVEL_BENCH_GETPID getpid
#endif

namespace quorvel_bench {

using namespace quorvel_hdr;

namespace {

// Frame m's noise is drawn from kNoiseSeed + m, whatever the shake, so
// that a shaken series differs from the still one by the shake alone.
constexpr std::uint64_t kNoiseSeed = 0xbe9c0000u;

}  // namespace

SyntheticSeries MakeSeries(int width, int height, DemoCamera camera, int shake,
                           std::uint64_t shakeSeed, double turnDegrees) {
  DemoSeries shot =
      ShootDemoSeries(width, height, camera, shake, shakeSeed, kNoiseSeed, turnDegrees);
  std::vector<std::string> names;
  std::vector<imaging::FrameShift> shifts;
  for (std::size_t m = 0; m < shot.frames.size(); ++m) {
    names.push_back("frame " + std::to_string(m));
    // The frame's pixel (x - dx) shows what the reference shows at x.
    shifts.push_back({-shot.offsets[m].dx, -shot.offsets[m].dy});
  }
  SyntheticSeries series;
  series.truth = std::move(shot.truth);
  // DemoExposureTimes is longest first already, so the merge's order keeps
  // the frames (and their true shifts) where they are.
  series.bracket = InMergeOrder(std::move(shot.frames), shot.times, names);
  series.trueShifts = shifts;
  return series;
}

std::string MakeScratchFolder() {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) Fail("no temporary folder for the merges' files: " + error.message());
  for (int attempt = 0;; ++attempt) {
    const std::filesystem::path folder =
        base / ("quorvel-workflow-bench-" + std::to_string(QUORVEL_BENCH_GETPID()) + "-" +
                std::to_string(attempt));
    if (std::filesystem::create_directory(folder, error)) return folder.string();
    if (error) Fail("cannot create " + folder.string() + ": " + error.message());
  }
}

void RemoveScratchFolder(const std::string& folder) {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace quorvel_bench
