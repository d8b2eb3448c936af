// How a resampled value becomes a stored element, in both passes.
#ifndef QUORVEL_RESCALE_STORE_RULES_H
#define QUORVEL_RESCALE_STORE_RULES_H

#include <cstdint>

namespace quorvel {

// Internal linkage: the vector kernels include this too, and a copy compiled
// for AVX2 must never be picked by the linker for baseline code.

// 8-bit: clamp to 0..255 and truncate (no rounding); NaN and negatives give 0.
static inline uint8_t StoreByte(float v) {
  if (v > 255.0f) return 255;
  if (v >= 0.0f) return static_cast<uint8_t>(static_cast<int32_t>(v));
  return 0;
}

// Float: kept when at least 0.0 (so -0.0 and +infinity stay as they are),
// anything else, NaN included, becomes +0.0. No upper bound.
static inline float StoreRadiance(float v) { return v >= 0.0f ? v : 0.0f; }

}  // namespace quorvel

#endif
