// Many threads calling all three exports at once, each on inputs and outputs
// of its own, must get exactly what the same calls give one after another.
// Run under ThreadSanitizer in CI, this also shows that the libraries share
// no state between calls.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/progress_recorder.h"
#include "quorvel/apply_response.h"
#include "quorvel/rescale.h"
#include "support/float_compare.h"
#include "support/temp_dir.h"
#include "support/test_inputs.h"

namespace quorvel_test {
namespace {

constexpr int kThreads = 8;
constexpr int kRoundsPerThread = 10;

// Everything one worker produces in one round.
struct Results {
  std::vector<std::uint8_t> merged;
  std::vector<Report> mergeReports;
  std::vector<std::uint8_t> bytes;
  std::vector<Report> byteReports;
  std::vector<float> floats;
  std::vector<Report> floatReports;
  std::vector<std::uint8_t> cancelledBytes;
};

// Sizes and parameters differ per worker so that the calls interleave at
// different points.
Results Work(int worker, const std::string& folder) {
  Results r;
  // sourceWidth + sourceHeight stays below 100, so every step is reported.
  const std::int32_t width = 30 + worker * 2, height = 20 + worker * 3;
  const MergeSeries in = MakeMergeSeries(width, height, 2 + worker % 3,
                                         100 + worker);
  const std::string merged =
      folder + "/merged-" + std::to_string(worker) + ".rad";
  StartReports();
  ::Run(in.weights.data(), in.curvePointers, 256, width, height,
      in.inverseExposures.data(), merged.c_str(), in.imageCount,
      in.imagePointers.data(), RecordProgress);
  r.mergeReports = RecordedReports();
  r.merged = ReadWholeFile(merged);

  const float a = -0.5f - 0.125f * static_cast<float>(worker % 4);
  const std::int32_t targetWidth = 13 + worker * 5, targetHeight = 29 - worker;
  const auto source = MakePackedImage(width, height, 200 + worker);
  r.bytes.assign(static_cast<std::size_t>(targetWidth) * targetHeight * 3, 0);
  StartReports();
  RunRescale_Byte(a, source.data(), r.bytes.data(), width, height, targetWidth,
                  targetHeight, RecordProgress);
  r.byteReports = RecordedReports();

  // The radiance file this worker just merged, rescaled.
  r.floats.assign(static_cast<std::size_t>(targetWidth) * targetHeight * 3, 0.0f);
  StartReports();
  RunRescale_Single(a, merged.c_str(), r.floats.data(), width, height,
                    targetWidth, targetHeight, RecordProgress);
  r.floatReports = RecordedReports();

  // A cancel in the column pass, after a few columns.
  r.cancelledBytes.assign(r.bytes.size(), 0x5A);
  StartReports(height + 2);
  RunRescale_Byte(a, source.data(), r.cancelledBytes.data(), width, height,
                  targetWidth, targetHeight, RecordProgress);
  return r;
}

void ExpectSame(const Results& serial, const Results& concurrent) {
  EXPECT_EQ(serial.merged, concurrent.merged);
  EXPECT_EQ(serial.mergeReports, concurrent.mergeReports);
  EXPECT_EQ(serial.bytes, concurrent.bytes);
  EXPECT_EQ(serial.byteReports, concurrent.byteReports);
  ASSERT_EQ(serial.floats.size(), concurrent.floats.size());
  EXPECT_TRUE(SameFloats(serial.floats.data(), concurrent.floats.data(),
                         serial.floats.size()));
  EXPECT_EQ(serial.floatReports, concurrent.floatReports);
  EXPECT_EQ(serial.cancelledBytes, concurrent.cancelledBytes);
}

TEST(Concurrency, ThreadsCallingEveryExportAgreeWithSerialCalls) {
  TempDir serialFolder;
  std::vector<Results> serial;
  for (int worker = 0; worker < kThreads; ++worker) {
    serial.push_back(Work(worker, serialFolder.path()));
    ASSERT_FALSE(serial.back().merged.empty());
  }

  TempDir concurrentFolder;
  std::vector<std::vector<Results>> concurrent(kThreads);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int worker = 0; worker < kThreads; ++worker) {
    threads.emplace_back([&, worker] {
      // Start together, so the calls overlap as much as they can.
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int round = 0; round < kRoundsPerThread; ++round) {
        concurrent[worker].push_back(Work(worker, concurrentFolder.path()));
      }
    });
  }
  for (auto& thread : threads) thread.join();

  for (int worker = 0; worker < kThreads; ++worker) {
    for (int round = 0; round < kRoundsPerThread; ++round) {
      SCOPED_TRACE("worker " + std::to_string(worker) + " round " +
                   std::to_string(round));
      ExpectSame(serial[worker], concurrent[worker][round]);
    }
  }
}

}  // namespace
}  // namespace quorvel_test
