// Gaussian and Laplacian pyramids as exposure fusion uses them (Burt and
// Adelson's 5-tap kernel 1 4 6 4 1 / 16, separable): a level is half its
// parent, rounded up, filtered and every other pixel kept; expanding puts
// it back on its parent's grid with the same kernel, twice its weight.
// Reducing mirrors the borders about the edge pixel, which is not repeated
// (c b | a b c); expanding mirrors the first pixel so and repeats the last
// (image_pyramids.cpp says why). A uniform plane stays uniform through both.
#ifndef QUORVEL_TOOLS_FUSION_IMAGE_PYRAMIDS_H
#define QUORVEL_TOOLS_FUSION_IMAGE_PYRAMIDS_H

#include <cstdint>
#include <vector>

#include "imaging/image_types.h"

namespace quorvel_hdr {
namespace fusion {

// width x height pixels of `channels` floats (1 for weights, 3 for
// colours), rows packed.
struct FloatPlane {
  int width = 0;
  int height = 0;
  int channels = 0;
  PixelVector<float> samples;
  const float* Row(int y) const {
    return samples.data() + static_cast<std::size_t>(y) * width * channels;
  }
  float* Row(int y) { return samples.data() + static_cast<std::size_t>(y) * width * channels; }
};

// The size given, every sample left for the caller to write.
FloatPlane MakeUnfilledPlane(int width, int height, int channels);

// Index i of a row or column n long, mirrored at both ends without
// repeating the edge (-1 -> 1, n -> n - 2), as the reduction and the
// weights' Laplacian see the borders; a single pixel is its own mirror.
inline int MirroredIndex(int i, int n) {
  if (n == 1) return 0;
  while (i < 0 || i >= n) i = i < 0 ? -i : 2 * (n - 1) - i;
  return i;
}

// A level's side from its parent's.
inline int ReducedSide(int side) { return (side + 1) / 2; }

// The index of the top level of a pyramid over width x height: floor(log2
// of the shorter side), so the top level is one to three pixels across
// that side (levels 0 .. top, level 0 the picture itself).
int TopLevel(int width, int height);

// The next level of a pyramid. Plane to plane, or from 8-bit codes, which
// come out as code / 255: the codes are filtered as integers, exactly, and
// scaled once.
FloatPlane ReducePlane(const FloatPlane& source, int threads);
FloatPlane ReduceCodes(const RgbBytesView& source, int threads);

// Row y of `source` expanded onto its parent's grid, width wide
// (ReducedSide(width) == source.width; y below the parent's height, so
// y / 2 below source.height), into out[width * channels]; scratch holds
// source.width * channels floats.
void ExpandRow(const FloatPlane& source, int width, int y, float* out, float* scratch);

// Rows of a block for ParallelFor over the rows of a picture width wide.
std::int64_t RowsPerBlock(int width);

}  // namespace fusion
}  // namespace quorvel_hdr

#endif
