// Included ahead of GoogleTest in a MinGW build with the win32 thread model.
// GoogleTest's Windows threading needs one thing that model's libstdc++ lacks
// (std::mutex and std::condition_variable, for its Notification); this gives
// that class in their stead. GoogleTest uses it only to start the threads of
// its own thread tests, never in ours, so waiting by polling is enough.
#ifndef QUORVEL_GTEST_NOTIFICATION_H
#define QUORVEL_GTEST_NOTIFICATION_H

#ifdef __cplusplus
#include <atomic>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
 public:
  Notification() : notified_(false) {}
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  void Notify() { notified_.store(true); }
  void WaitForNotification() {
    while (!notified_.load()) {
    }
  }

 private:
  std::atomic<bool> notified_;
};

}  // namespace internal
}  // namespace testing
#endif

#endif
