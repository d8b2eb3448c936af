// A build without OpenEXR (the cross builds: Debian has no OpenEXR for
// mingw-w64 or for a cross sysroot). Every use of an .exr file then stops
// with a word on what the build lacks, rather than a file that is missing
// without a reason.
#include <stdexcept>

#include "pictures/exr_file.h"

namespace quorvel_hdr {
namespace {

[[noreturn]] void Refuse(const std::string& doing) {
  throw std::runtime_error("cannot " + doing +
                           ": this quorvel-hdr was built without OpenEXR, so it reads and "
                           "writes no .exr files (.hdr files it does)");
}

}  // namespace

bool ExrAvailable() { return false; }

ExrWriteReport WriteExr(const std::string& path, const float*, int, int, const ExrWriteOptions&) {
  Refuse("write " + path);
}

FloatImage ReadExr(const std::string& path, int) { Refuse("read " + path); }

}  // namespace quorvel_hdr
