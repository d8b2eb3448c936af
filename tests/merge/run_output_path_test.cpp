// What Run does with outputPath when it is null, cannot be opened, is not a
// regular file, is reached through a link, is replaced during the call, or
// cannot be written to the end: it never removes anything it did not create
// and never leaves an incomplete file behind.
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
using quorvel_test::TempDir;

MergeCase SmallCase(int32_t width, int32_t height) {
  MergeCase merge;
  merge.width = width;
  merge.height = height;
  merge.weights[100] = 1.0f;
  merge.AddUniformImage(1.0f, 100, 100, 100);
  merge.AddUniformImage(0.5f, 90, 90, 90);
  return merge;
}

bool DirectoryIsEmpty(const std::string& path) {
  return FileSize(path) >= 0 && ::rmdir(path.c_str()) == 0 &&
         ::mkdir(path.c_str(), 0700) == 0;
}

TEST(RunOutputPath, NullPathWritesNothingAndNeverReports) {
  TempDir dir;
  RunCase(SmallCase(4, 4), nullptr);
  EXPECT_TRUE(Recorder().reports.empty());
  EXPECT_TRUE(DirectoryIsEmpty(dir.path()));
}

TEST(RunOutputPath, UnopenablePathStillReportsAndCancels) {
  TempDir dir;
  const std::string missing = dir.File("no/such/folder/out.rad");
  RunCase(SmallCase(10, 25), missing.c_str());
  EXPECT_EQ(Recorder().reports.size(), 125u);  // 250 pixels, interval 2

  quorvel_test::StartReports();
  Recorder().stopAtStep = 4;
  RunCaseKeepingLog(SmallCase(10, 25), missing.c_str());
  EXPECT_EQ(Recorder().reports.size(), 3u);
  EXPECT_FALSE(FileExists(missing));
}

TEST(RunOutputPath, EmptyDirectoryOutlivesACancel) {
  TempDir dir;
  const std::string folder = dir.File("folder");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  quorvel_test::StartReports();
  Recorder().stopAtStep = 0;
  RunCaseKeepingLog(SmallCase(3, 3), folder.c_str());
  EXPECT_EQ(Recorder().reports.size(), 1u);
  struct stat info;
  ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
}

TEST(RunOutputPath, SymlinkStaysAndItsTargetIsEmptiedOnCancel) {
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

TEST(RunOutputPath, PathReplacedDuringTheCallIsLeftAlone) {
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

TEST(RunOutputPath, NamedPipeIsNeverUnlinked) {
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

TEST(RunOutputPath, WriteFailureLeavesNoFile) {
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
