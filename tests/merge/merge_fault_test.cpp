// Failures forced at the fault seam: an allocation, a write or the close.
// Whatever fails, nothing is reported after the failure of an allocation and
// no file is left behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "merge/merge.h"
#include "support/fault_controller.h"
#include "support/temp_dir.h"

namespace {

using quorvel_test::FaultHits;
using quorvel_test::PlanFault;
using quorvel_test::ResetFaults;

std::vector<int32_t> steps;
uint8_t LogStep(int32_t step, int32_t) {
  steps.push_back(step);
  return 0;
}

struct Inputs {
  std::vector<float> weights = std::vector<float>(256, 1.0f);
  std::vector<float> response = std::vector<float>(256, 0.5f);
  const float* curves[3] = {response.data(), response.data(), response.data()};
  std::vector<float> inverse = {1.0f, 0.5f, 0.25f};
  std::vector<uint8_t> image = std::vector<uint8_t>(3 * 300, 77);
  const uint8_t* images[3] = {image.data(), image.data(), image.data()};
};

// The plain form, or the merge kernels of one SIMD level.
struct MergePath {
  bool plain;
  quorvel::SimdLevel level;
};

void RunWith(const Inputs& in, const char* path, MergePath mergePath) {
  steps.clear();
  std::remove(path);
  if (mergePath.plain) {
    quorvel::RunMergePlain(in.weights.data(), in.curves, 256, 30, 10,
                           in.inverse.data(), path, 3, in.images, LogStep);
  } else {
    quorvel::RunMerge(in.weights.data(), in.curves, 256, 30, 10,
                      in.inverse.data(), path, 3, in.images, LogStep,
                      mergePath.level);
  }
}

// Each form allocates its own working memory; every one is put to the test
// (a level the CPU lacks falls back to one it has).
const MergePath kPaths[] = {{true, quorvel::SimdLevel::kScalar},
                            {false, quorvel::SimdLevel::kScalar},
                            {false, quorvel::SimdLevel::kSse2},
                            {false, quorvel::SimdLevel::kAvx2}};

TEST(MergeFaults, EveryAllocationFailureLeavesNothing) {
  const Inputs in;
  for (MergePath mergePath : kPaths) {
    quorvel_test::TempDir dir;
    const std::string path = dir.File("out.rad");
    ResetFaults();
    RunWith(in, path.c_str(), mergePath);
    const int allocations = static_cast<int>(FaultHits(quorvel::FaultSite::kAllocation));
    ASSERT_GT(allocations, 0);
    ASSERT_EQ(steps.size(), 100u);
    for (int k = 0; k < allocations; ++k) {
      ResetFaults();
      PlanFault(quorvel::FaultSite::kAllocation, k + 1, false);
      RunWith(in, path.c_str(), mergePath);
      EXPECT_TRUE(steps.empty()) << "allocation " << k;
      EXPECT_FALSE(quorvel_test::FileExists(path)) << "allocation " << k;
    }
  }
}

TEST(MergeFaults, FailedWriteOrCloseLeavesNoFile) {
  const Inputs in;
  const quorvel::FaultSite sites[] = {quorvel::FaultSite::kFileWrite,
                                      quorvel::FaultSite::kFileClose,
                                      quorvel::FaultSite::kFileOpen};
  for (MergePath mergePath : kPaths) {
    for (quorvel::FaultSite site : sites) {
      quorvel_test::TempDir dir;
      const std::string path = dir.File("out.rad");
      ResetFaults();
      RunWith(in, path.c_str(), mergePath);
      const int calls = static_cast<int>(FaultHits(site));
      for (int k = 0; k < calls; ++k) {
        ResetFaults();
        PlanFault(site, k + 1, false);
        RunWith(in, path.c_str(), mergePath);
        // Reports go on as usual; only the file is lost.
        EXPECT_EQ(steps.size(), 100u) << static_cast<int>(site) << " " << k;
        EXPECT_FALSE(quorvel_test::FileExists(path))
            << static_cast<int>(site) << " " << k;
      }
    }
  }
}

}  // namespace
