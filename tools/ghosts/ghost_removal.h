// Ghost removal: where something moved between the frames of a bracket,
// each frame's pixels that disagree with one reference frame are replaced,
// before the merge, by the codes the reference's radiance predicts for that
// frame through the response at its exposure. The merge then sees one scene
// in every frame and is used as it is; what moved is shown where the
// reference saw it.
#ifndef QUORVEL_TOOLS_GHOSTS_GHOST_REMOVAL_H
#define QUORVEL_TOOLS_GHOSTS_GHOST_REMOVAL_H

#include <cstdint>
#include <vector>

#include "imaging/camera_tables.h"
#include "imaging/image_types.h"

namespace quorvel_hdr {
namespace ghosts {

// How a disagreement is told from the camera's noise.
struct GhostOptions {
  // The frame whose scene every other frame is made to show; -1 chooses
  // the frame with the most well-exposed pixels over the moving area.
  int reference = -1;
  // The log radiance (natural log) by which a channel may differ from the
  // reference's beyond its own and the reference's quantisation before the
  // pixel disagrees: 0.4 is a factor of 1.5, well beyond the photon and
  // read noise of a well-exposed code.
  double tolerance = 0.4;
  // How many code steps of quantisation (each side) the noise is taken to
  // span: near black one code is a large step in radiance.
  double quantisationSteps = 2.0;
  // The pixels added around the cleaned mask, so that a moving edge's
  // mixed pixels go with it.
  int dilation = 2;
};

// What was done: the reference, and per frame of the series the pixels
// whose codes were replaced (0 for the reference itself).
struct GhostRemoval {
  int reference = 0;
  std::vector<std::int64_t> treated;
  // width x height, one byte per pixel: bit m set where frame m was
  // treated (frames beyond the eighth share bit 7).
  std::vector<std::uint8_t> mask;
  int width = 0, height = 0;
};

// Treats the frames (one size, 8-bit RGB) of exposure seconds[m] in place
// with the merge's response (code -> exposure, radiance x seconds) and
// weights (a code of weight 0 is black or clipped and says nothing). A
// pixel of frame m disagrees where, in some channel that the reference
// recorded with a weighed code, frame m's code lies further from the
// reference's radiance than tolerance plus quantisationSteps code steps of
// either, or frame m is black or clipped where the reference's radiance
// says it should not be. Each frame's disagreeing pixels are cleaned (a
// 3x3 majority, twice, takes away specks and fills pin holes) and dilated;
// those pixels then take the codes nearest, in log exposure, to the
// reference's radiance times seconds[m] (a channel the reference clipped
// keeps frame m's code where it is consistent with the clipping). Throws
// std::invalid_argument for frames of different sizes, a time per frame
// missing, or a reference out of range. Deterministic for every thread
// count.
GhostRemoval RemoveGhosts(std::vector<RgbImage>& frames, const std::vector<double>& seconds,
                          const CameraTables& tables, const GhostOptions& options, int threads);

// Relative exposures for frames given no times (a fusion's), each frame's
// against the next darker one (by mean code): the median, over the pixels
// whose channel 1 both record with a weighed code in 16..239, of the ratio
// of the exposures those codes stand for; 1 for the brightest frame, and
// a ratio of 1 for a pair with no such pixel. Frames of one size.
std::vector<double> EstimatedExposures(const std::vector<RgbImage>& frames,
                                       const CameraTables& tables);

// The mask as a grey picture to lay over the merge: black where no frame
// was treated, brighter the more frames were, white where every frame but
// the reference was.
RgbImage GhostMaskPicture(const GhostRemoval& removal);

}  // namespace ghosts
}  // namespace quorvel_hdr

#endif
