/*
 * Works out which source samples a cubic resize reads for each output column and row, and with
 * what weights. BuildResizeTapTables allocates one table per axis and fills it through
 * BuildTapTable, which asks TapFor about successive positions. NumberReadRows can then renumber
 * the column table in place, and ReleaseResizeTapTables frees both tables.
 */
#include "rescale/tap_table_builder.h"

#include "rescale/row_ring.h"
#include "rescale/working_buffers.h"

namespace quorvel {

CubicTap TapFor(float position, int32_t count,
                const CubicCoefficients& coefficients, float cubicParameter) {
  CubicTap tap;
  tap.first = 0;
  // Stays the answer when truncation fails or lands outside the axis.
  tap.count = kOutsideTap;
  for (float& w : tap.weights) w = 0.0f;
  tap.unused = 0.0f;
  int32_t t;
  if (!TruncatePosition(position, &t)) return tap;
  const int64_t truncated = t;
  const int64_t length = count;
  // All five candidates must exist, so an axis of fewer than five samples never gets here.
  if (truncated >= 2 && truncated <= length - 3) {
    // The tap indices convert to float in increasing order, so the
    // distances fall and then rise: the taps below distance 2 form one run.
    tap.count = 0;
    // Position 5.25 tries samples 3 to 7; sample 3 is 2.25 away and drops out, leaving first = 4
    // and count = 4.
    for (int64_t i = truncated - 2; i <= truncated + 2; ++i) {
      float weight;
      if (!CubicTapWeight(position, i, coefficients, cubicParameter, &weight)) {
        continue;
      }
      if (tap.count == 0) tap.first = static_cast<int32_t>(i);
      tap.weights[tap.count++] = weight;
    }
    return tap;
  }
  if (truncated >= 0 && truncated < length) {
    tap.first = t;
    tap.count = kBorderTap;
  }
  return tap;
}

void BuildTapTable(float step, int64_t outputs, int32_t count,
                   const CubicCoefficients& coefficients, float cubicParameter,
                   CubicTap* table) {
  float position = 0.0f;
  for (int64_t j = 0; j < outputs; ++j) {
    table[j] = TapFor(position, count, coefficients, cubicParameter);
    // Computing j * step instead would round differently and could change weights or taps.
    position = position + step;
  }
}

bool BuildResizeTapTables(const RescaleSetup& setup, ResizeTapTables* tables) {
  tables->row = static_cast<CubicTap*>(AllocateWorking(setup.targetWidth, sizeof(CubicTap)));
  tables->column = static_cast<CubicTap*>(AllocateWorking(setup.targetHeight, sizeof(CubicTap)));
  // Both pointers are assigned by now, so the release never reads an unset one.
  if (tables->row == nullptr || tables->column == nullptr) {
    ReleaseResizeTapTables(tables);
    return false;
  }
  BuildTapTable(setup.stepX, setup.targetWidth, static_cast<int32_t>(setup.sourceWidth),
                setup.coefficients, setup.cubicParameter, tables->row);
  BuildTapTable(setup.stepY, setup.targetHeight, static_cast<int32_t>(setup.sourceHeight),
                setup.coefficients, setup.cubicParameter, tables->column);
  return true;
}

int64_t NumberReadRows(CubicTap* column, int64_t targetHeight, int64_t sourceHeight,
                       int32_t* slot) {
  for (int64_t k = 0; k < sourceHeight; ++k) slot[k] = -1;
  for (int64_t r = 0; r < targetHeight; ++r) {
    int64_t first = 0, last = -1;
    if (RowsOfTap(column[r], &first, &last)) {
      for (int64_t k = first; k <= last; ++k) slot[k] = 0;
    }
  }
  int32_t read = 0;
  for (int64_t k = 0; k < sourceHeight; ++k) {
    // The 0 mark becomes the final number: with rows 4 to 7 and 9 to 12 read, row 9 gets 4.
    if (slot[k] == 0) slot[k] = read++;
  }
  for (int64_t r = 0; r < targetHeight; ++r) {
    int64_t first = 0, last = -1;
    // Each entry is rewritten once; a second call would mistake these numbers for source rows.
    if (RowsOfTap(column[r], &first, &last)) column[r].first = slot[first];
  }
  return read;
}

void ReleaseResizeTapTables(ResizeTapTables* tables) {
  ReleaseWorking(tables->row);
  ReleaseWorking(tables->column);
  tables->row = tables->column = nullptr;
}

}  // namespace quorvel
