/*
 * Finds which vector instructions the processor and operating system can run, and lowers a
 * requested level until it fits. On x86 the answer comes from CPUID and the XCR0 register; on
 * other targets it is a constant. UsableSimdLevel hands CpuRunsSimdLevel to the stepping loop as a
 * function pointer, so the same loop also works with a made-up set of levels. Nothing is cached
 * between calls.
 */
#include "common/simd.h"

#if defined(QUORVEL_X86)
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

namespace quorvel {

#if defined(QUORVEL_X86)

// Fills regs in the order EAX, EBX, ECX, EDX, which the bit tests in DetectSimdLevel index as 0 to
// 3.
static void Cpuid(unsigned leaf, unsigned subleaf, unsigned regs[4]) {
#if defined(_MSC_VER) && !defined(__clang__)
  int out[4];
  __cpuidex(out, static_cast<int>(leaf), static_cast<int>(subleaf));
  for (int i = 0; i < 4; ++i) regs[i] = static_cast<unsigned>(out[i]);
#else
  __cpuid_count(leaf, subleaf, regs[0], regs[1], regs[2], regs[3]);
#endif
}

// The xgetbv instruction faults unless the OSXSAVE bit is set, so DetectSimdLevel tests that bit
// before coming here.
static unsigned long long ReadXcr0() {
#if defined(_MSC_VER) && !defined(__clang__)
  return _xgetbv(0);
#else
  unsigned eax, edx;
  __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
  return (static_cast<unsigned long long>(edx) << 32) | eax;
#endif
}

SimdLevel DetectSimdLevel() {
  unsigned regs[4];
  Cpuid(0, 0, regs);
  const unsigned maxLeaf = regs[0];
  Cpuid(1, 0, regs);
  const bool sse2 = (regs[3] >> 26) & 1u;
  const bool osxsave = (regs[2] >> 27) & 1u;
  const bool avx = (regs[2] >> 28) & 1u;
  if (!sse2) return SimdLevel::kScalar;
  // Leaf 7 may be read only when leaf 0 reports it, since a CPU can answer an unsupported leaf
  // with another leaf's data.
  if (!osxsave || !avx || maxLeaf < 7) return SimdLevel::kSse2;
  // XMM and YMM state must both be enabled by the operating system.
  if ((ReadXcr0() & 0x6u) != 0x6u) return SimdLevel::kSse2;
  Cpuid(7, 0, regs);
  const bool avx2 = (regs[1] >> 5) & 1u;
  return avx2 ? SimdLevel::kAvx2 : SimdLevel::kSse2;
}

bool CpuRunsSimdLevel(SimdLevel level) {
  switch (level) {
    case SimdLevel::kScalar:
      return true;
    case SimdLevel::kSse2:
      // An AVX2 machine detects as kAvx2 and must still accept SSE2, hence the test against scalar
      // and not for equality.
      return DetectSimdLevel() != SimdLevel::kScalar;
    case SimdLevel::kAvx2:
      return DetectSimdLevel() == SimdLevel::kAvx2;
    case SimdLevel::kNeon:
      break;
  }
  return false;
}

#elif defined(QUORVEL_ARM64)

// Advanced SIMD is part of every 64-bit Arm CPU that runs Linux or Windows.
SimdLevel DetectSimdLevel() { return SimdLevel::kNeon; }

bool CpuRunsSimdLevel(SimdLevel level) {
  return level == SimdLevel::kScalar || level == SimdLevel::kNeon;
}

#else

SimdLevel DetectSimdLevel() { return SimdLevel::kScalar; }

bool CpuRunsSimdLevel(SimdLevel level) { return level == SimdLevel::kScalar; }

#endif

SimdLevel LowerSimdLevel(SimdLevel level) {
  return level == SimdLevel::kAvx2 ? SimdLevel::kSse2 : SimdLevel::kScalar;
}

SimdLevel UsableSimdLevelOn(SimdLevel asked, bool (*cpuRuns)(SimdLevel)) {
  // Ends only if cpuRuns accepts kScalar, because LowerSimdLevel maps scalar to itself. With AVX2
  // asked on Arm, the steps are kAvx2, kSse2, kScalar.
  SimdLevel level = asked;
  while (!cpuRuns(level)) level = LowerSimdLevel(level);
  return level;
}

SimdLevel UsableSimdLevel(SimdLevel asked) { return UsableSimdLevelOn(asked, CpuRunsSimdLevel); }

}  // namespace quorvel
