// A JPEG's marker segments as a decoder will read them. stb_image (the
// decoder of the builds without TurboJPEG) trusts the tables it is given:
// Debian's stb writes past a Huffman table whose code counts add up to more
// than 256, reads tables that were never defined, indexes past its arrays
// for a DC symbol above 15, resamples out of bounds when a component's
// sampling factor does not divide the largest, and turns into pixels the
// uninitialised memory of coefficients no scan gave (a file without a
// scan, a progressive one cut short). So every segment stb will
// interpret is checked here first, and stb is handed a copy holding only
// segments that passed: the file's own bytes with nothing between its
// segments (stray bytes dropped), up to the first segment cut short, and an
// end-of-image marker.
#ifndef QUORVEL_TOOLS_PICTURES_JPEG_SEGMENTS_H
#define QUORVEL_TOOLS_PICTURES_JPEG_SEGMENTS_H

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel_hdr {

struct JpegSegments {
  // From the frame header; 0 when the file has none that is whole.
  int width = 0, height = 0;
  // Why stb must not read the file, "" when it may.
  std::string unsafe;
  // The segments stb may read, from the start-of-image marker to an
  // end-of-image marker; empty when unsafe is not.
  std::vector<std::uint8_t> checked;
};

// bytes begins with a start-of-image marker.
JpegSegments ReadJpegSegments(const std::vector<std::uint8_t>& bytes);

}  // namespace quorvel_hdr

#endif
