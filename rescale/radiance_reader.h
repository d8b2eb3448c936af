// Reading a radiance file row by row in large, page-aligned reads.
//
// Reading a row at a time through stdio leaves most reads at odd offsets in
// memory, which halves page-cache copy speed; here every read lands at the
// start of a page-aligned area. A large image is read about 1 MiB at a
// time, in whole chunks of rows (so seldom a whole number of pages: at
// 1001 pixels a row, chunks of 32 rows make reads of 1,153,152 bytes); a
// small one in one read. A chunk that straddles two reads is joined just
// in front of that area. Rows come back in place, without a further copy.
#ifndef QUORVEL_RESCALE_RADIANCE_READER_H
#define QUORVEL_RESCALE_RADIANCE_READER_H

#include <cstdint>
#include <cstdio>

namespace quorvel {

struct RadianceRowReader {
  std::FILE* stream;
  unsigned char* block;      // the whole allocation
  unsigned char* readArea;   // page-aligned; each read fills it from the start
  int64_t readBytes;         // size of one read, a whole number of pages
  int64_t rowBytes;
  unsigned char* next;       // first byte of the next row
  int64_t available;         // bytes from `next` that hold file data
  bool ended;                // a read came back short: nothing more to read
};

// Allocates the reader's buffer for rows of `rowBytes` bytes, taken up to
// `blockRows` at a time, of which the call reads `imageBytes` in all (a
// small image gets a small buffer). False when it cannot be had. The stream
// is attached later, once it is open.
bool AllocateRadianceRowReader(int64_t rowBytes, int32_t blockRows, int64_t imageBytes,
                               RadianceRowReader* reader);
void ReleaseRadianceRowReader(RadianceRowReader* reader);

// The next `rows` rows (at most the blockRows it was allocated for), one
// after another: rows x rowBytes / 4 floats, followed by at least 16
// readable bytes. The first read that comes back short, or fails, ends the
// file: values the file had no complete 4 bytes for by then (a short file,
// a partial value at its end, a read error) are 0.0, as reading them one by
// one would give, and after the end every row is all 0.0. Valid until the
// next call.
const float* NextRadianceRows(RadianceRowReader* reader, int32_t rows);

}  // namespace quorvel

#endif
