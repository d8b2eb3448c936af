// A build without libexif (the Windows cross build: Debian has no libexif
// for mingw-w64). Reading the exposure times from the files is then not
// possible at all, so the first file stops the merge with a word on what to
// do instead, rather than claiming that this file lacks the tag.
#include "pictures/exif_exposure.h"

#include "support/tool_error.h"

namespace quorvel_hdr {

std::optional<ExposureTime> ReadExifExposureTime(const std::string& path) {
  FailUsage("cannot read the exposure time of " + path +
            ": this quorvel-hdr was built without EXIF support; give the "
            "exposure times with --times");
}

// No capture times either: a batch then groups by name (--frames).
std::optional<std::int64_t> ReadExifCaptureTime(const std::string&) { return std::nullopt; }

}  // namespace quorvel_hdr
