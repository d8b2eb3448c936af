// quorvel-hdr's picture readers on hostile files: every input is read as a
// PNG or JPEG (strict and --lenient), as a Radiance .hdr (strict and
// --lenient) and, in the build with OpenEXR, as an OpenEXR file. Refusals
// are the readers' answer; what may not happen is a crash, a sanitizer
// report, a hang or an allocation beyond what the file's size allows
// (the stage caps allocations). Built twice: with the build's fast codecs
// (libspng, TurboJPEG, OpenEXR) and with stb alone, as the Windows and
// cross builds decode.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <unistd.h>

#include "pictures/exr_file.h"
#include "pictures/picture_files.h"
#include "pictures/picture_signatures.h"
#include "pictures/rgbe_reader.h"

namespace {

using quorvel_hdr::DamagedPictures;

template <typename Read>
void Try(Read read) {
  try {
    read();
  } catch (const std::exception&) {
    // A refusal, with its message: the reader's answer to a bad file.
  }
}

// OpenEXR reads from a file: one per process, rewritten for each input.
const std::string& ScratchFile() {
  static const std::string path = [] {
    char name[] = "/tmp/quorvel-fuzz-exr-XXXXXX";
    const int descriptor = mkstemp(name);
    if (descriptor >= 0) close(descriptor);
    return std::string(name);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  for (DamagedPictures damaged : {DamagedPictures::kRefuse, DamagedPictures::kRead}) {
    std::string damage;
    Try([&] { quorvel_hdr::DecodeRgb8("input", bytes, damaged, &damage); });
    Try([&] { quorvel_hdr::DecodeHdr("input", bytes, damaged, damage); });
  }
  if (quorvel_hdr::ExrReadable() &&
      quorvel_hdr::SniffPictureFormat(bytes) == quorvel_hdr::PictureFormat::kExr) {
    const std::string& path = ScratchFile();
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
      std::fwrite(data, 1, size, file);
      std::fclose(file);
      Try([&] { quorvel_hdr::ReadExr(path, 1); });
    }
  }
  return 0;
}
