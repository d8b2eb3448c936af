// A host that reads the finished columns at a report from another thread (a
// preview in a user interface, say): with the ordering include/quorvel/
// rescale.h asks of it (the callback publishes the step with a release
// store, the reader acquires it before reading), it must see every value
// the report declares finished, never one left from before the call.
//
// The float column pass streams whole target lines past the caches; such
// stores are weakly ordered and would reach the reader late unless the
// pass made them visible before its report. The reader runs on another core
// than the call and reads the newest rows of each report block first, where
// a late store would show.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "rescale/rescale.h"
#include "support/float_compare.h"
#include "support/simd_levels.h"
#include "support/temp_dir.h"
#include "support/test_inputs.h"

namespace {

using quorvel::SimdLevel;

// Never a stored radiance value: the store rule turns NaN into +0.0.
constexpr uint32_t kSentinelBits = 0x7FC0DEADu;

struct Shape {
  int32_t sw, sh, tw, th;
};

// What the call's thread and the reader share.
struct Watch {
  // Reports so far, over all calls, and those the reader is done with.
  std::atomic<int64_t> published{0};
  std::atomic<int64_t> checked{0};
  std::atomic<bool> quit{false};
  int32_t step = -1;  // of the latest report, published with it
  const float* target = nullptr;
  const float* expected = nullptr;
  Shape shape{};
  // The reader's own.
  int64_t columnsChecked = 0;
  int64_t stale = 0;
  int64_t reports = 0;
};

Watch* g_watch = nullptr;

// The host's callback: at each report of the column pass it publishes the
// step and waits until the reader has looked at the columns it finished.
uint8_t QUORVEL_CALL PublishReport(int32_t step, int32_t) {
  Watch& watch = *g_watch;
  if (step < watch.shape.sh) return 0;  // the row pass writes no target
  watch.step = step;
  const int64_t report = watch.published.load(std::memory_order_relaxed) + 1;
  watch.published.store(report, std::memory_order_release);
  while (watch.checked.load(std::memory_order_acquire) != report) {
    std::this_thread::yield();
  }
  return 0;
}

void ReadFinishedColumns(Watch* watch) {
  int64_t last = 0;
  while (!watch->quit.load(std::memory_order_acquire)) {
    const int64_t report = watch->published.load(std::memory_order_acquire);
    if (report == last) {
      // Give the core back while nothing is new: under an emulator (qemu)
      // or on two shared cores a pure spin starves the rescale it waits on.
      std::this_thread::yield();
      continue;
    }
    last = report;
    const int32_t step = watch->step;
    // Columns up to step - sourceHeight are finished; the newest are those
    // since the last report, written row after row, so the last rows first.
    const int64_t end = static_cast<int64_t>(step) - watch->shape.sh + 1;
    const int64_t stride = static_cast<int64_t>(watch->shape.tw) * 3;
    for (int64_t r = watch->shape.th - 1; r >= 0; --r) {
      for (int64_t e = watch->columnsChecked * 3; e < end * 3; ++e) {
        uint32_t got, want;
        std::memcpy(&got, watch->target + r * stride + e, 4);
        std::memcpy(&want, watch->expected + r * stride + e, 4);
        if (got != want) ++watch->stale;
      }
    }
    watch->columnsChecked = end;
    ++watch->reports;
    watch->checked.store(report, std::memory_order_release);
  }
}

bool PinTo(pthread_t thread, int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return pthread_setaffinity_np(thread, sizeof set, &set) == 0;
}

class RescaleReportReader : public ::testing::TestWithParam<SimdLevel> {
 protected:
  void SetUp() override { QUORVEL_SKIP_UNLESS_CPU_RUNS(GetParam()); }
};

TEST_P(RescaleReportReader, AnotherThreadSeesEveryFinishedColumn) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
  }
  if (cpus.size() < 2) GTEST_SKIP() << "one processor: no other core to read from";

  // An enlargement, whose column pass computes and streams its lines, and a
  // reduction of a file to a third of its rows, whose pass copies finished
  // running sums with streamed lines. Report blocks of 31 and 40 columns.
  const Shape shapes[] = {{3000, 100, 1200, 300}, {3900, 100, 1300, 33}};
  // Enough calls that, without the ordering, a late value shows in every
  // run (measured: stale values in 10 of 10 runs at 150 calls, 2 of 3 at
  // 40).
  const int kCalls = 150;
  const SimdLevel level = GetParam();
  quorvel_test::TempDir folder;
  const std::string path = folder.File("source.radiance");
  for (const Shape& shape : shapes) {
    std::mt19937 generator(51);
    std::uniform_real_distribution<float> value(0.0f, 100.0f);
    std::vector<float> file(static_cast<size_t>(shape.sw) * shape.sh * 3);
    for (float& v : file) v = value(generator);
    quorvel_test::WriteRadianceFile(path, file);
    const size_t values = static_cast<size_t>(shape.tw) * shape.th * 3;
    std::vector<float> expected(values);
    quorvel::RescaleRadiancePlain(-0.5f, path.c_str(), expected.data(), shape.sw, shape.sh,
                                  shape.tw, shape.th, nullptr);
    std::vector<float> target(values);
    float sentinel;
    std::memcpy(&sentinel, &kSentinelBits, 4);

    Watch watch;
    watch.target = target.data();
    watch.expected = expected.data();
    watch.shape = shape;
    g_watch = &watch;
    cpu_set_t before;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof before, &before), 0);
    ASSERT_TRUE(PinTo(pthread_self(), cpus[0]));
    std::thread reader(ReadFinishedColumns, &watch);
    const bool pinned = PinTo(reader.native_handle(), cpus[1]);
    for (int call = 0; call < kCalls; ++call) {
      std::fill(target.begin(), target.end(), sentinel);
      watch.columnsChecked = 0;
      quorvel::RescaleRadiance(-0.5f, path.c_str(), target.data(), shape.sw, shape.sh, shape.tw,
                               shape.th, PublishReport, level);
    }
    watch.quit.store(true, std::memory_order_release);
    reader.join();
    pthread_setaffinity_np(pthread_self(), sizeof before, &before);
    g_watch = nullptr;
    ASSERT_TRUE(pinned);
    EXPECT_GT(watch.reports, kCalls);
    EXPECT_EQ(watch.stale, 0) << watch.stale << " values read before they were finished in "
                              << watch.reports << " reports, " << shape.sw << "x" << shape.sh
                              << " -> " << shape.tw << "x" << shape.th;
    EXPECT_TRUE(quorvel_test::SameFloats(expected.data(), target.data(), values));
  }
}

INSTANTIATE_TEST_SUITE_P(, RescaleReportReader, quorvel_test::AllSimdLevels(),
                         quorvel_test::SimdLevelParamName());

}  // namespace
