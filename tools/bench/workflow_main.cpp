// workflow_bench: quorvel-hdr's calibrate, align, merge and EXR steps
// beside OpenCV's photo module on synthetic series of known radiance.
//   workflow_bench [--quick] [Google Benchmark's flags]   the speed of each step
//   workflow_bench --accuracy [--quick]                   the accuracy tables
//   workflow_bench --tone-sheet [SHEET.png]               the tone-map table and sheet
// --quick measures small series (seconds in all), for CI's smoke run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "support/messages.h"
#include "workflow_bench.h"

namespace quorvel_bench {

using namespace quorvel_hdr;

namespace {

// Accuracy: the calibrations at half the photo size (they see the series
// through a few thousand sample pixels, so a larger picture only adds to
// the merges), the alignment at the full size, three shaken series per
// camera.
constexpr int kCalibrationWidth = 3000, kCalibrationHeight = 2000;
constexpr int kAlignTrials = 3, kQuickAlignTrials = 2;

}  // namespace

const QuorvelExports& Exports() {
  static const QuorvelExports exports =
      LoadQuorvelExports(std::getenv("QUORVEL_LIB_DIR") ? "" : QUORVEL_BENCH_LIBRARY_DIR);
  return exports;
}

FloatImage HostMerge(const Bracket& bracket, const CameraTables& tables,
                     const std::string& radiancePath) {
  return MergeBracket(Exports(), bracket, tables, radiancePath, true, false);
}

}  // namespace quorvel_bench

int main(int argc, char** argv) {
  bool accuracy = false, quick = false, toneSheet = false;
  std::string sheetPath;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strcmp(argv[i], "--tone-sheet") == 0) {
      toneSheet = true;
      if (i + 1 < argc && argv[i + 1][0] != '-') sheetPath = argv[++i];
    } else if (i > 0 && std::strcmp(argv[i], "--accuracy") == 0) {
      accuracy = true;
    } else if (i > 0 && std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else {
      rest.push_back(argv[i]);
    }
  }
  // The host's notes and warnings would break up the tables.
  quorvel_hdr::SetQuiet(true);
  try {
    if (toneSheet) return quorvel_bench::RunToneSheet(sheetPath);
    quorvel_bench::Exports();
    if (accuracy) {
      if (rest.size() > 1) {
        std::fprintf(stderr, "workflow_bench --accuracy takes only --quick, not '%s'\n", rest[1]);
        return 2;
      }
      using namespace quorvel_bench;
      return quick ? RunAccuracy(kQuickWidth, kQuickHeight, kQuickWidth, kQuickHeight,
                                 kQuickAlignTrials)
                   : RunAccuracy(kCalibrationWidth, kCalibrationHeight, kFullWidth, kFullHeight,
                                 kAlignTrials);
    }
    if (quick) {
      quorvel_bench::RegisterWorkflowBenchmarks("quick/", quorvel_bench::kQuickWidth,
                                                quorvel_bench::kQuickHeight);
    } else {
      quorvel_bench::RegisterWorkflowBenchmarks("", quorvel_bench::kFullWidth,
                                                quorvel_bench::kFullHeight);
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "workflow_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
