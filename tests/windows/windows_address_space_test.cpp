// A 32-bit process has 2 GB of address space, and a resize needs working
// memory about the size of its target on top of the caller's buffers. When
// that memory cannot be had, the call must return without touching the
// caller's buffer, report nothing and not crash; the next call, once there
// is room again, works. The test fills the address space with reservations
// (which cost no memory) after it has made its own buffers, so that no
// block of more than 64 KiB is left for the library.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "quorvel/rescale.h"
#include "support/progress_recorder.h"
#include "support/temp_dir.h"
#include "support/test_inputs.h"

namespace quorvel_test {
namespace {

// Reserves every free range of the address space of 64 KiB or more while it
// lives.
class AddressSpaceFiller {
 public:
  AddressSpaceFiller() {
    reserved_.reserve(1 << 16);
    for (SIZE_T size = SIZE_T{1} << 30; size >= (SIZE_T{1} << 16);) {
      void* block = reserved_.size() < reserved_.capacity()
                        ? VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS)
                        : nullptr;
      if (block != nullptr) {
        reserved_.push_back(block);
      } else {
        size /= 2;
      }
    }
  }
  ~AddressSpaceFiller() {
    for (void* block : reserved_) VirtualFree(block, 0, MEM_RELEASE);
  }
  std::size_t Count() const { return reserved_.size(); }

 private:
  std::vector<void*> reserved_;
};

// Sizes within the contract whose target, 24 MB, the caller holds, and
// whose intermediate needs as much again.
constexpr std::int32_t kSourceWidth = 64, kTargetWidth = 4000;
constexpr std::int32_t kByteRows = 2000, kRadianceRows = 500;

TEST(AddressSpace, ByteResizeWithoutWorkingMemoryLeavesTheTarget) {
  const std::vector<std::uint8_t> source = MakePackedImage(kSourceWidth, kByteRows, 3);
  const std::size_t values = std::size_t{kTargetWidth} * kByteRows * 3;
  std::vector<std::uint8_t> expected(values, 0xA5), target(values, 0xA5);
  RunRescale_Byte(-0.5f, source.data(), expected.data(), kSourceWidth, kByteRows,
                  kTargetWidth, kByteRows, nullptr);
  StartReports();
  std::size_t reservations;
  {
    AddressSpaceFiller filler;
    reservations = filler.Count();
    RunRescale_Byte(-0.5f, source.data(), target.data(), kSourceWidth, kByteRows,
                    kTargetWidth, kByteRows, RecordProgress);
  }
  EXPECT_GT(reservations, 0u);
  EXPECT_TRUE(target == std::vector<std::uint8_t>(values, 0xA5)) << "target touched";
  EXPECT_TRUE(RecordedReports().empty());
  RunRescale_Byte(-0.5f, source.data(), target.data(), kSourceWidth, kByteRows,
                  kTargetWidth, kByteRows, nullptr);
  EXPECT_TRUE(target == expected) << "the call after the failed one differs";
}

TEST(AddressSpace, RadianceResizeWithoutWorkingMemoryLeavesTheTarget) {
  TempDir dir;
  const std::string path = dir.File("source.rad");
  std::vector<float> file(std::size_t{kSourceWidth} * kRadianceRows * 3);
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<float>(i % 97) * 0.5f;
  WriteRadianceFile(path, file);
  const std::size_t values = std::size_t{kTargetWidth} * kRadianceRows * 3;
  std::vector<float> expected(values, -7.25f), target(values, -7.25f);
  RunRescale_Single(-0.5f, path.c_str(), expected.data(), kSourceWidth,
                    kRadianceRows, kTargetWidth, kRadianceRows, nullptr);
  StartReports();
  {
    AddressSpaceFiller filler;
    RunRescale_Single(-0.5f, path.c_str(), target.data(), kSourceWidth,
                      kRadianceRows, kTargetWidth, kRadianceRows, RecordProgress);
  }
  EXPECT_TRUE(target == std::vector<float>(values, -7.25f)) << "target touched";
  EXPECT_TRUE(RecordedReports().empty());
  RunRescale_Single(-0.5f, path.c_str(), target.data(), kSourceWidth,
                    kRadianceRows, kTargetWidth, kRadianceRows, nullptr);
  EXPECT_TRUE(target == expected) << "the call after the failed one differs";
}

}  // namespace
}  // namespace quorvel_test
