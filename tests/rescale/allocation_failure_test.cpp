// Failing allocations and opens: everything given back, the file closed, no
// report after the failure, and target untouched (every allocation comes
// before the column pass writes anything).
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fault_controller.h"
#include "rescale/rescale_operations.h"
#include "rescale_test_support.h"
#include "support/temp_dir.h"

namespace {

using quorvel::FaultSite;
using rescale_test::ProgressRecording;

// Blocks of up to about 1 KiB sit in glibc's per-thread cache after release
// and still count as in use, so the images here are large enough that every
// working buffer is bigger than that.
size_t BytesInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Runs `call` with the index-th allocation failing, for every index the call
// reaches; checks the outcome with `untouched`.
template <typename Call, typename Untouched>
void FailEachAllocation(Call call, Untouched untouched) {
  for (int index = 1;; ++index) {
    ProgressRecording recording;
    recording.reports.reserve(4096);
    size_t reportsAtFailure = 0;
    bool failed = false;
    fault_test::Reset();
    fault_test::FailAt(FaultSite::kAllocation, index, [&] {
      failed = true;
      reportsAtFailure = recording.reports.size();
    });
    const size_t before = BytesInUse();
    call(recording.Callback());
    const size_t after = BytesInUse();
    if (!failed) {
      EXPECT_GT(index, 1);
      break;
    }
    EXPECT_EQ(reportsAtFailure, recording.reports.size()) << "allocation " << index;
    EXPECT_TRUE(untouched()) << "allocation " << index;
    EXPECT_EQ(before, after) << "allocation " << index;
    EXPECT_EQ(fault_test::Calls(FaultSite::kFileOpen), fault_test::Calls(FaultSite::kFileClose));
  }
  fault_test::Reset();
}

TEST(AllocationFailure, ByteResize) {
  const std::vector<uint8_t> source = rescale_test::RandomBytes(320 * 300 * 3, 31);
  std::vector<uint8_t> target(330 * 310 * 3, 0xA5);
  FailEachAllocation(
      [&](ProgressCallback progress) {
        quorvel::RescaleBytesPlain(-0.5f, source.data(), target.data(), 320, 300, 330, 310, progress);
      },
      [&] { return target == std::vector<uint8_t>(target.size(), 0xA5); });
}

TEST(AllocationFailure, RadianceResize) {
  quorvel_test::TempDir folder;
  const std::string path = folder.File("source.radiance");
  rescale_test::WriteRadianceFile(path, std::vector<float>(320 * 300 * 3, 2.0f));
  std::vector<float> target(330 * 310 * 3, -3.0f);
  FailEachAllocation(
      [&](ProgressCallback progress) {
        quorvel::RescaleRadiancePlain(-0.5f, path.c_str(), target.data(), 320, 300, 330, 310, progress);
      },
      [&] { return target == std::vector<float>(target.size(), -3.0f); });
}

TEST(AllocationFailure, RadianceFileThatCannotBeOpened) {
  quorvel_test::TempDir folder;
  const std::string path = folder.File("source.radiance");
  rescale_test::WriteRadianceFile(path, std::vector<float>(320 * 300 * 3, 2.0f));
  std::vector<float> target(330 * 310 * 3, -3.0f);
  ProgressRecording recording;
  fault_test::Reset();
  fault_test::FailAt(FaultSite::kFileOpen, 1);
  const size_t before = BytesInUse();
  quorvel::RescaleRadiancePlain(-0.5f, path.c_str(), target.data(), 320, 300, 330, 310, recording.Callback());
  EXPECT_EQ(before, BytesInUse());
  EXPECT_TRUE(recording.reports.empty());
  EXPECT_EQ(std::vector<float>(target.size(), -3.0f), target);
  EXPECT_EQ(0, fault_test::Calls(FaultSite::kFileClose));
  fault_test::Reset();
}

// Refused arguments open nothing.
TEST(AllocationFailure, RefusedArgumentsOpenNoFile) {
  quorvel_test::TempDir folder;
  const std::string path = folder.File("source.radiance");
  rescale_test::WriteRadianceFile(path, std::vector<float>(48, 2.0f));
  std::vector<float> target(48, -3.0f);
  fault_test::Reset();
  quorvel::RescaleRadiancePlain(-0.5f, path.c_str(), target.data(), 4, -4, 4, 4, nullptr);
  quorvel::RescaleRadiancePlain(-0.5f, path.c_str(), target.data(), 4, 4, 4, -4, nullptr);
  EXPECT_EQ(0, fault_test::Calls(FaultSite::kFileOpen));
  EXPECT_EQ(0, fault_test::Calls(FaultSite::kAllocation));
}

}  // namespace
