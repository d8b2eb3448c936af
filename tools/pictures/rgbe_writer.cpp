// Radiance RGBE (.hdr) files: a text header, then each row as shared-
// exponent bytes, run-length coded one component at a time. stb's writer
// does the same on one thread; at photo sizes the rows are worth spreading.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pictures/rgbe_writer.h"
#include "support/tool_error.h"
#include "support/worker_threads.h"

namespace quorvel_hdr {
namespace {

// Rows per block handed to a thread.
constexpr std::int64_t kBlockRows = 32;
// Runs shorter than this are cheaper as literal bytes.
constexpr int kMinimumRun = 4;

// The exponent byte holds 2^-128 .. 2^127: larger values, infinity
// included, are written as the largest the format holds.
const float kLargestWritable = std::nextafter(std::ldexp(1.0f, 127), 0.0f);

float Writable(float value) {
  if (!(value > 0.0f)) return 0.0f;  // negative, zero or NaN
  return std::min(value, kLargestWritable);
}

void EncodePixel(const float* rgb, std::uint8_t* rgbe) {
  const float r = Writable(rgb[0]), g = Writable(rgb[1]), b = Writable(rgb[2]);
  const float largest = std::max(r, std::max(g, b));
  if (largest < 1e-32f) {
    rgbe[0] = rgbe[1] = rgbe[2] = rgbe[3] = 0;
    return;
  }
  int exponent = 0;
  const float scale = std::frexp(largest, &exponent) * 256.0f / largest;
  // The largest component lands in 128..255; rounding may touch 256.
  rgbe[0] = static_cast<std::uint8_t>(std::min(r * scale, 255.0f));
  rgbe[1] = static_cast<std::uint8_t>(std::min(g * scale, 255.0f));
  rgbe[2] = static_cast<std::uint8_t>(std::min(b * scale, 255.0f));
  rgbe[3] = static_cast<std::uint8_t>(exponent + 128);
}

// One component of a row: runs of 4 to 127 equal bytes as (128 + length,
// byte), everything between them as (length, bytes...) of at most 128.
void AppendRunLengthCoded(const std::uint8_t* bytes, int count, std::vector<std::uint8_t>& out) {
  int position = 0;
  while (position < count) {
    // The next run long enough to code, or the end of the row.
    int runStart = position, runLength = 0;
    while (runStart < count) {
      runLength = 1;
      while (runStart + runLength < count && runLength < 127 &&
             bytes[runStart + runLength] == bytes[runStart]) {
        ++runLength;
      }
      if (runLength >= kMinimumRun) break;
      runStart += runLength;
    }
    if (runStart >= count) runLength = 0;
    while (position < runStart) {
      const int literals = std::min(runStart - position, 128);
      out.push_back(static_cast<std::uint8_t>(literals));
      out.insert(out.end(), bytes + position, bytes + position + literals);
      position += literals;
    }
    if (runLength > 0) {
      out.push_back(static_cast<std::uint8_t>(128 + runLength));
      out.push_back(bytes[runStart]);
      position = runStart + runLength;
    }
  }
}

void EncodeRow(const float* row, int width, std::vector<std::uint8_t>& out,
               std::vector<std::uint8_t>& scratch) {
  scratch.resize(static_cast<std::size_t>(width) * 4);
  for (int x = 0; x < width; ++x) EncodePixel(row + 3 * x, &scratch[static_cast<std::size_t>(x) * 4]);
  // Run-length coding is defined for rows of 8 to 32767 pixels; other
  // rows are written flat.
  if (width < 8 || width > 32767) {
    out.insert(out.end(), scratch.begin(), scratch.end());
    return;
  }
  out.push_back(2);
  out.push_back(2);
  out.push_back(static_cast<std::uint8_t>(width >> 8));
  out.push_back(static_cast<std::uint8_t>(width & 0xFF));
  std::vector<std::uint8_t> component(static_cast<std::size_t>(width));
  for (int c = 0; c < 4; ++c) {
    for (int x = 0; x < width; ++x) component[x] = scratch[static_cast<std::size_t>(x) * 4 + c];
    AppendRunLengthCoded(component.data(), width, out);
  }
}

}  // namespace

void WriteHdr(const std::string& path, const FloatImage& image) {
  if (image.width <= 0 || image.height <= 0) {
    Fail("cannot write " + path + ": the image is empty");
  }
  const std::int64_t blocks = (image.height + kBlockRows - 1) / kBlockRows;
  std::vector<std::vector<std::uint8_t>> encoded(static_cast<std::size_t>(blocks));
  ParallelFor(image.height, kBlockRows, [&](std::int64_t firstRow, std::int64_t endRow) {
    std::vector<std::uint8_t>& out = encoded[static_cast<std::size_t>(firstRow / kBlockRows)];
    std::vector<std::uint8_t> scratch;
    for (std::int64_t y = firstRow; y < endRow; ++y) {
      EncodeRow(&image.pixels[static_cast<std::size_t>(y) * image.width * 3], image.width, out,
                scratch);
    }
  });
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) Fail("cannot write " + path);
  const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " +
                             std::to_string(image.height) + " +X " +
                             std::to_string(image.width) + "\n";
  bool written = std::fwrite(header.data(), 1, header.size(), file) == header.size();
  for (const std::vector<std::uint8_t>& block : encoded) {
    written = written && std::fwrite(block.data(), 1, block.size(), file) == block.size();
  }
  written = std::fclose(file) == 0 && written;
  if (!written) Fail("cannot write " + path);
}

}  // namespace quorvel_hdr
