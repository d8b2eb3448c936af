// What Run does with outputPath when it is null, cannot be opened or is a
// folder: it never removes anything it did not create and never leaves an
// incomplete file behind. (Links, paths replaced during the call, pipes and
// write failures, which need POSIX, are in merge_output_path_posix_test.cpp.)
#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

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

bool DirectoryIsEmpty(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_empty(path, error) && !error;
}

TEST(MergeOutputPath, NullPathWritesNothingAndNeverReports) {
  TempDir dir;
  RunCase(SmallCase(4, 4), nullptr);
  EXPECT_TRUE(Recorder().reports.empty());
  EXPECT_TRUE(DirectoryIsEmpty(dir.path()));
}

TEST(MergeOutputPath, UnopenablePathStillReportsAndCancels) {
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

TEST(MergeOutputPath, EmptyDirectoryOutlivesACancel) {
  TempDir dir;
  const std::string folder = dir.File("folder");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  quorvel_test::StartReports();
  Recorder().stopAtStep = 0;
  RunCaseKeepingLog(SmallCase(3, 3), folder.c_str());
  EXPECT_EQ(Recorder().reports.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

}  // namespace
