#include "support/host_thread.h"

#include <algorithm>
#include <system_error>
#include <utility>

#if QUORVEL_HDR_WINDOWS_THREADS
#include <windows.h>
#endif

namespace quorvel_hdr {

#if QUORVEL_HDR_WINDOWS_THREADS

namespace {

DWORD WINAPI RunBody(LPVOID body) {
  (*static_cast<std::function<void()>*>(body))();
  return 0;
}

}  // namespace

HostThread::HostThread(std::function<void()> body)
    : body_(std::make_unique<std::function<void()>>(std::move(body))) {
  handle_ = CreateThread(nullptr, 0, RunBody, body_.get(), 0, nullptr);
  if (handle_ == nullptr) {
    body_.reset();
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "CreateThread");
  }
}

HostThread::HostThread(HostThread&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), body_(std::move(other.body_)) {}

HostThread& HostThread::operator=(HostThread&& other) noexcept {
  if (this != &other) {
    if (joinable()) join();
    handle_ = std::exchange(other.handle_, nullptr);
    body_ = std::move(other.body_);
  }
  return *this;
}

bool HostThread::joinable() const { return handle_ != nullptr; }

void HostThread::join() {
  if (handle_ == nullptr) return;
  WaitForSingleObject(handle_, INFINITE);
  CloseHandle(handle_);
  handle_ = nullptr;
  body_.reset();
}

unsigned HostThread::HardwareConcurrency() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return std::max<unsigned>(1u, info.dwNumberOfProcessors);
}

#else

HostThread::HostThread(std::function<void()> body) : thread_(std::move(body)) {}

HostThread::HostThread(HostThread&& other) noexcept = default;

HostThread& HostThread::operator=(HostThread&& other) noexcept {
  if (this != &other) {
    if (joinable()) join();
    thread_ = std::move(other.thread_);
  }
  return *this;
}

bool HostThread::joinable() const { return thread_.joinable(); }

void HostThread::join() {
  if (thread_.joinable()) thread_.join();
}

unsigned HostThread::HardwareConcurrency() {
  return std::max(1u, std::thread::hardware_concurrency());
}

#endif

HostThread::~HostThread() {
  if (joinable()) join();
}

}  // namespace quorvel_hdr
