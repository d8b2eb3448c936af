// The fuzzers' independent reference for the merge: written apart from the
// library, pixel by pixel in the plainest way, for the Run fuzzer. Every
// record of a finished merge must be this, to the bit (a NaN matching any
// NaN).
#ifndef QUORVEL_FUZZ_REFERENCE_MERGE_H
#define QUORVEL_FUZZ_REFERENCE_MERGE_H

#include <cstdint>
#include <vector>

namespace quorvel_fuzz {

struct MergeArguments {
  const float* weights;
  const float* const* curves;
  std::int32_t weightCount;
  std::int64_t pixelCount;
  const float* inverseExposures;
  std::int32_t imageCount;
  const std::uint8_t* const* images;
};

// Each image's neighbours in exposure order (own index where none).
void ReferenceNeighbours(const float* exposure, std::int32_t imageCount,
                         std::int32_t* lower, std::int32_t* upper);

// Three floats per pixel, as the radiance file holds them.
std::vector<float> ReferenceMerge(const MergeArguments& args);

}  // namespace quorvel_fuzz

#endif
