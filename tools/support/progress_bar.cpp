#include "support/progress_bar.h"

#include <csignal>
#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#include <stdlib.h>
#define QUORVEL_ISATTY _isatty
#define QUORVEL_FILENO _fileno
#define QUORVEL_WRITE _write
#define QUORVEL_EXIT _exit
#else
#include <pthread.h>
#include <unistd.h>
#define QUORVEL_ISATTY isatty
#define QUORVEL_FILENO fileno
#define QUORVEL_WRITE(fd, text, size) (void)!write(fd, text, size)
#define QUORVEL_EXIT _exit
#endif

#include "support/messages.h"
#include "support/pending_outputs.h"
#include "support/tool_error.h"

namespace quorvel_hdr {
namespace {

volatile std::sig_atomic_t interruptFlag = 0;
// Whether a library call is running, which a Ctrl-C asks to stop at its
// next report; outside one there is nothing to wait for.
volatile std::sig_atomic_t libraryCallRunning = 0;

#if !defined(_WIN32)
// The thread that writes the outputs. The process may be ended only from
// it: were the handler to remove the scratch files on a worker thread, the
// main thread could go on and open its next scratch file between the
// removal and the exit, and that file would stay.
pthread_t mainThread;
volatile std::sig_atomic_t mainThreadKnown = 0;
#endif

struct ProgressState {
  std::string label;
  std::int64_t stepCount = 1;
  std::int64_t reports = 0;
  std::int64_t interruptAfter = 0;
  int shownPercent = -1;
  bool onTerminal = false;
  bool active = false;
};

ProgressState state;

extern "C" void OnInterrupt(int) {
  // Some systems reset the handler on delivery.
  std::signal(SIGINT, OnInterrupt);
  // Renaming the finished outputs into place is quick, and stopping half
  // way would leave some of them new and some old.
  if (CommitUnderWay()) {
    interruptFlag = 1;
    return;
  }
  // A library call stops at its next report and removes its own file. A
  // second Ctrl-C, or one while the tool's own work runs, ends the process
  // at once, with its scratch files removed first.
  if (libraryCallRunning != 0 && interruptFlag == 0) {
    interruptFlag = 1;
    return;
  }
#if !defined(_WIN32)
  if (mainThreadKnown != 0 && !pthread_equal(pthread_self(), mainThread)) {
    pthread_kill(mainThread, SIGINT);
    return;
  }
#endif
  RemoveScratchFilesNow();
  static const char kMessage[] = "\nquorvel-hdr: cancelled\n";
  QUORVEL_WRITE(2, kMessage, sizeof kMessage - 1);
  QUORVEL_EXIT(kExitCancelled);
}

void Show(int percent) {
  if (percent == state.shownPercent) return;
  if (state.onTerminal) {
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\r%-8s [", state.label.c_str());
    for (int i = 0; i < kWidth; ++i) std::fputc(i < filled ? '#' : '.', stderr);
    std::fprintf(stderr, "] %3d%%", percent);
  } else {
    // Plain lines for logs: one per quarter, so a log stays short.
    const int quarter = percent / 25 * 25;
    if (state.shownPercent >= 0 && quarter == state.shownPercent / 25 * 25) return;
    std::fprintf(stderr, "%s: %d%%\n", state.label.c_str(), quarter);
  }
  std::fflush(stderr);
  state.shownPercent = percent;
}

}  // namespace

void InstallInterruptHandler() {
#if !defined(_WIN32)
  mainThread = pthread_self();
  mainThreadKnown = 1;
#endif
  std::signal(SIGINT, OnInterrupt);
}

void InterruptAfterReports(std::int64_t reports) { state.interruptAfter = reports; }

bool InterruptRequested() { return interruptFlag != 0; }

void BeginProgress(const std::string& label, std::int64_t stepCount) {
  state.label = Quiet() ? std::string() : label;
  state.stepCount = stepCount > 0 ? stepCount : 1;
  state.shownPercent = -1;
  state.onTerminal = QUORVEL_ISATTY(QUORVEL_FILENO(stderr)) != 0;
  state.active = true;
  libraryCallRunning = 1;
}

std::uint8_t ReportProgress(std::int32_t step, std::int32_t) {
  ++state.reports;
  if (state.interruptAfter > 0 && state.reports == state.interruptAfter) {
    std::raise(SIGINT);
  }
  if (state.active && !state.label.empty()) {
    std::int64_t done = static_cast<std::int64_t>(step) + 1;
    if (done < 0) done = 0;
    if (done > state.stepCount) done = state.stepCount;
    // The last report comes before the last unit of work is done: 100 %
    // is shown only by EndProgress.
    int percent = static_cast<int>(done * 100 / state.stepCount);
    if (percent > 99) percent = 99;
    Show(percent);
  }
  return interruptFlag != 0 ? 1 : 0;
}

void EndProgress(bool completed) {
  libraryCallRunning = 0;
  if (!state.active) return;
  state.active = false;
  if (state.label.empty()) return;
  if (completed) Show(100);
  // A call that ended early without a Ctrl-C failed; its caller says why.
  const bool cancelled = !completed && InterruptRequested();
  if (state.onTerminal) {
    std::fputs(cancelled ? "  cancelled\n" : "\n", stderr);
  } else if (cancelled) {
    std::fprintf(stderr, "%s: cancelled\n", state.label.c_str());
  }
  std::fflush(stderr);
}

}  // namespace quorvel_hdr
