// Benchmarks of the project's exports on the workloads W1 .. W9 (and their
// quick variants), side by side with OpenCV when it is installed and with
// the I/O limit of the merge. Google Benchmark's flags apply; in addition
//   --summary_out=FILE   also write the closing table of medians to FILE.
//   --image_offset=N     place a merge's exposure m at m * N bytes past a
//                        page boundary (default: where the allocator puts
//                        them, all at the same offset).
// Radiance files are written to a scratch folder under $TMPDIR (or /tmp),
// which should be on a disk.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_io_limit.h"
#include "bench_opencv.h"
#include "bench_quorvel.h"
#include "bench_support.h"
#include "summary_reporter.h"
#include "support/temp_dir.h"
#include "workloads.h"

int main(int argc, char** argv) {
  std::string summaryPath;
  const char* summaryFlag = "--summary_out=";
  const char* offsetFlag = "--image_offset=";
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], summaryFlag, std::strlen(summaryFlag)) == 0) {
      summaryPath = argv[i] + std::strlen(summaryFlag);
    } else if (std::strncmp(argv[i], offsetFlag, std::strlen(offsetFlag)) == 0) {
      quorvel_bench::SetImageOffset(
          std::strtoul(argv[i] + std::strlen(offsetFlag), nullptr, 10));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  quorvel_bench::UseOneOpenCvThread();
  quorvel_test::TempDir scratch;
  quorvel_bench::SetScratchFolder(scratch.path());
  for (const quorvel_bench::Workload& workload :
       quorvel_bench::AllWorkloads()) {
    quorvel_bench::RegisterQuorvelBenchmark(workload);
    quorvel_bench::RegisterOpenCvBenchmark(workload);
    quorvel_bench::RegisterIoLimitBenchmark(workload);
  }

  auto options = benchmark::ConsoleReporter::OO_Tabular;
  if (isatty(STDOUT_FILENO)) {
    options = benchmark::ConsoleReporter::OutputOptions(
        options | benchmark::ConsoleReporter::OO_Color);
  }
  quorvel_bench::SummaryReporter reporter(options, summaryPath);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  quorvel_bench::ReleaseInputs();
  benchmark::Shutdown();
  return 0;
}
