// The two-pass cubic resize written out in the plainest way, one value at a
// time, as the fuzzers' oracle for both resize exports (whatever vector paths
// those take, their results must be these, to the bit).
#ifndef QUORVEL_FUZZ_REFERENCE_RESIZE_H
#define QUORVEL_FUZZ_REFERENCE_RESIZE_H

#include <cstdint>
#include <vector>

namespace quorvel_fuzz {

struct ResizeShape {
  float a;
  std::int32_t sourceWidth, sourceHeight, targetWidth, targetHeight;
};

// Result of the 8-bit resize of `source` (PackedRgb8, exactly the source size).
std::vector<std::uint8_t> ReferenceResizeBytes(const ResizeShape& shape,
                                               const std::uint8_t* source);

// Result of the radiance resize of a file holding `fileBytes` bytes; values
// the file has no complete 4 bytes for are 0.0.
std::vector<float> ReferenceResizeFile(const ResizeShape& shape,
                                       const std::uint8_t* fileBytes,
                                       std::size_t fileSize);

// The steps both resizes report, in order (no cancel).
std::vector<std::int32_t> ReferenceResizeSteps(const ResizeShape& shape);
std::int32_t ReferenceResizeTotal(const ResizeShape& shape);

}  // namespace quorvel_fuzz

#endif
