#include "support/pending_outputs.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "support/progress_bar.h"
#include "support/tool_error.h"

#if defined(_WIN32)
#include <process.h>
#define QUORVEL_GETPID _getpid
#else
#include <unistd.h>
#define QUORVEL_GETPID getpid
#endif

namespace quorvel_hdr {
namespace {

// The scratch names the interrupt handler removes: fixed slots, so that
// the handler neither allocates nor locks. A slot's name is written before
// it is marked used and unmarked before it is reused.
constexpr int kSlots = 32;
constexpr std::size_t kLongestName = 4096;
struct Slot {
  volatile std::sig_atomic_t used = 0;
  char name[kLongestName] = {};
};
Slot slots[kSlots];
ShortLock slotLock;
volatile std::sig_atomic_t committing = 0;

// Every scratch name of the run with the name the user gave, for the
// messages: kept after the file is gone, as an error is reported after the
// outputs have been cleaned up.
std::vector<std::pair<std::string, std::string>> userNames;

void Register(const std::string& scratch, const std::string& path) {
  LockHeld held(slotLock);
  userNames.emplace_back(scratch, path);
  if (scratch.size() >= kLongestName) return;
  for (Slot& slot : slots) {
    if (slot.used == 0) {
      std::memcpy(slot.name, scratch.c_str(), scratch.size() + 1);
      slot.used = 1;
      return;
    }
  }
}

void Unregister(const std::string& scratch) {
  LockHeld held(slotLock);
  for (Slot& slot : slots) {
    if (slot.used != 0 && scratch == slot.name) slot.used = 0;
  }
}

void RemoveQuietly(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

std::string ScratchPathBeside(const std::string& target) {
  const std::filesystem::path path(target);
  for (int attempt = 0;; ++attempt) {
    std::filesystem::path candidate = path;
    // The extension stays last: the writers pick the format by it.
    candidate.replace_filename("." + path.stem().string() + ".partial-" +
                               std::to_string(QUORVEL_GETPID()) + "-" + std::to_string(attempt) +
                               path.extension().string());
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, error))) {
      return candidate.string();
    }
  }
}

PendingOutputs::~PendingOutputs() {
  for (const Pending& pending : pending_) {
    RemoveQuietly(pending.scratch);
    Unregister(pending.scratch);
  }
}

std::string PendingOutputs::ScratchFor(const std::string& path) {
  LockHeld held(lock_);
  // Chosen under the lock: two writers beside one another get two names.
  const std::string scratch = ScratchPathBeside(path);
  Register(scratch, path);
  // Claimed at once, so that the next name chosen beside it differs.
  if (std::FILE* claim = std::fopen(scratch.c_str(), "wb")) std::fclose(claim);
  pending_.push_back({path, scratch});
  return scratch;
}

void PendingOutputs::Write(const std::string& path,
                           const std::function<void(const std::string&)>& write) {
  const std::string scratch = ScratchFor(path);
  try {
    write(scratch);
  } catch (...) {
    RemoveQuietly(scratch);
    throw;
  }
  // A Ctrl-C that came while the file was written: the file is whole, but
  // the command was asked to stop before it finished.
  if (InterruptRequested()) FailCancelled();
}

void PendingOutputs::Commit(bool lastStep) {
  LockHeld held(lock_);
  if (InterruptRequested()) FailCancelled();
  committing = 1;
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    std::error_code error;
    std::filesystem::rename(pending_[i].scratch, pending_[i].path, error);
    if (error) {
      committing = 0;
      Fail("cannot write " + pending_[i].path + ": " + error.message());
    }
    Unregister(pending_[i].scratch);
    pending_[i].scratch.clear();
  }
  pending_.clear();
  // Left set after the last step: once a command's outputs are in place
  // there is nothing left for a Ctrl-C to cancel, and exit 130 would say
  // they are not.
  if (!lastStep) committing = 0;
}

void RemoveScratchFilesNow() {
  for (Slot& slot : slots) {
    if (slot.used == 0) continue;
#if defined(_WIN32)
    std::remove(slot.name);
#else
    unlink(slot.name);
#endif
  }
}

bool CommitUnderWay() { return committing != 0; }

std::string InUsersNames(std::string message) {
  LockHeld held(slotLock);
  // Latest first: a scratch name made beside another scratch contains it.
  for (auto entry = userNames.rbegin(); entry != userNames.rend(); ++entry) {
    const std::string& scratch = entry->first;
    for (std::size_t at = message.find(scratch); at != std::string::npos;
         at = message.find(scratch, at)) {
      message.replace(at, scratch.size(), entry->second);
    }
  }
  return message;
}

}  // namespace quorvel_hdr
