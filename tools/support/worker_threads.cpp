#include "support/worker_threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace quorvel_hdr {

namespace {

// The work, measured on the caller's thread, that one more helper thread
// must have to do before it is worth starting.
constexpr double kSecondsPerHelper = 0.5e-3;

}  // namespace

int WorkerCount() {
  if (const char* text = std::getenv("QUORVEL_HDR_THREADS")) {
    const long requested = std::strtol(text, nullptr, 10);
    if (requested > 0) return static_cast<int>(std::min(requested, 256L));
  }
#if defined(__linux__)
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0) {
    return CPU_COUNT(&cpus);
  }
#endif
  return static_cast<int>(HostThread::HardwareConcurrency());
}

void ParallelFor(std::int64_t count, std::int64_t blockSize,
                 const std::function<void(std::int64_t begin, std::int64_t end)>& work) {
  ParallelFor(WorkerCount(), count, blockSize, work);
}

void ParallelFor(int threadCount, std::int64_t count, std::int64_t blockSize,
                 const std::function<void(std::int64_t begin, std::int64_t end)>& work) {
  if (count <= 0) return;
  blockSize = std::max<std::int64_t>(blockSize, 1);
  const std::int64_t blocks = BlockCount(count, blockSize);
  const int threads = static_cast<int>(std::min<std::int64_t>(threadCount, blocks));
  std::atomic<std::int64_t> next{0};
  // One slot per block; written only by the thread that ran it.
  std::vector<std::exception_ptr> failures(static_cast<std::size_t>(blocks));
  const auto runBlock = [&](std::int64_t block) {
    const std::int64_t begin = block * blockSize;
    try {
      work(begin, std::min(count, begin + blockSize));
    } catch (...) {
      failures[static_cast<std::size_t>(block)] = std::current_exception();
    }
  };
  const auto drain = [&] {
    for (std::int64_t block = next++; block < blocks; block = next++) runBlock(block);
  };
  // The caller runs the first block alone and times it: a helper thread
  // costs tens of microseconds to start natively and far more under Wine,
  // so a small picture's loop (a few rows of a preview) gets only the
  // helpers that the remaining work can pay for, often none. Which thread
  // runs a block never changes what the block computes.
  const auto start = std::chrono::steady_clock::now();
  runBlock(next++);
  const double firstBlock =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::int64_t remaining = std::max<std::int64_t>(blocks - next.load(), 0);
  const double affordable = std::min(firstBlock * static_cast<double>(remaining) / kSecondsPerHelper,
                                     static_cast<double>(remaining));
  const std::int64_t wanted =
      std::min<std::int64_t>(threads - 1, static_cast<std::int64_t>(affordable));
  std::vector<HostThread> helpers;
  for (std::int64_t t = 0; t < wanted; ++t) {
    // Short of threads, the ones running (the caller's at least) take
    // the remaining blocks.
    try {
      helpers.emplace_back(drain);
    } catch (const std::system_error&) {
      break;
    }
  }
  drain();
  for (HostThread& helper : helpers) helper.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

BackgroundTask::BackgroundTask(Phase phase, std::function<void()> task) : phase_(phase) {
  const auto run = [this, task = std::move(task)] {
    const auto start = std::chrono::steady_clock::now();
    try {
      task();
    } catch (...) {
      failure_ = std::current_exception();
    }
    seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  try {
    thread_ = HostThread(run);
  } catch (const std::system_error&) {
    run();  // no thread to be had: do it now
  }
}

BackgroundTask::~BackgroundTask() {
  if (thread_.joinable()) thread_.join();
}

void BackgroundTask::Wait() {
  if (thread_.joinable()) thread_.join();
  ChargeAlongside(phase_, seconds_);
  seconds_ = 0.0;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

}  // namespace quorvel_hdr
