// One thread of the host's own, for worker_threads.cpp. It is std::thread
// wherever the C++ runtime has one. The Windows build uses MinGW's win32
// thread model, so that the programs need nothing beyond KERNEL32 and
// msvcrt, and that model's libstdc++ has no std::thread: there the thread
// comes from the Windows API instead.
#ifndef QUORVEL_TOOLS_SUPPORT_HOST_THREAD_H
#define QUORVEL_TOOLS_SUPPORT_HOST_THREAD_H

#include <functional>
#include <memory>

#if defined(_WIN32) && defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)
#define QUORVEL_HDR_WINDOWS_THREADS 1
#else
#define QUORVEL_HDR_WINDOWS_THREADS 0
#include <thread>
#endif

namespace quorvel_hdr {

class HostThread {
 public:
  HostThread() = default;
  // Starts body on a new thread; throws std::system_error when none can be
  // had.
  explicit HostThread(std::function<void()> body);
  HostThread(HostThread&& other) noexcept;
  HostThread& operator=(HostThread&& other) noexcept;
  HostThread(const HostThread&) = delete;
  HostThread& operator=(const HostThread&) = delete;
  ~HostThread();  // joins a thread not yet joined

  bool joinable() const;
  void join();

  // The CPUs of the machine (at least 1).
  static unsigned HardwareConcurrency();

 private:
#if QUORVEL_HDR_WINDOWS_THREADS
  void* handle_ = nullptr;
  std::unique_ptr<std::function<void()>> body_;
#else
  std::thread thread_;
#endif
};

}  // namespace quorvel_hdr

#endif
