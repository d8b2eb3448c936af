// The vector levels a test forces in turn, by name, and whether this CPU
// runs them. A level the CPU lacks is reported as a skipped case naming it,
// so a runner without AVX2 shows what it did not check (and every run shows
// the other family's levels as skipped).
#ifndef QUORVEL_TESTS_SUPPORT_SIMD_LEVELS_H
#define QUORVEL_TESTS_SUPPORT_SIMD_LEVELS_H

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/simd.h"

namespace quorvel_test {

inline const char* SimdLevelName(quorvel::SimdLevel level) {
  switch (level) {
    case quorvel::SimdLevel::kScalar: return "scalar";
    case quorvel::SimdLevel::kSse2: return "sse2";
    case quorvel::SimdLevel::kAvx2: return "avx2";
    case quorvel::SimdLevel::kNeon: return "neon";
  }
  return "unknown";
}

inline bool CpuRuns(quorvel::SimdLevel level) { return quorvel::CpuRunsSimdLevel(level); }

// Every level of both families, lowest first within each.
inline std::vector<quorvel::SimdLevel> EverySimdLevel() {
  return {quorvel::SimdLevel::kScalar, quorvel::SimdLevel::kSse2, quorvel::SimdLevel::kAvx2,
          quorvel::SimdLevel::kNeon};
}

// Every level, for INSTANTIATE_TEST_SUITE_P.
inline ::testing::internal::ParamGenerator<quorvel::SimdLevel> AllSimdLevels() {
  return ::testing::ValuesIn(EverySimdLevel());
}

// The levels this CPU runs, lowest first.
inline std::vector<quorvel::SimdLevel> LevelsThisCpuRuns() {
  std::vector<quorvel::SimdLevel> levels;
  for (quorvel::SimdLevel level : EverySimdLevel()) {
    if (CpuRuns(level)) levels.push_back(level);
  }
  return levels;
}

// Names the instantiated cases by their level: .../avx2.
struct SimdLevelParamName {
  std::string operator()(
      const ::testing::TestParamInfo<quorvel::SimdLevel>& info) const {
    return SimdLevelName(info.param);
  }
};

}  // namespace quorvel_test

namespace quorvel {
// How GoogleTest prints a level in a case's description.
inline void PrintTo(SimdLevel level, std::ostream* out) {
  *out << ::quorvel_test::SimdLevelName(level);
}
}  // namespace quorvel

// In a test over levels: skip, naming the level, when the CPU lacks it.
#define QUORVEL_SKIP_UNLESS_CPU_RUNS(level)                        \
  do {                                                             \
    if (!::quorvel_test::CpuRuns(level)) {                         \
      GTEST_SKIP() << "this CPU lacks "                            \
                   << ::quorvel_test::SimdLevelName(level);        \
    }                                                              \
  } while (0)

#endif
