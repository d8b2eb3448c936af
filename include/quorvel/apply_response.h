/*
 * Quorvel.ApplyResponse: merges a bracketed series of 8-bit RGB exposures of
 * one scene into a single-precision radiance image, streamed to a headerless
 * radiance file.
 *
 * Image layout (PackedRgb8): width x height pixels, row after row, each pixel
 * three consecutive bytes (channel 0, 1, 2), no padding between rows.
 *
 * Radiance file: width x height pixels, row after row, each pixel three
 * little-endian IEEE 754 single-precision floats (12 bytes), nothing before
 * the first pixel or after the last. The dimensions are not stored.
 *
 * Floating-point environment: the exports expect the default one, as a
 * program starts with it, and never change it: round to nearest, no
 * flush-to-zero and no denormals-are-zero (x86: MXCSR's FTZ and DAZ clear;
 * 64-bit Arm: FPCR's FZ clear, which AArch64 Linux and Windows start
 * with). A host that changes these modes must restore them around every
 * call; otherwise results differ in their bits (another rounding, or
 * denormal values read or kept as zero).
 */
#ifndef QUORVEL_APPLY_RESPONSE_H
#define QUORVEL_APPLY_RESPONSE_H

#include "quorvel_common.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Merges imageCount exposures into the radiance file at outputPath.
 *
 * weights          weighting table indexed by 8-bit code; at least
 *                  max(256, weightCount) entries.
 * responseCurves   three tables (channel 0, 1, 2) of response values indexed
 *                  by 8-bit code; each at least max(256, weightCount) entries.
 * weightCount      leading entries of weights searched for the usable code
 *                  range (the lowest and highest code with a positive or NaN
 *                  weight).
 * width, height    size of every image in pixels.
 * inverseExposures imageCount values; 1 / inverseExposures[m] is the exposure
 *                  of image m.
 * outputPath       narrow path of the file to create or truncate; NULL merges
 *                  nothing and writes nothing.
 * images           imageCount PackedRgb8 buffers of width x height pixels.
 * progress         called as progress(p, imageCount) after pixel p whenever p
 *                  is a multiple of max(1, width*height/100). Note the total is
 *                  the image count, not the pixel count. A nonzero result
 *                  cancels: the file is closed and removed. May be NULL.
 *
 * Failures are silent: a file that cannot be opened or written is not
 * reported, but Run never leaves an incomplete file behind.
 */
QUORVEL_API void QUORVEL_CALL Run(const float* weights,
    const float* const* responseCurves, int32_t weightCount, int32_t width,
    int32_t height, const float* inverseExposures, const char* outputPath,
    int32_t imageCount, const uint8_t* const* images, ProgressCallback progress);

#ifdef __cplusplus
}
#endif

#endif /* QUORVEL_APPLY_RESPONSE_H */
