// Nothing partial on disk: every file a command writes goes under a scratch
// name in the folder it belongs to (".NAME.partial-PID-N.EXT") and is renamed
// into place only once the command's work is whole. Until then a file of
// that name that was there before is as it was; an error, a full disk or a
// Ctrl-C leaves no scratch file behind, and the message names the file the
// user asked for.
#ifndef QUORVEL_TOOLS_SUPPORT_PENDING_OUTPUTS_H
#define QUORVEL_TOOLS_SUPPORT_PENDING_OUTPUTS_H

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace quorvel_hdr {

// A lock of a few instructions' hold (the Windows build's thread model has
// no std::mutex).
class ShortLock {
 public:
  void lock() {
    while (held_.test_and_set(std::memory_order_acquire)) {
    }
  }
  void unlock() { held_.clear(std::memory_order_release); }

 private:
  std::atomic_flag held_ = ATOMIC_FLAG_INIT;
};

class LockHeld {
 public:
  explicit LockHeld(ShortLock& lock) : lock_(lock) { lock_.lock(); }
  ~LockHeld() { lock_.unlock(); }
  LockHeld(const LockHeld&) = delete;
  LockHeld& operator=(const LockHeld&) = delete;

 private:
  ShortLock& lock_;
};

// A name beside target that no file has yet.
std::string ScratchPathBeside(const std::string& target);

// The outputs of one command, renamed into place together by Commit. Write
// may be called from several threads at once.
class PendingOutputs {
 public:
  PendingOutputs() = default;
  PendingOutputs(const PendingOutputs&) = delete;
  PendingOutputs& operator=(const PendingOutputs&) = delete;
  // Removes the scratch files of a command that did not commit.
  ~PendingOutputs();

  // Writes path's contents through write(scratch); when write fails, its
  // scratch file is removed at once.
  void Write(const std::string& path, const std::function<void(const std::string&)>& write);
  // A registered scratch name for path, for a writer that takes its own
  // name (the library's merge); committed and cleaned up like the rest.
  std::string ScratchFor(const std::string& path);
  // Renames every scratch file over its path, in the order they were
  // begun. A Ctrl-C now waits until it is done: the work is whole. The
  // command's last step (lastStep) leaves interrupts waiting for good; an
  // interim one (a file written beside a scratch file) does not.
  void Commit(bool lastStep = true);

 private:
  struct Pending {
    std::string path, scratch;
  };
  ShortLock lock_;
  std::vector<Pending> pending_;
};

// Called by the interrupt handler (async-signal-safe): removes every
// scratch file that has not been committed.
void RemoveScratchFilesNow();
// message with every scratch name of this run replaced by the name of the
// file the user asked for; errors pass through it before they are shown.
std::string InUsersNames(std::string message);

// Whether a Commit is under way or done, when an interrupt must not end
// the process: a command commits its outputs as its last step.
bool CommitUnderWay();

}  // namespace quorvel_hdr

#endif
