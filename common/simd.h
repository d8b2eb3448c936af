// Vector instruction sets: the one x86 guard, the inlining macro of the
// vector helpers, the levels and their detection.
//
// Each library keeps a table of kernels per level and picks one per call, so
// a call never runs instructions its CPU lacks and the libraries keep no
// static state. Every level gives the same bits as the plain form; the level
// only chooses speed.
//
// Sources compiled for AVX2 include this header first and open with
// QUORVEL_AVX2_SOURCE (see below); cmake/QuorvelLibraryVariant.cmake gives
// them -mavx2.
#ifndef QUORVEL_COMMON_SIMD_H
#define QUORVEL_COMMON_SIMD_H

// The vector kernels: SSE2 and AVX2 on x86 CPUs (with SSE2 as the
// baseline, which the build asks for on 32-bit x86), NEON on 64-bit Arm,
// where it is part of every CPU. Each file compiles to its kernels on its
// own architecture and to a stand-in elsewhere, which the level check never
// picks.
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || \
    defined(_M_IX86)
#define QUORVEL_X86 1
#endif
#if defined(__aarch64__) || defined(_M_ARM64)
#define QUORVEL_ARM64 1
#endif

// For the small helpers of the vector kernels, which must not stay calls.
#if defined(_MSC_VER)
#define QUORVEL_FORCE_INLINE __forceinline
#else
#define QUORVEL_FORCE_INLINE inline __attribute__((always_inline))
#endif

// An AVX2 source compiled where the build's -mavx2 does not reach (a variant
// built by hand, an IDE that compiles one file) still gets AVX2 code from
// GCC through its target pragma; clang has none, so it needs the flag.
#if defined(__GNUC__) && !defined(__clang__) && !defined(__AVX2__)
#define QUORVEL_AVX2_SOURCE _Pragma("GCC target(\"avx2\")")
#else
#define QUORVEL_AVX2_SOURCE
#endif

namespace quorvel {

// The levels of two families: x86 (scalar, SSE2, AVX2, each a superset of
// the one before) and 64-bit Arm (scalar, NEON). A level of the other
// family never runs.
enum class SimdLevel { kScalar = 0, kSse2 = 1, kAvx2 = 2, kNeon = 3 };

// The best level both the CPU and the operating system support (AVX2 needs
// the OS to save the upper halves of the vector registers). Asked afresh in
// each call: CPUID costs nanoseconds.
SimdLevel DetectSimdLevel();

// Whether this CPU and its operating system run `level`.
bool CpuRunsSimdLevel(SimdLevel level);

// The level a call asked for `level` falls back to when this CPU lacks it:
// one level down in its family (AVX2 to SSE2, SSE2 and NEON to scalar).
SimdLevel LowerSimdLevel(SimdLevel level);

// `asked`, or the best level below it in its family that a CPU running
// exactly the levels `cpuRuns` accepts can run (scalar at the bottom of
// both), found by stepping down one level at a time.
SimdLevel UsableSimdLevelOn(SimdLevel asked, bool (*cpuRuns)(SimdLevel));

// UsableSimdLevelOn for this CPU: what a call that was asked for `asked`
// uses.
SimdLevel UsableSimdLevel(SimdLevel asked);

#if defined(QUORVEL_DISPATCH_PROBE)
// Only in the test-only build of the libraries with the dispatch probe
// (cmake/QuorvelLibraryVariant.cmake): each dispatch reports the level whose
// kernels the call got to the test linked with that build, which defines
// this function (tests/support/dispatch_probe.cpp). The shipped libraries
// keep no record at all.
void NoteDispatchedLevel(SimdLevel level);
#endif

// The kernels of `chosen` from its getter, reported to the dispatch probe in
// the build that has one.
template <typename Kernels>
Kernels KernelsOfLevel(SimdLevel chosen, Kernels (*getter)()) {
#if defined(QUORVEL_DISPATCH_PROBE)
  NoteDispatchedLevel(chosen);
#else
  (void)chosen;
#endif
  return getter();
}

// The dispatch of both libraries: the kernel table of `level`, or of the
// best level below it that this CPU runs, from one getter per level (each
// defined in the file compiled for that instruction set). Instantiated only
// in baseline files.
template <typename Kernels>
Kernels KernelsForLevel(SimdLevel level, Kernels (*scalar)(), Kernels (*sse2)(),
                        Kernels (*avx2)(), Kernels (*neon)()) {
  switch (UsableSimdLevel(level)) {
    case SimdLevel::kAvx2:
      return KernelsOfLevel(SimdLevel::kAvx2, avx2);
    case SimdLevel::kSse2:
      return KernelsOfLevel(SimdLevel::kSse2, sse2);
    case SimdLevel::kNeon:
      return KernelsOfLevel(SimdLevel::kNeon, neon);
    case SimdLevel::kScalar:
      break;
  }
  return KernelsOfLevel(SimdLevel::kScalar, scalar);
}

}  // namespace quorvel

#endif
