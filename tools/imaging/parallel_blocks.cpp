/*
 * Spreads a range over threads that claim numbered blocks from one shared counter until it passes
 * the last block. The calling thread claims blocks alongside its helpers, then joins them. Only
 * after that are the recorded failures read and the locals captured by reference released.
 */
#include "parallel_blocks.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <vector>

#if defined(_WIN32) && defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)
#define QUORVEL_IMAGING_THREADS 0
#else
#define QUORVEL_IMAGING_THREADS 1
#include <thread>
#endif

namespace quorvel_hdr {
namespace imaging {

void ForEachBlock(int threads, std::int64_t count, std::int64_t blockSize,
                  const std::function<void(std::int64_t begin, std::int64_t end)>& work) {
  if (count <= 0) return;
  blockSize = std::max<std::int64_t>(blockSize, 1);
  const std::int64_t blocks = BlockCount(count, blockSize);
  std::atomic<std::int64_t> next{0};
  std::vector<std::exception_ptr> failures(static_cast<std::size_t>(blocks));
  const auto drain = [&] {
    for (std::int64_t block = next++; block < blocks; block = next++) {
      const std::int64_t begin = block * blockSize;
      try {
        work(begin, std::min(count, begin + blockSize));
      } catch (...) {
        // Each block is claimed once, so its slot needs no lock; an exception escaping a
        // std::thread would end the process.
        failures[static_cast<std::size_t>(block)] = std::current_exception();
      }
    }
  };
#if QUORVEL_IMAGING_THREADS
  // With 8 threads and 3 blocks this gives 2 helpers; with 0 threads it gives -1 and none start.
  const int helpers = static_cast<int>(std::min<std::int64_t>(threads, blocks)) - 1;
  std::vector<std::thread> started;
  for (int t = 0; t < helpers; ++t) {
    try {
      started.emplace_back(drain);
    } catch (const std::system_error&) {
      break;  // the threads already running take the rest
    }
  }
  drain();
  for (std::thread& thread : started) thread.join();
#else
  (void)threads;
  drain();
#endif
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace imaging
}  // namespace quorvel_hdr
