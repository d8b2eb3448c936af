// The inner loops of both resizes, one set per instruction-set level.
//
// Every set gives the same bits: each output value is the sum of its
// table's terms, weight x sample in tap order, added onto +0.0, then the
// store rule; only how many values are worked on at once differs.
//
// Plain data and declarations only (see tap_table.h).
#ifndef QUORVEL_RESCALE_RESAMPLE_KERNELS_H
#define QUORVEL_RESCALE_RESAMPLE_KERNELS_H

#include <cstdint>

#include "common/image_layout.h"
#include "rescale/tap_table.h"

namespace quorvel {

// Floats written past the last pixel of a row by the row kernels, and read
// past the last source pixel: buffers carry this much slack.
constexpr int64_t kRowSlack = 4;

// The row pass takes source rows in blocks of this many: the vector form
// works across the rows of a block, one row per lane.
constexpr int32_t kBlockRows = 8;
// Rows the radiance resize reads from its file at a time: enough that the
// rows a reduction makes (three in four, say) still fill whole blocks.
constexpr int32_t kReadRows = 4 * kBlockRows;
// Source pixels the vector row-block kernel holds turned across at a time
// (with the eight rows, 24 KiB of floats: it stays in the first-level cache).
constexpr int64_t kBlockWindowPixels = 256;

// Floats of scratch a row-block kernel needs for rows of `sourceElements`.
int64_t RowBlockScratchFloats(int64_t sourceElements);

// The byte column pass converts pieces of this many elements of up to
// kColumnRing intermediate rows at a time.
constexpr int64_t kColumnPiece = 512;
constexpr int32_t kColumnRing = 8;
constexpr int64_t ColumnScratchFloats() { return kColumnPiece * kColumnRing; }

// Where the reported resizes keep their intermediate: in tiles, one per
// block of columns that the column pass makes between two reports, each
// holding its columns' piece of every line, line after line. The column
// pass then reads each block as one run of memory. Tile 0 holds
// firstColumns columns, every later tile `columns` (the last what is left);
// each tile is followed by kRowSlack elements of slack.
struct IntermediateTiles {
  int64_t lines;
  int64_t firstColumns;
  int64_t columns;
  int64_t width;  // targetWidth
};

// Internal linkage: the vector kernels include these too.
static inline int64_t TileFirstColumn(const IntermediateTiles& tiles, int64_t tile) {
  return tile == 0 ? 0 : tiles.firstColumns + (tile - 1) * tiles.columns;
}
static inline int64_t TileOfColumn(const IntermediateTiles& tiles, int64_t column) {
  return column < tiles.firstColumns ? 0 : 1 + (column - tiles.firstColumns) / tiles.columns;
}
static inline int64_t TileColumns(const IntermediateTiles& tiles, int64_t tile) {
  const int64_t first = TileFirstColumn(tiles, tile);
  const int64_t next = first + (tile == 0 ? tiles.firstColumns : tiles.columns);
  return (next < tiles.width ? next : tiles.width) - first;
}
// Offset of element 0 of line `line` in tile `tile`.
static inline int64_t LineOffset(const IntermediateTiles& tiles, int64_t line, int64_t tile) {
  const int64_t elements = kChannels * TileColumns(tiles, tile);
  return tile * kRowSlack + tiles.lines * kChannels * TileFirstColumn(tiles, tile) +
         line * elements;
}
// Elements of the whole intermediate, slack included.
static inline int64_t TiledElements(const IntermediateTiles& tiles) {
  const int64_t count = tiles.width == 0 ? 0 : TileOfColumn(tiles, tiles.width - 1) + 1;
  return count * kRowSlack + tiles.lines * kChannels * tiles.width;
}

struct ResampleKernels {
  // values[0 .. count-1] = bytes[0 .. count-1], converted exactly.
  void (*bytesToFloats)(const uint8_t* bytes, int64_t count, float* values);
  // Row pass over one row: `row` holds the source pixels' interleaved floats
  // (3 per pixel) plus kRowSlack readable floats; for every output pixel j,
  // out[3j .. 3j+2] gets the three samples of taps[j] by the store rule. May
  // write up to kRowSlack elements past out[3 * outputs - 1].
  void (*rowBytes)(const float* row, const CubicTap* taps, int64_t outputs,
                   uint8_t* out);
  void (*rowFloats)(const float* row, const CubicTap* taps, int64_t outputs,
                    float* out);
  // Row pass over a block: rows[0 .. kBlockRows-1] are source rows of
  // `sourceElements` elements (3 per pixel; floats followed by kRowSlack
  // readable floats); rows[r] for r < rowCount (<= kBlockRows) makes line
  // lines[r] of the tiled intermediate, exactly what rowBytes / rowFloats
  // would give that row, and rows[r] for r >= rowCount must be readable but
  // make nothing. Nothing outside those lines and their tiles' slack is
  // written. `scratch` holds RowBlockScratchFloats(sourceElements) floats.
  void (*rowBlockBytes)(const uint8_t* const* rows, int32_t rowCount,
                        int64_t sourceElements, const CubicTap* taps,
                        const IntermediateTiles& tiles, const int64_t* lines,
                        uint8_t* intermediate, float* scratch);
  void (*rowBlockFloats)(const float* const* rows, int32_t rowCount,
                         int64_t sourceElements, const CubicTap* taps,
                         const IntermediateTiles& tiles, const int64_t* lines,
                         float* intermediate, float* scratch);
  // Column pass over one tile: `tile` holds `length` elements of every
  // line, tileStride apart; output row r of the block (r in 0 .. rows-1),
  // at target + r * targetStride, comes from the lines of taps[r], by the
  // store rule. The byte form converts each line's piece once, into a ring
  // in `scratch` (ColumnScratchFloats() floats), however many output rows
  // it feeds.
  void (*columnBytes)(const uint8_t* tile, int64_t tileStride, const CubicTap* taps,
                      int64_t rows, int64_t length, uint8_t* target, int64_t targetStride,
                      float* scratch);
  void (*columnFloats)(const float* tile, int64_t tileStride, const CubicTap* taps,
                       int64_t rows, int64_t length, float* target, int64_t targetStride);
  // One output row of `length` elements from the rows of its taps: rows[k]
  // holds tap k's row (tap.first + k); for a border entry rows[0] holds row
  // tap.first.
  void (*combineBytes)(const uint8_t* const* rows, const CubicTap& tap,
                       int64_t length, uint8_t* out);
  void (*combineFloats)(const float* const* rows, const CubicTap& tap,
                        int64_t length, float* out);
};

ResampleKernels ScalarKernels();
ResampleKernels Sse2Kernels();
ResampleKernels Avx2Kernels();

}  // namespace quorvel

#endif
