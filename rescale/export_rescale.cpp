// The two exports of Quorvel.Rescale: thin C wrappers over the resizes.
#include "quorvel/rescale.h"

#include "common/cpu_features.h"
#include "rescale/rescale_operations.h"

// C linkage leaves parameter types out of the symbol name: a changed parameter list would still
// link, and callers built against the old one would pass misplaced arguments.
extern "C" QUORVEL_API void RunRescale_Byte(
    float cubicParameter, const uint8_t* source, uint8_t* target,
    int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth,
    int32_t targetHeight, ProgressCallback progress) {
  // The level selects among kernel sets that give the same bits.
  quorvel::RescaleBytes(cubicParameter, source, target, sourceWidth,
                        sourceHeight, targetWidth, targetHeight, progress,
                        quorvel::DetectSimdLevel());
}

// Here the source is a file path, while the target remains the caller's float array.
extern "C" QUORVEL_API void RunRescale_Single(
    float cubicParameter, const char* sourcePath, float* target,
    int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth,
    int32_t targetHeight, ProgressCallback progress) {
  quorvel::RescaleRadiance(cubicParameter, sourcePath, target, sourceWidth,
                           sourceHeight, targetWidth, targetHeight, progress,
                           quorvel::DetectSimdLevel());
}
