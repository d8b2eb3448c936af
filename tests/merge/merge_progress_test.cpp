// When Run reports progress, with which total, what the file holds at each
// report, and what a cancel request leaves behind.
#include <gtest/gtest.h>

#include <vector>

#include "merge_case.h"
#include "support/progress_recorder.h"
#include "support/temp_dir.h"

namespace {

using quorvel_test::FileSize;
using quorvel_test::MergeCase;
using quorvel_test::Recorder;
using quorvel_test::RunCase;
using quorvel_test::RunCaseKeepingLog;
using quorvel_test::TempDir;

// AddUniformImage takes no size, so width and height are set before the first image is added. The
// scale passed with each image halves: three images get 1, 0.5 and 0.25. The shift is done in int,
// which keeps imageCount to 31 at most.
MergeCase UniformCase(int32_t width, int32_t height, int imageCount) {
  MergeCase merge;
  merge.width = width;
  merge.height = height;
  merge.weights[100] = 1.0f;
  for (int m = 0; m < imageCount; ++m) {
    merge.AddUniformImage(1.0f / static_cast<float>(1 << m), 100, 100, 100);
  }
  return merge;
}

// The interval is the pixel distance between two reports, written out by hand so that the test
// does not repeat a formula from the code it checks. The rows agree with a hundredth of the pixel
// count rounded down, but at least 1: 199 pixels give 1, 250 give 2.
struct CadenceCase {
  int32_t width;
  int32_t height;
  int imageCount;
  int32_t interval;
};

TEST(MergeProgress, CadenceTotalsAndRecordsHandedOverTable) {
  const std::vector<CadenceCase> cases = {
      {1, 1, 2, 1},      {2, 1, 2, 1},       {199, 1, 3, 1},
      {1, 200, 3, 2},    {250, 1, 1, 2},     {10, 30, 0, 3},
      {1000, 1000, 1, 10000},
      // An interval longer than the record buffer: the buffer is handed
      // over when full as well as at every report.
      {3000, 3000, 1, 90000},
  };
  for (const CadenceCase& c : cases) {
    const MergeCase merge = UniformCase(c.width, c.height, c.imageCount);
    TempDir dir;
    const std::string path = dir.File("out.rad");
    quorvel_test::StartReports();
    std::vector<long long> sizes;
    // The size is taken from inside the callback, so records still held in a buffer at that moment
    // would show up as a file that is too short.
    Recorder().onReport = [&](int32_t) { sizes.push_back(FileSize(path)); };
    RunCaseKeepingLog(merge, path.c_str());

    const int64_t pixels = static_cast<int64_t>(c.width) * c.height;
    std::vector<quorvel_test::Report> expected;
    std::vector<long long> expectedSizes;
    // Reports fall on pixel 0 and then on each multiple of the interval. For 250 pixels and
    // interval 2 the last one is step 248, so no report marks the end of the image.
    for (int64_t p = 0; p < pixels; p += c.interval) {
      expected.push_back({static_cast<int32_t>(p), c.imageCount});
      // Pixel p is already in the file when it is reported, at 12 bytes a record: step 248 expects
      // 249 * 12 = 2988 bytes, and the finished file has 3000.
      expectedSizes.push_back((p + 1) * 12);
    }
    EXPECT_EQ(Recorder().reports, expected) << c.width << "x" << c.height;
    EXPECT_EQ(sizes, expectedSizes) << c.width << "x" << c.height;
    EXPECT_EQ(FileSize(path), pixels * 12) << c.width << "x" << c.height;
  }
}

TEST(MergeProgress, EmptyImagesWriteAnEmptyFileAndNeverReport) {
  // The pair -3, -3 has the positive product 9, so a check on the product alone would take it for
  // an image with pixels.
  const std::pair<int32_t, int32_t> sizes[] = {
      {0, 0}, {0, 7}, {7, 0}, {-1, 5}, {5, -1}, {-3, -3}, {-1, 0x7FFFFFFF}};
  for (const auto& size : sizes) {
    MergeCase merge = UniformCase(0, 0, 2);
    // The images are built for 0 x 0 and the size is replaced afterwards, so no image is ever
    // built with a negative size.
    merge.width = size.first;
    merge.height = size.second;
    TempDir dir;
    const std::string path = dir.File("out.rad");
    // The 100 old bytes make the expected size of 0 prove that Run emptied the file.
    const std::vector<uint8_t> old(100, 1);
    quorvel_test::WriteWholeFile(path, old.data(), old.size());
    RunCase(merge, path.c_str());
    EXPECT_TRUE(Recorder().reports.empty()) << size.first << "x" << size.second;
    EXPECT_EQ(FileSize(path), 0) << size.first << "x" << size.second;
  }
}

// Without a callback the file is the one a run with reports writes, record
// for record. The images vary, so that a record out of place would show.
TEST(MergeProgress, NullCallbackStillWritesEverything) {
  MergeCase merge = UniformCase(50, 40, 0);
  // The weights cycle from 1/8 to 7/8 and none is zero, so each code takes part in the merge.
  for (int code = 0; code < 256; ++code) merge.weights[code] = (code % 7 + 1) / 8.0f;
  for (int m = 0; m < 3; ++m) {
    merge.AddUniformImage(1.0f / static_cast<float>(1 << m), 0, 0, 0);
    for (std::size_t i = 0; i < merge.images[m].size(); ++i) {
      // The pattern repeats after 251 bytes, which is no multiple of the 3 bytes of a pixel, and
      // each image is shifted by 17: image 1 starts with 17, 48, 79.
      merge.images[m][i] = static_cast<uint8_t>((i * 31 + m * 17) % 251);
    }
  }
  TempDir dir;
  const std::string reported = dir.File("reported.rad");
  const std::string silent = dir.File("silent.rad");
  RunCase(merge, reported.c_str(), true);
  RunCase(merge, silent.c_str(), false);
  EXPECT_EQ(FileSize(silent), 50 * 40 * 12);
  EXPECT_EQ(quorvel_test::ReadWholeFile(silent), quorvel_test::ReadWholeFile(reported));
}

// stopAt has to be a step that gets reported, or the cancel is never asked for: with 250 pixels
// the interval is 2, so 0, 100 and 248 qualify. The answers 1, 2, 0x80 and 0xFF show that any
// nonzero byte cancels, not just 1.
struct CancelCase {
  int32_t width;
  int32_t height;
  int32_t stopAt;
  uint8_t answer;
};

TEST(MergeProgress, CancelRemovesTheFileTable) {
  const std::vector<CancelCase> cases = {
      {1, 1, 0, 1},     {250, 1, 0, 1},    {250, 1, 100, 2},
      {250, 1, 248, 0x80}, {1000, 1000, 500000, 0xFF},
  };
  for (const CancelCase& c : cases) {
    const MergeCase merge = UniformCase(c.width, c.height, 2);
    TempDir dir;
    const std::string path = dir.File("out.rad");
    quorvel_test::StartReports();
    Recorder().stopAtStep = c.stopAt;
    Recorder().stopAnswer = c.answer;
    // No row expects -2, so a hook that never reached stopAt fails the size check below.
    long long sizeAtStop = -2;
    Recorder().onReport = [&](int32_t step) {
      if (step == c.stopAt) sizeAtStop = FileSize(path);
    };
    RunCaseKeepingLog(merge, path.c_str());
    ASSERT_FALSE(Recorder().reports.empty());
    // The cancelling report must also be the last one, which shows that Run stops asking once it
    // has been told to stop.
    EXPECT_EQ(Recorder().reports.back().step, c.stopAt) << c.stopAt;
    // The record of the pixel that asked to stop was written first.
    EXPECT_EQ(sizeAtStop, (c.stopAt + 1) * 12LL) << c.stopAt;
    EXPECT_FALSE(quorvel_test::FileExists(path)) << c.stopAt;
  }
}

}  // namespace
