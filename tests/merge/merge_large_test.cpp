// A merge whose pixel offsets pass 2^31 bytes, at every vector level: an
// image of 26,756 x 26,756 pixels (2,147,650,608 bytes each), so that the
// last 55,653 pixels lie beyond the reach of a 32-bit offset.
//
// The image is one calloc'd block: pages never written cost nothing, so
// only the few pixels that carry distinctive codes are real memory. The
// 8.6 GB of records go into a named pipe that a thread drains and checks as
// they come, so no disk is needed. Each pixel's record depends on its own
// codes alone, so the records expected are those of the plain form on a
// small series of the same codes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "merge/merge.h"
#include "support/simd_levels.h"
#include "support/temp_dir.h"
#include "support/test_inputs.h"

namespace {

using quorvel::SimdLevel;

constexpr int32_t kSide = 26756;
constexpr int64_t kPixels = static_cast<int64_t>(kSide) * kSide;
constexpr int kImages = 3;
constexpr int64_t kRecordBytes = 12;

// Pixels with codes of their own: a run across the first byte past 2^31,
// and the last pixels, which end every block of the vector loops in a
// different position.
struct Marked {
  int64_t first;
  int64_t count;
};
const Marked kMarked[] = {
    {(int64_t{1} << 31) / 3 - 20, 41},
    {kPixels - 77, 77},
};

// Codes of marked pixel `index` (counted over all marked pixels), channel c,
// image m: spread over the usable range so that images contribute, are
// refused by their neighbours, or saturate.
uint8_t MarkedCode(int64_t index, int c, int m) {
  return static_cast<uint8_t>((index * 37 + c * 91 + m * 53 + 11) % 256);
}

// Index among the marked pixels + 1, or 0 for an unmarked (all-zero) pixel.
int64_t SmallIndexOf(int64_t pixel) {
  int64_t before = 0;
  for (const Marked& marked : kMarked) {
    if (pixel >= marked.first && pixel < marked.first + marked.count) {
      return 1 + before + (pixel - marked.first);
    }
    before += marked.count;
  }
  return 0;
}

// Reads the pipe to its end, comparing every record with the small merge's:
// runs of unmarked pixels at once, against a block of the unmarked record.
struct Drain {
  std::string path;
  const std::vector<uint8_t>* expected = nullptr;  // small merge's records
  int64_t records = 0;
  int64_t mismatches = 0;
  int64_t firstMismatch = -1;
  bool opened = false;

  void Check(const uint8_t* got, int64_t count, const uint8_t* want,
             const std::vector<uint8_t>& unmarked) {
    while (count > 0) {
      // The records up to the next marked pixel (or one marked record).
      int64_t run = count;
      int64_t smallIndex = 0;
      for (const Marked& marked : kMarked) {
        if (records >= marked.first && records < marked.first + marked.count) {
          smallIndex = SmallIndexOf(records);
          run = 1;
          break;
        }
        if (records < marked.first && marked.first - records < run) {
          run = marked.first - records;
        }
      }
      const int64_t block = static_cast<int64_t>(unmarked.size()) / kRecordBytes;
      if (run > block) run = block;
      const uint8_t* against =
          smallIndex > 0 ? want + smallIndex * kRecordBytes : unmarked.data();
      if (std::memcmp(got, against, run * kRecordBytes) != 0) {
        if (firstMismatch < 0) firstMismatch = records;
        ++mismatches;
      }
      got += run * kRecordBytes;
      records += run;
      count -= run;
    }
  }

  void operator()() {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    opened = true;
    fcntl(fd, F_SETPIPE_SZ, 1 << 20);  // fewer, larger hand-overs
    constexpr std::size_t kBlockRecords = 1 << 16;
    std::vector<uint8_t> unmarked(kBlockRecords * kRecordBytes);
    for (std::size_t r = 0; r < kBlockRecords; ++r) {
      std::memcpy(&unmarked[r * kRecordBytes], expected->data(), kRecordBytes);
    }
    std::vector<uint8_t> buffer(kBlockRecords * kRecordBytes);
    std::size_t held = 0;
    for (;;) {
      const ssize_t got = read(fd, buffer.data() + held, buffer.size() - held);
      if (got <= 0) break;
      held += static_cast<std::size_t>(got);
      const std::size_t whole = held / kRecordBytes;
      Check(buffer.data(), static_cast<int64_t>(whole), expected->data(), unmarked);
      const std::size_t used = whole * kRecordBytes;
      std::memmove(buffer.data(), buffer.data() + used, held - used);
      held -= used;
    }
    if (held != 0) ++mismatches;  // a record cut short
    close(fd);
  }
};

int32_t g_reports = 0;
uint8_t QUORVEL_CALL CountReport(int32_t, int32_t) {
  ++g_reports;
  return 0;
}

class MergeLargeOffsets : public ::testing::TestWithParam<SimdLevel> {};

TEST_P(MergeLargeOffsets, RecordsPastTwoGiBOfPixels_Large) {
  QUORVEL_SKIP_UNLESS_CPU_RUNS(GetParam());
  const quorvel_test::MergeSeries base = quorvel_test::MakeMergeSeries(0, 0, 0, 0);
  const float inverse[kImages] = {1.0f, 0.25f, 4.0f};

  // The small merge: one unmarked pixel, then every marked one.
  int64_t markedCount = 0;
  for (const Marked& marked : kMarked) markedCount += marked.count;
  const int32_t smallWidth = static_cast<int32_t>(1 + markedCount);
  std::vector<std::vector<uint8_t>> small(kImages,
                                          std::vector<uint8_t>(smallWidth * 3, 0));
  for (int m = 0; m < kImages; ++m) {
    for (int64_t i = 0; i < markedCount; ++i) {
      for (int c = 0; c < 3; ++c) small[m][(1 + i) * 3 + c] = MarkedCode(i, c, m);
    }
  }
  const uint8_t* smallImages[kImages] = {small[0].data(), small[1].data(),
                                         small[2].data()};
  quorvel_test::TempDir dir;
  const std::string smallPath = dir.File("small.rad");
  quorvel::RunMergePlain(base.weights.data(), base.curvePointers, 256, smallWidth,
                         1, inverse, smallPath.c_str(), kImages, smallImages,
                         nullptr);
  const std::vector<uint8_t> expected = quorvel_test::ReadWholeFile(smallPath);
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(smallWidth) * kRecordBytes);

  // The large merge: the same codes in one image per exposure.
  const std::size_t imageBytes = static_cast<std::size_t>(kPixels) * 3;
  std::vector<uint8_t*> large(kImages, nullptr);
  for (int m = 0; m < kImages; ++m) {
    large[m] = static_cast<uint8_t*>(std::calloc(imageBytes, 1));
    ASSERT_NE(large[m], nullptr);
    int64_t index = 0;
    for (const Marked& marked : kMarked) {
      for (int64_t p = marked.first; p < marked.first + marked.count; ++p, ++index) {
        for (int c = 0; c < 3; ++c) large[m][p * 3 + c] = MarkedCode(index, c, m);
      }
    }
  }
  const std::string pipePath = dir.File("records.fifo");
  ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
  Drain drain;
  drain.path = pipePath;
  drain.expected = &expected;
  std::thread reader(std::ref(drain));

  g_reports = 0;
  const uint8_t* images[kImages] = {large[0], large[1], large[2]};
  quorvel::RunMerge(base.weights.data(), base.curvePointers, 256, kSide, kSide,
                    inverse, pipePath.c_str(), kImages, images, CountReport,
                    GetParam());
  // Should the merge never have opened the pipe, the reader still waits in
  // open: a writer that comes and goes lets it see the end.
  const int release = open(pipePath.c_str(), O_WRONLY | O_NONBLOCK);
  if (release >= 0) close(release);
  reader.join();
  for (uint8_t* image : large) std::free(image);

  EXPECT_TRUE(drain.opened);
  // Pixel 0 and every multiple of pixels / 100 below the pixel count.
  EXPECT_EQ(g_reports, 101);
  EXPECT_EQ(drain.records, kPixels);
  EXPECT_EQ(drain.mismatches, 0) << "runs that differ; the first at pixel " << drain.firstMismatch;
}

INSTANTIATE_TEST_SUITE_P(, MergeLargeOffsets, quorvel_test::AllSimdLevels(),
                         quorvel_test::SimdLevelParamName());

}  // namespace
