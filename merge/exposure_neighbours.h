// Each image's neighbours in exposure order, searched only on the same side
// of image 0's exposure: the merge lets image m contribute to a pixel only
// when its codes lie between those of its neighbours.
#ifndef QUORVEL_MERGE_EXPOSURE_NEIGHBOURS_H
#define QUORVEL_MERGE_EXPOSURE_NEIGHBOURS_H

#include <cstdint>

namespace quorvel {

// Fills two new arrays of imageCount indices (freed with Release): for image
// m, lowerNeighbour[m] is the image whose exposure is the largest value
// strictly between exposure[0] and exposure[m] from below, upperNeighbour[m]
// the smallest strictly between exposure[m] and exposure[0] from above
// (lowest index among equals), m itself where there is none. Returns false,
// with nothing left allocated, when memory cannot be had.
bool FindExposureNeighbours(const float* exposure, int32_t imageCount,
                            int32_t** lowerNeighbour, int32_t** upperNeighbour);

}  // namespace quorvel

#endif
