/*
 * Forwards the exported C entry point to RunMerge, passing the host's arguments through unchanged.
 */
#include "merge/run_merge.h"
#include "quorvel/apply_response.h"

extern "C" QUORVEL_API void Run(const float* weights,
                                const float* const* responseCurves,
                                int32_t weightCount, int32_t width,
                                int32_t height, const float* inverseExposures,
                                const char* outputPath, int32_t imageCount,
                                const uint8_t* const* images,
                                ProgressCallback progress) {
  // Nothing is tested here, so a NULL outputPath or progress reaches RunMerge as it is; the host
  // cannot choose the path.
  quorvel::RunMerge(weights, responseCurves, weightCount, width, height,
                    inverseExposures, outputPath, imageCount, images, progress,
                    quorvel::MergePath::kBest);
}
