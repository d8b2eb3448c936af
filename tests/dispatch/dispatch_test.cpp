// The dispatch of both libraries, proven rather than assumed: every level
// gives the same bits, so only the dispatch probe shows which kernels an
// export call really ran.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/simd.h"
#include "quorvel/apply_response.h"
#include "quorvel/rescale.h"
#include "support/dispatch_probe.h"
#include "support/simd_levels.h"
#include "support/temp_dir.h"

namespace {

using quorvel::SimdLevel;

// The best level this CPU runs, asked of the compiler's own CPU support
// rather than of the libraries' detection (GCC and clang check the
// operating system's support of the AVX state too).
SimdLevel BestLevelOfThisCpu() {
#if defined(__aarch64__) || defined(_M_ARM64)
  return SimdLevel::kNeon;  // part of every 64-bit Arm CPU
#elif (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return SimdLevel::kAvx2;
  if (__builtin_cpu_supports("sse2")) return SimdLevel::kSse2;
  return SimdLevel::kScalar;
#else
  return quorvel::DetectSimdLevel();
#endif
}

void ExpectOneDispatchAt(SimdLevel expected, const char* call) {
  const std::vector<SimdLevel> levels = quorvel_test::TakeDispatchedLevels();
  ASSERT_EQ(levels.size(), 1u) << call << " dispatched " << levels.size() << " times";
  EXPECT_EQ(levels[0], expected) << call;
}

TEST(Dispatch, EachExportUsesTheBestLevelThisCpuRuns) {
  const SimdLevel best = BestLevelOfThisCpu();
  quorvel_test::TakeDispatchedLevels();

  // A two-exposure merge of 16 x 4 pixels into a radiance file, which the
  // float rescale then reads.
  constexpr int32_t kWidth = 16, kHeight = 4;
  std::vector<float> weights(256), response(256);
  for (int k = 0; k < 256; ++k) {
    weights[k] = static_cast<float>(k < 128 ? k : 255 - k);
    response[k] = static_cast<float>(k) / 64.0f;
  }
  const float* curves[3] = {response.data(), response.data(), response.data()};
  std::vector<uint8_t> dark(3 * kWidth * kHeight), bright(dark.size());
  for (std::size_t i = 0; i < dark.size(); ++i) {
    dark[i] = static_cast<uint8_t>(i * 7 % 200);
    bright[i] = static_cast<uint8_t>(dark[i] + 40);
  }
  const uint8_t* images[2] = {dark.data(), bright.data()};
  const float inverseExposures[2] = {1.0f, 0.5f};
  quorvel_test::TempDir dir;
  const std::string radiance = dir.File("merged.hdr");
  ::Run(weights.data(), curves, 256, kWidth, kHeight, inverseExposures, radiance.c_str(), 2,
        images, nullptr);
  ExpectOneDispatchAt(best, "Run");

  std::vector<uint8_t> bytes(3 * 37 * 9);
  ::RunRescale_Byte(-0.5f, dark.data(), bytes.data(), kWidth, kHeight, 37, 9, nullptr);
  ExpectOneDispatchAt(best, "RunRescale_Byte");

  std::vector<float> floats(3 * 7 * 3);
  ::RunRescale_Single(-0.5f, radiance.c_str(), floats.data(), kWidth, kHeight, 7, 3, nullptr);
  ExpectOneDispatchAt(best, "RunRescale_Single");
}

// Stand-ins for CPUs, each running exactly the levels named.
bool RunsScalarOnly(SimdLevel level) { return level == SimdLevel::kScalar; }
bool RunsUpToSse2(SimdLevel level) {
  return level == SimdLevel::kScalar || level == SimdLevel::kSse2;
}
bool RunsUpToAvx2(SimdLevel level) { return level != SimdLevel::kNeon; }
bool RunsNeon(SimdLevel level) {
  return level == SimdLevel::kScalar || level == SimdLevel::kNeon;
}

TEST(Dispatch, EachFallbackStepGoesOneLevelDown) {
  EXPECT_EQ(quorvel::LowerSimdLevel(SimdLevel::kAvx2), SimdLevel::kSse2);
  EXPECT_EQ(quorvel::LowerSimdLevel(SimdLevel::kSse2), SimdLevel::kScalar);
  EXPECT_EQ(quorvel::LowerSimdLevel(SimdLevel::kNeon), SimdLevel::kScalar);

  struct Case {
    bool (*cpuRuns)(SimdLevel);
    const char* cpu;
    SimdLevel asked;
    SimdLevel used;
  };
  const Case cases[] = {
      {RunsUpToAvx2, "avx2", SimdLevel::kAvx2, SimdLevel::kAvx2},
      {RunsUpToAvx2, "avx2", SimdLevel::kSse2, SimdLevel::kSse2},
      {RunsUpToAvx2, "avx2", SimdLevel::kNeon, SimdLevel::kScalar},
      {RunsUpToSse2, "sse2", SimdLevel::kAvx2, SimdLevel::kSse2},
      {RunsUpToSse2, "sse2", SimdLevel::kSse2, SimdLevel::kSse2},
      {RunsScalarOnly, "scalar", SimdLevel::kAvx2, SimdLevel::kScalar},
      {RunsScalarOnly, "scalar", SimdLevel::kSse2, SimdLevel::kScalar},
      {RunsScalarOnly, "scalar", SimdLevel::kNeon, SimdLevel::kScalar},
      {RunsNeon, "neon", SimdLevel::kNeon, SimdLevel::kNeon},
      {RunsNeon, "neon", SimdLevel::kAvx2, SimdLevel::kScalar},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quorvel::UsableSimdLevelOn(c.asked, c.cpuRuns), c.used)
        << "a CPU running up to " << c.cpu << ", asked for "
        << quorvel_test::SimdLevelName(c.asked);
  }
}

}  // namespace
