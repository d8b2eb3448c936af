// Which vector instruction sets the running CPU offers.
//
// Asked afresh in each call (CPUID costs nanoseconds), so the libraries keep
// no static state and run nothing at load time. Every vector path gives the
// same bits as the plain one; the level only chooses speed.
#ifndef QUORVEL_COMMON_CPU_FEATURES_H
#define QUORVEL_COMMON_CPU_FEATURES_H

namespace quorvel {

enum class SimdLevel { kScalar = 0, kSse2 = 1, kAvx2 = 2 };

// The best level both the CPU and the operating system support (AVX2 needs
// the OS to save the upper halves of the vector registers).
SimdLevel DetectSimdLevel();

}  // namespace quorvel

#endif
