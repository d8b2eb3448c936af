// Whether a picture's header claims more pixels than its file could hold,
// judged before anything is allocated for them: the decoders' memory (and
// with it their time) stays bounded by the size of the file, whatever the
// header says. Each bound is the densest coding the format allows, so that
// no sound file is refused; a file cut short is still read (--lenient) as
// long as what is left could hold the picture.
#ifndef QUORVEL_TOOLS_PICTURES_PICTURE_BOUNDS_H
#define QUORVEL_TOOLS_PICTURES_PICTURE_BOUNDS_H

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel_hdr {

// deflate codes at most 258 bytes in two bits: no zlib stream inflates to
// more than 1032 times its size (a few bytes of framing aside).
constexpr std::int64_t kDeflateLargestExpansion = 1032;

// "" or what is wrong: a PNG whose IHDR claims more filtered bytes than
// its IDAT data present (whole or not) could inflate to.
std::string FindPngSizeBeyondFile(const std::vector<std::uint8_t>& bytes);

// A JPEG's entropy-coded data takes at least one bit for every 8x8 block
// of its full-resolution component (the shortest Huffman code).
std::string FindJpegSizeBeyondFile(std::size_t fileSize, int width, int height);

// "its header claims WxH pixels, more than its N bytes could hold".
std::string SizeBeyondFile(std::int64_t width, std::int64_t height, std::uint64_t bytes,
                           const std::string& what);

}  // namespace quorvel_hdr

#endif
