// The whole merge call behind the export: argument checks, per-call set-up,
// the pass over the pixels with its progress reports, cancellation and the
// release of everything on every way out.
#ifndef QUORVEL_MERGE_RUN_MERGE_H
#define QUORVEL_MERGE_RUN_MERGE_H

#include <cstdint>

#include "merge/merge_path.h"
#include "quorvel/quorvel_common.h"

namespace quorvel {

void RunMerge(const float* weights, const float* const* responseCurves,
              int32_t weightCount, int32_t width, int32_t height,
              const float* inverseExposures, const char* outputPath,
              int32_t imageCount, const uint8_t* const* images,
              ProgressCallback progress, MergePath path);

}  // namespace quorvel

#endif
