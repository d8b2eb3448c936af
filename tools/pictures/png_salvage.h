// What can still be read of a damaged PNG (--lenient): the rows that its
// compressed data still holds, the rest black.
#ifndef QUORVEL_TOOLS_PICTURES_PNG_SALVAGE_H
#define QUORVEL_TOOLS_PICTURES_PNG_SALVAGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/image_types.h"

namespace quorvel_hdr {

// Reads the file's chunks as far as they go, whatever their checksums,
// inflates what there is of its picture data, and decodes that, padded
// with black, through stb (which every build has), so that the result is
// the same whichever decoder the build prefers. Appends to damage how much
// was read ("; 120 of 300 rows read, the rest black"). Refuses, as any read
// does, a picture that is not 8-bit RGB, and fails when not even the
// header is left.
RgbImage SalvagePng(const std::string& path, const std::vector<std::uint8_t>& bytes,
                    std::string& damage);

}  // namespace quorvel_hdr

#endif
