// The host's own look at the structure of a PNG or JPEG file before any
// decoder sees it, so that a file cut short or damaged is told apart from a
// sound one the same way whichever decoder the build has (libspng and
// TurboJPEG, or stb, which checks no checksum).
#ifndef QUORVEL_TOOLS_PICTURES_PICTURE_DAMAGE_H
#define QUORVEL_TOOLS_PICTURES_PICTURE_DAMAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel_hdr {

// What is wrong with the file, in a few words ("cut short inside chunk
// IDAT"), or "" when its structure is sound. A PNG's chunks run from the
// signature to IEND, each whole and matching its CRC-32 (stb checks none,
// and libspng not always the picture data's). A JPEG's marker segments run
// from the start-of-image marker to the end-of-image marker, each whole,
// with nothing between them; its compressed data carries no checksum, so
// damage inside it is left to the decoder (TurboJPEG notices most, stb
// little).
std::string FindPngDamage(const std::vector<std::uint8_t>& bytes);
std::string FindJpegDamage(const std::vector<std::uint8_t>& bytes);

// CRC-32 as PNG chunks carry it (ISO 3309, reflected, as zlib's crc32).
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t count,
                    std::uint32_t crc = 0);

}  // namespace quorvel_hdr

#endif
