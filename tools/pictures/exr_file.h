// OpenEXR files of radiance, through the OpenEXR library: RGB scan-line
// files written as half (16-bit) or single-precision floats, and RGB, RGBA
// or luminance files of any pixel type read back as float RGB. A build
// without the library writes them with its own writer and reads none.
#ifndef QUORVEL_TOOLS_PICTURES_EXR_FILE_H
#define QUORVEL_TOOLS_PICTURES_EXR_FILE_H

#include <cstdint>
#include <string>

#include "imaging/image_types.h"

namespace quorvel_hdr {

// Every build writes OpenEXR files, through OpenEXR where the build has it,
// else through the tool's own writer (pictures/exr_scanlines.h: ZIP for
// every compression but none). Whether it reads them: only through OpenEXR.
// Without it ReadExr throws std::runtime_error saying so.
bool ExrReadable();

enum class ExrPixelType { kHalf, kFloat };

// All lossless, and every OpenEXR reader opens them. PIZ (wavelet and
// Huffman) is the default: at 6000x4000 it wrote a half file in 0.45 s on
// 6 threads where ZIP (deflate over 16 rows) took 1.5 s, and noisy photos
// compress about as well. RLE and none are fastest and largest.
enum class ExrCompression { kNone, kRle, kZip, kPiz };

struct ExrWriteOptions {
  ExrPixelType pixelType = ExrPixelType::kHalf;
  ExrCompression compression = ExrCompression::kPiz;
  // Threads compressing at once. OpenEXR keeps one thread pool for the
  // whole process: more than it has raises it to this many (it is never
  // lowered here), so two calls on two threads may not ask for different
  // counts at the same time.
  int threads = 1;
};

struct ExrWriteReport {
  // Finite samples beyond the half type's range (magnitude above 65504),
  // written as +-65504 rather than as the infinity a plain conversion
  // gives. Always 0 for float files.
  std::int64_t clampedSamples = 0;
};

// Writes width x height pixels of three floats (channel 0, 1, 2 as R, G,
// B; rows packed, top row first) to path, creating or replacing it. A
// half file rounds every sample to the nearest half; NaN and infinities
// stay NaN and infinities. Throws std::invalid_argument for an empty
// picture or a null buffer, std::runtime_error naming the file when OpenEXR
// fails.
ExrWriteReport WriteExr(const std::string& path, const float* rgb, int width, int height,
                        const ExrWriteOptions& options);

// Reads the first part of an OpenEXR file: its data window (the pixels the
// file holds; the display window is not looked at), channels R, G and B of
// any pixel type as floats, or a luminance file's Y into all three. Alpha
// and other channels are ignored; a missing one of R, G and B reads as 0
// when the others are there. Throws std::runtime_error naming the file when
// it is no OpenEXR file, is damaged or truncated, has none of R, G, B and Y,
// holds deep data, or has 2^31 samples or more.
FloatImage ReadExr(const std::string& path, int threads);

}  // namespace quorvel_hdr

#endif
