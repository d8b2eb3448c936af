// Reading and writing the picture formats the host deals in. PNG and JPEG
// go through libspng and TurboJPEG where the build has them, else through
// stb_image and stb_image_write (picture_codecs.h); Radiance .hdr files are
// read by rgbe_reader.cpp and written by rgbe_writer.cpp. Every file is
// recognised by its first bytes (picture_signatures.h), and a header that
// claims more than its file could hold is refused before anything is
// allocated (picture_bounds.h). The libraries' own
// headerless radiance file is radiance_file.h.
#ifndef QUORVEL_TOOLS_PICTURES_PICTURE_FILES_H
#define QUORVEL_TOOLS_PICTURES_PICTURE_FILES_H

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/image_types.h"
#include "pictures/picture_codecs.h"
#include "pictures/picture_tags.h"

namespace quorvel_hdr {

// What to do with a PNG or JPEG that is cut short or damaged (a chunk's
// checksum wrong, its compressed data broken, stray bytes between its
// segments): refuse it, or read it as far as it goes (--lenient).
enum class DamagedPictures { kRefuse, kRead };

// PNG or JPEG with exactly three 8-bit channels, turned upright as its EXIF
// orientation says (picture_tags.h); anything else (grey, alpha,
// 16-bit, a file of another format, whatever its name) is refused with a message saying why,
// and so is a damaged file unless damaged is kRead. Then the rows the file
// still holds are read and the rest filled (black for a PNG; for a JPEG as
// the decoder fills it), and damage, when given, says what was wrong ("" for
// a sound file).
RgbImage LoadRgb8(const std::string& path, DamagedPictures damaged = DamagedPictures::kRefuse,
                  std::string* damage = nullptr);
// The same from the file's bytes (path names it in messages).
RgbImage DecodeRgb8(const std::string& path, const std::vector<std::uint8_t>& bytes,
                    DamagedPictures damaged, std::string* damage);

// Radiance RGBE (.hdr) as floats, read by the tool itself (rgbe_reader.h);
// rows cut short or damaged as damaged says, and damage as for LoadRgb8.
FloatImage LoadHdr(const std::string& path, DamagedPictures damaged = DamagedPictures::kRefuse,
                   std::string* damage = nullptr);

// The extension picks the codec: .png, .jpg/.jpeg; writing says what the
// file carries beside the pixels.
void WriteRgb8(const std::string& path, const RgbImage& image,
               const PictureWriting& writing = PictureWriting{});

// The EXIF tags of a PNG or JPEG file; defaults when it has none or cannot
// be read.
ExifTags ExifTagsOf(const std::string& path);
// Its capture time (DateTimeOriginal); "" when it has none.
std::string CaptureTimeOf(const std::string& path);

// Lower-case extension with its dot ("" when there is none).
std::string ExtensionOf(const std::string& path);

}  // namespace quorvel_hdr

#endif
