// The host's own per-pixel work (decoding, synthesis, tone mapping,
// encoding) spread over threads. The libraries are single-threaded by
// contract and are always called from one thread; only the host's side of
// the pipeline runs here.
#ifndef QUORVEL_TOOLS_SUPPORT_WORKER_THREADS_H
#define QUORVEL_TOOLS_SUPPORT_WORKER_THREADS_H

#include <cstdint>
#include <exception>
#include <functional>

#include "support/host_thread.h"
#include "support/phase_timer.h"

namespace quorvel_hdr {

// Pixels in a block of the per-pixel loops: enough to pay for handing a
// block out, few enough to keep every thread busy to the end. Fixed, so that
// sums kept per block are added in the same order whatever the thread count.
constexpr std::int64_t kPixelsPerBlock = 1 << 16;

// Threads the host may use: the CPUs this process may run on (so taskset
// and container limits are honoured), or QUORVEL_HDR_THREADS when set to a
// positive number.
int WorkerCount();

// Runs work(begin, end) over [0, count) in blocks of blockSize items on up
// to WorkerCount() threads, the caller's among them. The blocks depend on
// count and blockSize alone, so a sum kept per block and added up in block
// order gives the same bits whatever the thread count. When blocks throw,
// the exception of the lowest block is rethrown here once all have ended,
// so the message is the one a plain loop would have given.
void ParallelFor(std::int64_t count, std::int64_t blockSize,
                 const std::function<void(std::int64_t begin, std::int64_t end)>& work);

// The same on up to `threads` threads (threads < 2: all on the caller's),
// for the imaging algorithms, which take their thread count from the
// caller and give the same bits for every count.
void ParallelFor(int threads, std::int64_t count, std::int64_t blockSize,
                 const std::function<void(std::int64_t begin, std::int64_t end)>& work);

// The number of blocks ParallelFor cuts [0, count) into: a sum kept per
// block goes into slot begin / blockSize of an array this long.
inline std::int64_t BlockCount(std::int64_t count, std::int64_t blockSize) {
  return count <= 0 ? 0 : (count + blockSize - 1) / blockSize;
}

// Runs task on a thread of its own while the caller goes on, for work that
// can overlap a single-threaded library call (writing pictures during the
// merge, say). Wait() joins it and rethrows what it threw; the destructor
// joins without rethrowing, for a caller that is itself unwinding. The
// task's own wall time is charged to phase as work done alongside.
class BackgroundTask {
 public:
  BackgroundTask(Phase phase, std::function<void()> task);
  ~BackgroundTask();
  BackgroundTask(const BackgroundTask&) = delete;
  BackgroundTask& operator=(const BackgroundTask&) = delete;
  void Wait();

 private:
  Phase phase_;
  double seconds_ = 0.0;
  std::exception_ptr failure_;
  HostThread thread_;
};

}  // namespace quorvel_hdr

#endif
