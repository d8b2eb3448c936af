// Failing allocations and opens: everything given back, the file closed, no
// report after the failure, and target untouched (every allocation comes
// before the column pass writes anything).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/simd.h"
#include "rescale/rescale.h"
#include "rescale_test_support.h"
#include "support/fault_controller.h"
#include "support/temp_dir.h"

namespace {

using quorvel::FaultSite;
using quorvel_test::FaultHits;
using quorvel_test::ResetFaults;
using rescale_test::ProgressRecording;

// Blocks the call took from the allocator and did not give back, counted by
// the controller's wraps around the call alone.
template <typename Call>
std::int64_t BlocksKept(Call call) {
  // Counting is on just for the call itself, so blocks that the test takes before or after it do
  // not enter the balance.
  quorvel_test::CountWrappedCalls(true);
  call();
  quorvel_test::CountWrappedCalls(false);
  const quorvel_test::WrappedCalls calls = quorvel_test::CountedCalls();
  return calls.allocations - calls.releases;
}

// Runs `call` with the index-th allocation failing, for every index the call
// reaches; checks the outcome with `untouched`.
template <typename Call, typename Untouched>
void FailEachAllocation(Call call, Untouched untouched) {
  // The loop needs no knowledge of how many allocations the call makes. If there are three,
  // indices 1 to 3 each fail once, and index 4 is never reached, injects nothing and ends the
  // loop. That last round is a complete, successful call, so the target has been written by the
  // time this function returns.
  for (int index = 1;; ++index) {
    ProgressRecording recording;
    // Room is reserved up front so that recording a report does not allocate in the middle of the
    // counted call.
    recording.reports.reserve(4096);
    // The controller notes each report, so it knows how many came before
    // the failure.
    recording.onReport = [](int32_t step) { quorvel_test::NoteReport(step); };
    // The reset comes before the new plan because the hit, report and injection counts read below
    // must belong to this round alone.
    ResetFaults();
    quorvel_test::PlanFault(FaultSite::kAllocation, index, false);
    const std::int64_t kept = BlocksKept([&] { call(recording.Callback()); });
    const bool failed = quorvel_test::FaultsInjected() != 0;
    if (!failed) {
      // Ending at index 1 would mean that the call never reached an allocation and that nothing
      // had been tested.
      EXPECT_GT(index, 1);
      break;
    }
    const size_t reportsAtFailure =
        static_cast<size_t>(quorvel_test::ReportsBeforeFirstFault());
    // The controller's count stops at the failure while the recording covers the whole call, so
    // equal numbers mean that no report followed.
    EXPECT_EQ(reportsAtFailure, recording.reports.size()) << "allocation " << index;
    EXPECT_TRUE(untouched()) << "allocation " << index;
    EXPECT_EQ(0, kept) << "allocation " << index;
    // Opens and closes must balance wherever the failure falls, whether before the file is opened
    // or while it is open.
    EXPECT_EQ(FaultHits(FaultSite::kFileOpen), FaultHits(FaultSite::kFileClose));
  }
  // The last plan never fired, so it is cleared here and cannot strike in a later test.
  ResetFaults();
}

// This adapter fixes the SIMD level to what the machine offers, which gives the function the same
// signature as the plain version, so both fit in one list.
void FastBytes(float a, const uint8_t* source, uint8_t* target, int32_t sw, int32_t sh,
               int32_t tw, int32_t th, ProgressCallback progress) {
  quorvel::RescaleBytes(a, source, target, sw, sh, tw, th, progress, quorvel::DetectSimdLevel());
}
void FastRadiance(float a, const char* path, float* target, int32_t sw, int32_t sh,
                  int32_t tw, int32_t th, ProgressCallback progress) {
  quorvel::RescaleRadiance(a, path, target, sw, sh, tw, th, progress, quorvel::DetectSimdLevel());
}

// Without a callback the passes run interleaved, with buffers of their own.
void UnreportedBytes(float a, const uint8_t* source, uint8_t* target, int32_t sw, int32_t sh,
                     int32_t tw, int32_t th, ProgressCallback) {
  FastBytes(a, source, target, sw, sh, tw, th, nullptr);
}
// The callback is accepted for the sake of the common signature and then dropped. The recording
// therefore stays empty in these runs, and the report check compares zero with zero.
void UnreportedRadiance(float a, const char* path, float* target, int32_t sw, int32_t sh,
                        int32_t tw, int32_t th, ProgressCallback) {
  FastRadiance(a, path, target, sw, sh, tw, th, nullptr);
}

TEST(AllocationFailure, ByteResize) {
  const std::vector<uint8_t> source = rescale_test::RandomBytes(320 * 300 * 3, 31);
  std::vector<uint8_t> target(330 * 310 * 3, 0xA5);
  for (rescale_test::ByteResize resize : {&quorvel::RescaleBytesPlain, &FastBytes, &UnreportedBytes}) {
    // The previous variant ended with a successful resize into this buffer, so the marker bytes
    // have to be restored before the next one.
    std::fill(target.begin(), target.end(), 0xA5);
    FailEachAllocation(
        [&](ProgressCallback progress) {
          resize(-0.5f, source.data(), target.data(), 320, 300, 330, 310, progress);
        },
        [&] { return target == std::vector<uint8_t>(target.size(), 0xA5); });
  }
}

TEST(AllocationFailure, RadianceResize) {
  quorvel_test::TempDir folder;
  const std::string path = folder.File("source.radiance");
  // The source is 2.0 throughout and the target starts at -3.0, so a stray copy of a source value
  // would be noticed.
  rescale_test::WriteRadianceFile(path, std::vector<float>(320 * 300 * 3, 2.0f));
  std::vector<float> target(330 * 310 * 3, -3.0f);
  for (rescale_test::RadianceResize resize : {&quorvel::RescaleRadiancePlain, &FastRadiance, &UnreportedRadiance}) {
    // Restored for the same reason as in the byte test: the round that ends each variant's loop
    // writes the target.
    std::fill(target.begin(), target.end(), -3.0f);
    FailEachAllocation(
        [&](ProgressCallback progress) {
          resize(-0.5f, path.c_str(), target.data(), 320, 300, 330, 310, progress);
        },
        [&] { return target == std::vector<float>(target.size(), -3.0f); });
  }
}

TEST(AllocationFailure, RadianceFileThatCannotBeOpened) {
  quorvel_test::TempDir folder;
  const std::string path = folder.File("source.radiance");
  rescale_test::WriteRadianceFile(path, std::vector<float>(320 * 300 * 3, 2.0f));
  std::vector<float> target(330 * 310 * 3, -3.0f);
  // One recording serves all three variants, since none of them may add a report to it.
  ProgressRecording recording;
  for (rescale_test::RadianceResize resize : {&quorvel::RescaleRadiancePlain, &FastRadiance, &UnreportedRadiance}) {
    ResetFaults();
    // Index 1 is the first open after the reset. Allocations are left to succeed, so blocks taken
    // before the open must still be given back for the balance to be 0.
    quorvel_test::PlanFault(FaultSite::kFileOpen, 1, false);
    EXPECT_EQ(0, BlocksKept([&] {
      resize(-0.5f, path.c_str(), target.data(), 320, 300, 330, 310, recording.Callback());
    }));
    EXPECT_TRUE(recording.reports.empty());
    EXPECT_EQ(std::vector<float>(target.size(), -3.0f), target);
    // An open that failed leaves no handle, so a close here would act on something that was never
    // opened.
    EXPECT_EQ(0, FaultHits(FaultSite::kFileClose));
  }
  ResetFaults();
}

// Refused arguments open nothing.
TEST(AllocationFailure, RefusedArgumentsOpenNoFile) {
  quorvel_test::TempDir folder;
  const std::string path = folder.File("source.radiance");
  // 48 floats are exactly a 4 x 4 image with 3 channels. File and target fit the valid sides of
  // the calls below, so the refusal has to come from the arguments.
  rescale_test::WriteRadianceFile(path, std::vector<float>(48, 2.0f));
  std::vector<float> target(48, -3.0f);
  // The counters are reset once and add up over all nine calls, so the two zeros at the end speak
  // for each of them.
  ResetFaults();
  for (rescale_test::RadianceResize resize : {&quorvel::RescaleRadiancePlain, &FastRadiance, &UnreportedRadiance}) {
    resize(-0.5f, path.c_str(), target.data(), 4, -4, 4, 4, nullptr);
    resize(-0.5f, path.c_str(), target.data(), 4, 4, 4, -4, nullptr);
    // No side is negative here, so the sheer width has to be what gets the call refused.
    resize(-0.5f, path.c_str(), target.data(), 2147483647, 1, 4, 4, nullptr);
  }
  EXPECT_EQ(0, FaultHits(FaultSite::kFileOpen));
  EXPECT_EQ(0, FaultHits(FaultSite::kAllocation));
}

}  // namespace
