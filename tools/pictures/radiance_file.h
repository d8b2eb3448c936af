// The libraries' own radiance file: three little-endian floats per pixel,
// rows packed, no header. It does not store its size: the host must know it,
// and checks it against the file's length.
#ifndef QUORVEL_TOOLS_PICTURES_RADIANCE_FILE_H
#define QUORVEL_TOOLS_PICTURES_RADIANCE_FILE_H

#include <string>

#include "imaging/image_types.h"

namespace quorvel_hdr {

void RequireRadianceFileSize(const std::string& path, int width, int height);
FloatImage ReadRadianceFile(const std::string& path, int width, int height);
// Whether every sample of the file is finite, read a slice at a time.
bool RadianceFileIsFinite(const std::string& path);
void WriteRadianceFile(const std::string& path, const FloatImage& image);

}  // namespace quorvel_hdr

#endif
