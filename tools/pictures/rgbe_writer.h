// Radiance RGBE (.hdr) files, which common viewers open.
#ifndef QUORVEL_TOOLS_PICTURES_RGBE_WRITER_H
#define QUORVEL_TOOLS_PICTURES_RGBE_WRITER_H

#include <string>

#include "imaging/image_types.h"

namespace quorvel_hdr {

// Run-length coded rows, encoded on several threads. Negative and NaN
// samples are written as 0; infinite ones, and any of 2^127 or more, as the
// largest value the format holds (just below 2^127).
void WriteHdr(const std::string& path, const FloatImage& image);

}  // namespace quorvel_hdr

#endif
