// Console output as usual, then one table per run: for every workload the
// median call of the project's export, of OpenCV (on one thread and at its
// default thread count) and of the I/O limit, the ratios between them, and
// the memory a call takes beyond the caller's buffers.
#ifndef QUORVEL_BENCH_SUMMARY_REPORTER_H
#define QUORVEL_BENCH_SUMMARY_REPORTER_H

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quorvel_bench {

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  // summaryPath: also write the table there ("" for the console only).
  SummaryReporter(OutputOptions options, std::string summaryPath);

  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  struct Figures {
    std::vector<double> callMs;  // one per repetition
    double medianAggregate = -1.0;
    int64_t repetitions = 0;
    // Counters that do not vary from run to run; -1 when not reported.
    double peakMiB = -1.0;
    double intermediateMiB = -1.0;
    double threads = -1.0;
    double Median() const;
  };
  std::string Table() const;

  std::string summaryPath_;
  std::vector<std::string> workloads_;
  std::map<std::string, Figures> figures_;  // by benchmark name
};

}  // namespace quorvel_bench

#endif
