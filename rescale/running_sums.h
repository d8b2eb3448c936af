// Running column sums: how a radiance reduction with a callback does
// without its intermediate image.
//
// Each block of intermediate rows is added, as soon as the row pass makes
// it, into the running column sums of the result rows that read it, in tap
// order, so each sum is the column pass's own: onto +0.0 at a row's first
// tap, one term per tap, the store rule with the last. The sums take one
// line per result row instead of one per intermediate row, and the block
// stays in the caches while it is added; the intermediate's round trip
// through memory is gone, for one pass over the sums. Once the rows are
// made, the column pass copies the finished sums.
#ifndef QUORVEL_RESCALE_RUNNING_SUMS_H
#define QUORVEL_RESCALE_RUNNING_SUMS_H

#include <cstdint>

#include "rescale/rescale.h"

namespace quorvel {

// Whether a radiance rescale with `targetHeight` result rows whose column
// pass reads `readRows` intermediate rows keeps running sums. That pays up
// to a little over half as many result rows as intermediate rows
// (measured: even at 0.53 and 0.55, about 10 % faster at a half, 15 % at a
// quarter; 15 % slower at three quarters). A halving reads one row fewer
// than the source has, hence 55 %, not 50 %. Byte rescales keep the
// intermediate: theirs is a quarter of the size of float sums.
bool KeepsRunningSums(int64_t targetHeight, int64_t readRows);

// Adds intermediate rows n .. n+count-1 (lines[0 .. count-1], `length`
// elements each) into the sums of every result row whose column taps read
// them (`sums`, one line of `length` per result row), each row's terms from
// the block in one sweep. The rows reading the block are consecutive, and
// those below *lowest read nothing at or after n; *lowest moves on as rows
// finish. A border entry's sum is its row itself.
void AddBlockToSums(const RescaleKernels& kernels, const CubicTap* column,
                    int64_t targetHeight, int64_t n, int32_t count,
                    const float* const* lines, int64_t length, float* sums,
                    int64_t* lowest);

// Turns the column table into one that copies line r to result row r, for
// the column pass over finished sums: a border entry copies its row
// unchanged, and a finished sum has passed the store rule already. Entries
// that read no row stay as they are and give +0.0, as before.
void SumsAsRows(CubicTap* column, int64_t targetHeight);

}  // namespace quorvel

#endif
