// The fuzzers' independent reference for both rescale exports: the two-pass
// cubic rescale written apart from the library, one value at a time in the
// plainest way (whatever kernels the exports use, their results must be
// these, to the bit).
#ifndef QUORVEL_FUZZ_REFERENCE_RESIZE_H
#define QUORVEL_FUZZ_REFERENCE_RESIZE_H

#include <cstdint>
#include <vector>

namespace quorvel_fuzz {

struct RescaleShape {
  float a;
  std::int32_t sourceWidth, sourceHeight, targetWidth, targetHeight;
};

// Result of the 8-bit rescale of `source` (PackedRgb8, exactly the source size).
std::vector<std::uint8_t> ReferenceRescaleBytes(const RescaleShape& shape,
                                               const std::uint8_t* source);

// Result of the radiance rescale of a file holding `fileBytes` bytes; values
// the file has no complete 4 bytes for are 0.0.
std::vector<float> ReferenceRescaleFile(const RescaleShape& shape,
                                       const std::uint8_t* fileBytes,
                                       std::size_t fileSize);

// The steps both rescales report, in order (no cancel).
std::vector<std::int32_t> ReferenceRescaleSteps(const RescaleShape& shape);
std::int32_t ReferenceRescaleTotal(const RescaleShape& shape);

}  // namespace quorvel_fuzz

#endif
