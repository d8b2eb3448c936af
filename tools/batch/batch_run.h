// A batch of brackets run as quorvel-hdr merge (or fuse) child processes,
// several at once within a count and a memory budget, each bracket's
// outputs written whole by its own process, progress and a summary printed.
//
// Child processes rather than threads: the tool's progress bar serves one
// task at a time and its Ctrl-C handling (pending_outputs, progress_bar)
// is per process, ending the process once its outputs are committed; two
// brackets in one process would share both. A process per bracket keeps a
// bracket's failure, its messages and its scratch files its own.
#ifndef QUORVEL_TOOLS_BATCH_BATCH_RUN_H
#define QUORVEL_TOOLS_BATCH_BATCH_RUN_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorvel_hdr {

enum class BatchAction { kMerge, kFuse };

struct BatchSettings {
  BatchAction action = BatchAction::kMerge;
  std::string outputDir;
  int jobs = 2;
  std::int64_t memoryMegabytes = 4096;
  bool force = false;
  bool list = false;  // show the brackets and their outputs, run nothing
  std::vector<std::string> commandOptions;  // given to every merge or fuse
  std::vector<std::string> commonOptions;   // --lib-dir, --lenient, --verbose
  // The files a merge with commandOptions writes for an output prefix: the
  // merge's own rule, so that a bracket counts as done exactly when they
  // are there.
  std::function<std::vector<std::string>(const std::string& prefix)> mergeOutputs;
};

// What one bracket of frameCount frames of width x height may take at its
// peak, in megabytes: the frames, the merge's or fusion's float pictures
// and the process itself.
std::int64_t BracketMegabytes(BatchAction action, int frameCount, int width, int height);

// Runs every bracket (a list of files each); returns the exit code: 0 when
// every bracket was done or skipped, 1 when one failed, 130 after Ctrl-C.
int RunBatch(const std::vector<std::vector<std::string>>& brackets,
             const BatchSettings& settings);

}  // namespace quorvel_hdr

#endif
