/*
 * Gathers timing and memory figures while the console output goes on as usual, then joins them by
 * name into one Markdown table. ReportRuns files each run under its benchmark name and notes the
 * workload, the part before the last slash; Finalize has Table build the rows, which find the
 * variants again by adding suffixes such as /opencv to the workload. A figure of -1 stands for
 * "not reported" and passes through Median and ratio until Format prints it as a dash.
 */
#include "summary_reporter.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace quorvel_bench {

namespace {

std::string Format(double value, const char* format) {
  if (value < 0.0) return "-";
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Milliseconds with three significant digits or more.
std::string FormatMs(double ms) {
  return Format(ms, ms < 10.0 ? "%.2f" : "%.1f");
}

}  // namespace

SummaryReporter::SummaryReporter(OutputOptions options, std::string summaryPath)
    : ConsoleReporter(options), summaryPath_(std::move(summaryPath)) {}

double SummaryReporter::Figures::Median() const {
  // A median reported by the benchmark library wins over one computed here from the single
  // repetitions.
  if (medianAggregate >= 0.0) return medianAggregate;
  if (callMs.empty()) return -1.0;
  std::vector<double> sorted = callMs;
  std::sort(sorted.begin(), sorted.end());
  size_t half = sorted.size() / 2;
  // For an even count the two middle values are averaged: 1, 2, 3, 4 gives half = 2 and 0.5 * (2 +
  // 3) = 2.5.
  return sorted.size() % 2 ? sorted[half]
                           : 0.5 * (sorted[half - 1] + sorted[half]);
}

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    auto ms = run.counters.find("ms");
    if (ms == run.counters.end()) continue;  // failed or skipped
    const std::string& name = run.run_name.function_name;
    // Cutting at the last slash keeps the one in a quick name: "quick/W1_x/quorvel" gives
    // "quick/W1_x".
    std::string workload = name.substr(0, name.rfind('/'));
    if (std::find(workloads_.begin(), workloads_.end(), workload) ==
        workloads_.end()) {
      workloads_.push_back(workload);
    }
    // The first report of a name creates its entry with every figure at -1; later reports of that
    // name add to it.
    Figures& figures = figures_[name];
    // The spread aggregates (stddev, cv) carry a counter's spread, not the
    // counter itself.
    const bool iteration = run.run_type == Run::RT_Iteration;
    const bool median = !iteration && run.aggregate_name == "median";
    if (iteration || median) {
      // A counter the run lacks leaves the stored figure as it was, so a missing one stays at -1.
      auto keep = [&run](const char* counter, double* into) {
        auto found = run.counters.find(counter);
        if (found != run.counters.end()) *into = found->second.value;
      };
      keep("peak_MiB", &figures.peakMiB);
      keep("interm_MiB", &figures.intermediateMiB);
      keep("threads", &figures.threads);
    }
    figures.repetitions =
        std::max<int64_t>(figures.repetitions, run.repetitions);
    if (iteration) {
      figures.callMs.push_back(ms->second.value);
    } else if (median) {
      figures.medianAggregate = ms->second.value;
    }
  }
}

std::string SummaryReporter::Table() const {
  static const Figures kNone;
  // An unknown name yields the static empty Figures, whose median is -1, so its cells become
  // dashes without a test at each use.
  auto figures = [this](const std::string& name) -> const Figures& {
    auto found = figures_.find(name);
    return found == figures_.end() ? kNone : found->second;
  };
  auto ratio = [](double ours, double other) {
    // The second test also keeps a zero time from being divided by. 20 ms against 50 ms gives
    // 0.40.
    return ours < 0.0 || other <= 0.0 ? -1.0 : ours / other;
  };
  // OpenCV's default thread count is the same for every workload.
  std::string threads = "default threads";
  for (const auto& entry : figures_) {
    if (entry.second.threads > 0.0) {
      threads = Format(entry.second.threads, "%.0f") + " threads";
      break;
    }
  }
  std::ostringstream table;
  table << "| workload | progress | quorvel ms | OpenCV ms | quorvel / OpenCV "
           "| OpenCV ms, "
        << threads << " | quorvel / OpenCV, " << threads
        << " | I/O limit ms | quorvel / I/O limit | quorvel peak MiB "
           "| intermediate MiB | OpenCV peak MiB | repetitions |\n"
        << "|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
  // Runs may come in any order (interleaved repetitions); the table keeps
  // the workloads' own: W1 .. W9, then the quick ones.
  std::vector<std::string> workloads = workloads_;
  // Plain byte order does this, as 'W' sorts before 'q'. Digits sort before '_', so a name
  // starting "W10_" would land ahead of "W1_".
  std::sort(workloads.begin(), workloads.end());
  // Each row's own I/O limit: a rescale's depends on whether a callback
  // orders its writes; a merge's has one for both.
  const char* const variants[][3] = {{"/quorvel", "callback", "/io_limit"},
                                     {"/quorvel_no_callback", "none", "/io_limit_no_callback"}};
  for (const std::string& workload : workloads) {
    const Figures& opencv = figures(workload + "/opencv");
    double opencvMs = opencv.Median();
    double opencvAllMs = figures(workload + "/opencv_default_threads").Median();
    for (const auto& variant : variants) {
      double limit = figures(workload + variant[2]).Median();
      // A workload with a single limit has no "_no_callback" entry, so its second row falls back
      // to the shared one.
      if (limit < 0.0) limit = figures(workload + "/io_limit").Median();
      auto found = figures_.find(workload + variant[0]);
      // A variant that was not run gets no row, while missing OpenCV or limit figures only leave
      // dashes in one.
      if (found == figures_.end()) continue;
      const Figures& ours = found->second;
      double ms = ours.Median();
      table << "| " << workload << " | " << variant[1] << " | "
            << FormatMs(ms) << " | " << FormatMs(opencvMs) << " | "
            << Format(ratio(ms, opencvMs), "%.2f") << " | "
            << FormatMs(opencvAllMs) << " | "
            << Format(ratio(ms, opencvAllMs), "%.2f") << " | "
            << FormatMs(limit) << " | " << Format(ratio(ms, limit), "%.2f")
            << " | " << Format(ours.peakMiB, "%.1f") << " | "
            << Format(ours.intermediateMiB, "%.1f") << " | "
            << Format(opencv.peakMiB, "%.1f") << " | " << ours.repetitions
            << " |\n";
    }
  }
  return table.str();
}

void SummaryReporter::Finalize() {
  ConsoleReporter::Finalize();
  // With no run that carried an "ms" counter there is nothing to tabulate, and the summary file is
  // not touched either.
  if (workloads_.empty()) return;
  std::string table = Table();
  GetOutputStream() << "\nMedian call per workload (ms; a ratio below 1 means "
                       "quorvel is faster; peak MiB: memory a call takes "
                       "beyond the caller's buffers):\n\n"
                    << table;
  if (!summaryPath_.empty()) std::ofstream(summaryPath_) << table;
}

}  // namespace quorvel_bench
