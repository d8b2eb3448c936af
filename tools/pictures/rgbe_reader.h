// Reading Radiance RGBE (.hdr) files, beside the writer (rgbe_writer.h):
// the header, then each row flat or run-length coded one component at a
// time. Nothing is allocated for pixels until the header's size has been
// checked against the bytes that follow it, and every step of the decoding
// consumes a byte or fills a pixel, so that neither the time nor the memory
// of a read can grow beyond what the file's size allows.
#ifndef QUORVEL_TOOLS_PICTURES_RGBE_READER_H
#define QUORVEL_TOOLS_PICTURES_RGBE_READER_H

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/image_types.h"
#include "pictures/picture_files.h"

namespace quorvel_hdr {

// Decodes bytes, the whole of the file at path (named in messages). Fails
// for a file that is no RGBE file, whose header is cut short or holds no
// pixels, whose size is more than its bytes could hold, or (unless damaged
// is kRead) whose rows are cut short or damaged. With kRead the rows that
// are whole are read and the rest left black, and damage says what was
// wrong and how many rows were read ("" for a sound file).
FloatImage DecodeHdr(const std::string& path, const std::vector<std::uint8_t>& bytes,
                     DamagedPictures damaged, std::string& damage);

}  // namespace quorvel_hdr

#endif
