// What Run does with outputPath when it is reached through a link, is
// replaced during the call, is a named pipe or cannot be written to the end
// (POSIX only): it never removes anything it did not create and never leaves
// an incomplete file behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "merge_case.h"
#include "support/progress_recorder.h"
#include "support/temp_dir.h"

namespace {

using quorvel_test::FileExists;
using quorvel_test::FileSize;
using quorvel_test::MergeCase;
using quorvel_test::Recorder;
using quorvel_test::RunCase;
using quorvel_test::RunCaseKeepingLog;
using quorvel_test::SmallCase;
using quorvel_test::TempDir;

TEST(MergeOutputPath, SymlinkStaysAndItsTargetIsEmptiedOnCancel) {
  TempDir dir;
  const std::string target = dir.File("target.rad");
  const std::string link = dir.File("link.rad");
  const std::vector<uint8_t> old(500, 7);
  quorvel_test::WriteWholeFile(target, old.data(), old.size());
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

  quorvel_test::StartReports();
  Recorder().stopAtStep = 6;
  RunCaseKeepingLog(SmallCase(10, 1), link.c_str());
  struct stat info;
  ASSERT_EQ(::lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(FileSize(target), 0);

  // Without a cancel the target receives the whole image.
  RunCase(SmallCase(10, 1), link.c_str());
  EXPECT_EQ(FileSize(target), 10 * 12);
}

TEST(MergeOutputPath, PathReplacedDuringTheCallIsLeftAlone) {
  TempDir dir;
  const std::string path = dir.File("out.rad");
  const std::string moved = dir.File("moved.rad");
  const std::vector<uint8_t> stranger(40, 9);
  quorvel_test::StartReports();
  Recorder().stopAtStep = 3;
  Recorder().onReport = [&](int32_t step) {
    if (step != 3) return;
    ASSERT_EQ(std::rename(path.c_str(), moved.c_str()), 0);
    quorvel_test::WriteWholeFile(path, stranger.data(), stranger.size());
  };
  RunCaseKeepingLog(SmallCase(5, 1), path.c_str());
  EXPECT_EQ(quorvel_test::ReadWholeFile(path), stranger);
  EXPECT_EQ(FileSize(moved), 4 * 12);
}

TEST(MergeOutputPath, NamedPipeIsNeverUnlinked) {
  ::signal(SIGPIPE, SIG_IGN);
  TempDir dir;
  const std::string pipe = dir.File("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (bool cancel : {true, false}) {
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    quorvel_test::StartReports();
    Recorder().stopAtStep = cancel ? 2 : -1;
    RunCaseKeepingLog(SmallCase(8, 8), pipe.c_str());  // 768 bytes at most
    std::vector<uint8_t> received(4096);
    const ssize_t got = ::read(reader, received.data(), received.size());
    ::close(reader);
    EXPECT_EQ(got, cancel ? 3 * 12 : 64 * 12) << cancel;
    struct stat info;
    ASSERT_EQ(::lstat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
  }
}

// The file-size limit belongs to the process, so the call runs in a child.
// Exit status: 0 when the file is gone and every report was made.
int RunUnderFileSizeLimit(const std::string& path, rlim_t limit) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(3);
    RunCase(SmallCase(100, 200), path.c_str());  // 240000 bytes
    if (Recorder().reports.size() != 100) ::_exit(2);
    ::_exit(FileExists(path) ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MergeOutputPath, WriteFailureLeavesNoFile) {
  const rlim_t limits[] = {0, 100, 10000, 239999};
  for (rlim_t limit : limits) {
    TempDir dir;
    const std::string path = dir.File("out.rad");
    EXPECT_EQ(RunUnderFileSizeLimit(path, limit), 0) << limit;
  }
  // The limit itself is not what removes the file.
  TempDir dir;
  const std::string path = dir.File("out.rad");
  ASSERT_EQ(RunUnderFileSizeLimit(path, 240000), 1);
  EXPECT_EQ(FileSize(path), 240000);
}

}  // namespace
