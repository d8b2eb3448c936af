// Per-call tables of the sampler's taps, one entry per output position.
//
// A resize samples every row (or column) at the same positions, so the
// sampler's decisions and weights are worked out once per call and applied
// to every line. The table is built with the sampler's own arithmetic; the
// kernels that apply it add the terms onto +0.0 in tap order, so the result
// is the sampler's to the bit.
//
// This header holds only plain data: it is included by the vector kernels,
// which must not pull in inline functions compiled for another instruction
// set.
#ifndef QUORVEL_RESCALE_TAP_TABLE_H
#define QUORVEL_RESCALE_TAP_TABLE_H

#include <cstdint>

namespace quorvel {

// `count` for positions that are not interior.
constexpr int32_t kBorderTap = -1;   // the result is sample[first] unchanged
constexpr int32_t kOutsideTap = -2;  // the result is +0.0

struct CubicTap {
  // Interior: index of the first contributing sample; border: the sample.
  int32_t first;
  // Interior: how many samples contribute (first .. first + count - 1, in
  // this order); taps at distance 2 or more are not in the table at all.
  int32_t count;
  float weights[5];
  float unused;  // keeps entries 32 bytes apart
};

}  // namespace quorvel

#endif
