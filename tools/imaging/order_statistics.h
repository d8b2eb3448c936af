// Percentiles of tens of millions of values (the tone map's white point,
// the demo's error figures) without sorting them all.
#ifndef QUORVEL_TOOLS_IMAGING_ORDER_STATISTICS_H
#define QUORVEL_TOOLS_IMAGING_ORDER_STATISTICS_H

#include <cstddef>

namespace quorvel_hdr {

// The value std::nth_element would place at index of values[0 .. count)
// (index < count).
// For values that are all non-negative (+0, +infinity included, no NaN) it
// counts them by their top 16 bits on several threads, then selects within
// the one bucket that holds the answer; anything else goes to
// std::nth_element on a copy. values is left unchanged.
double NthSmallest(const double* values, std::size_t count, std::size_t index);

}  // namespace quorvel_hdr

#endif
