// A build without OpenEXR (the cross builds and the portable tool: Debian
// has no OpenEXR for mingw-w64, for a cross sysroot, or for glibc 2.17).
// .exr files are still written, ZIP-compressed, by the tool's own writer
// (pictures/exr_scanlines.h), which every OpenEXR reader opens; reading one
// stops with a word on what the build lacks.
#include <stdexcept>

#include "pictures/exr_file.h"
#include "pictures/exr_scanlines.h"

namespace quorvel_hdr {

bool ExrReadable() { return false; }

ExrWriteReport WriteExr(const std::string& path, const float* rgb, int width, int height,
                        const ExrWriteOptions& options) {
  return WriteScanlineExr(path, rgb, width, height, options.pixelType, options.compression,
                          options.threads);
}

FloatImage ReadExr(const std::string& path, int) {
  throw std::runtime_error("cannot read " + path +
                           ": this quorvel-hdr was built without OpenEXR, so it reads no .exr "
                           "files (it writes them; .hdr files it reads)");
}

}  // namespace quorvel_hdr
