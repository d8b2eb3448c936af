// PNG and JPEG through the fast libraries, libspng and TurboJPEG, when the
// build found them (QUORVEL_HDR_HAVE_SPNG, QUORVEL_HDR_HAVE_TURBOJPEG); stb
// stays as the fallback for a build without them and for every other
// format. picture_files.cpp decides which one a file goes to.
#ifndef QUORVEL_TOOLS_PICTURES_PICTURE_CODECS_H
#define QUORVEL_TOOLS_PICTURES_PICTURE_CODECS_H

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/image_types.h"
#include "pictures/picture_signatures.h"

namespace quorvel_hdr {

// JPEG quality, whichever codec writes; at this quality both keep the
// chroma at full resolution.
constexpr int kJpegQuality = 92;
constexpr int kLeastJpegQuality = 1, kMostJpegQuality = 100;

// How the host's own pictures are written beyond their pixels: a JPEG's
// quality, and the capture time its EXIF segment carries ("" for none).
// Every PNG carries the sRGB chunk, every JPEG an EXIF Orientation of 1
// (picture_tags.h).
struct PictureWriting {
  int jpegQuality = kJpegQuality;
  std::string captureTime;
};

// Refuses, in the words every decoder uses, a picture that is not 8-bit RGB.
void RequireRgb8(const std::string& path, int bitsPerChannel, int channels);

// From the name: .png, .jpg or .jpeg.
PictureFormat FormatForName(const std::string& path);

// Whether this build decodes and encodes format with its own library.
bool HasFastCodec(PictureFormat format);

// Decode (the file's bytes) and encode through that library; call only
// when HasFastCodec. The decoder refuses anything but 8-bit RGB with the
// same words as the stb path, and refuses pictures too large for the
// libraries' 32-bit counts. Damage it meets in the compressed data (a
// checksum or inflate error from libspng, a warning from TurboJPEG) is not
// an error here: it goes into damage, with whatever picture the decoder
// made of the file (none from libspng, the rest grey from TurboJPEG).
RgbImage DecodeWithFastCodec(PictureFormat format, const std::string& path,
                             const std::vector<std::uint8_t>& bytes, std::string& damage);
void EncodeWithFastCodec(PictureFormat format, const std::string& path,
                         const RgbImage& image, const PictureWriting& writing);

// "libspng 0.7.3 and TurboJPEG 2.1" or the like, for --verbose.
std::string PictureCodecNames();

}  // namespace quorvel_hdr

#endif
