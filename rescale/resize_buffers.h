// The working buffers of the fast resizes, two-pass and interleaved alike:
// intermediate lines (the whole intermediate image, or the ring of a few
// rows), what one source row is read into, and the tap tables.
#ifndef QUORVEL_RESCALE_RESIZE_BUFFERS_H
#define QUORVEL_RESCALE_RESIZE_BUFFERS_H

#include <cstdint>

#include "rescale/radiance_row_reader.h"
#include "rescale/rescale_setup.h"
#include "rescale/tap_table_builder.h"

namespace quorvel {

// As the line count: one line for each source row the column pass reads,
// the column table renumbered to match (NumberReadRows) and rowSlot set.
constexpr int64_t kLinePerReadRow = -1;

struct ByteResizeBuffers {
  uint8_t* lines;  // lineCount lines, lineStride bytes apart, with slack
  int32_t* rowSlot;  // with kLinePerReadRow: each source row's line, or -1
  float* row;      // one source row as floats, with slack (zeroed); also
                   // the row-block kernels' scratch
  ResizeTapTables taps;
};

struct RadianceResizeBuffers {
  float* lines;
  int32_t* rowSlot;
  float* scratch;  // the row-block kernels'
  RadianceRowReader reader;
  ResizeTapTables taps;
};

// Everything at once, so that a failure leaves nothing held (and, since it
// comes before any work, target untouched and no report made).
bool AllocateByteResizeBuffers(const RescaleSetup& setup, int64_t lineCount,
                               int64_t lineStride, ByteResizeBuffers* buffers);
void ReleaseByteResizeBuffers(ByteResizeBuffers* buffers);

// The reader hands out up to `readRows` rows at a time.
bool AllocateRadianceResizeBuffers(const RescaleSetup& setup, int64_t lineCount,
                                   int64_t lineStride, int32_t readRows,
                                   RadianceResizeBuffers* buffers);
void ReleaseRadianceResizeBuffers(RadianceResizeBuffers* buffers);

}  // namespace quorvel

#endif
