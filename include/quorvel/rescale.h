/*
 * Quorvel.Rescale: two-pass (rows, then columns) cubic convolution resize of
 * 8-bit RGB buffers and of radiance files.
 *
 * The kernel is Keys' cubic convolution with parameter a (cubicParameter;
 * -0.5 is the usual choice). The sampling grid starts on the first source
 * sample and advances by source/target size per output sample; there is no
 * prefiltering on reduction.
 *
 * Progress: steps 0 .. sourceHeight-1 count source rows (row pass), then
 * sourceHeight .. sourceHeight+targetWidth-1 count result columns (column
 * pass); a step is reported when it is a multiple of progressTotal / 100,
 * where progressTotal = max(100, sourceWidth + sourceHeight) is the total
 * passed with every report. A nonzero result cancels: after a cancel in the
 * row pass target is untouched; after a cancel at column j, columns 0 .. j of
 * target are complete and the rest are as the caller left them.
 *
 * Reading target during a call: at the report of column j (step
 * sourceHeight + j), columns 0 .. j of every row hold their final values
 * and are never written again by the call; nothing else of target is
 * final. The callback runs on the caller's thread and may read those
 * columns as they are. Another thread (a preview, say) may read them too,
 * provided it synchronizes with the callback: the callback publishes the
 * step with a release operation (a C11/C++11 atomic store with
 * memory_order_release or stronger, a mutex unlock, a thread-safe queue)
 * and the reader acquires it (an acquire load, the mutex lock) before
 * reading. The library makes all of its stores to those columns, including
 * any non-temporal ones, visible before it calls the callback, so that
 * pair is all a host needs on any processor. Nobody may write target while
 * the call runs.
 *
 * Floating-point environment: the exports expect the default one, as a
 * program starts with it, and never change it: round to nearest, no
 * flush-to-zero and no denormals-are-zero (x86: MXCSR's FTZ and DAZ clear;
 * 64-bit Arm: FPCR's FZ clear, which AArch64 Linux and Windows start
 * with). A host that changes these modes must restore them around every
 * call; otherwise results differ in their bits (another rounding, or
 * denormal values read or kept as zero).
 */
#ifndef QUORVEL_RESCALE_H
#define QUORVEL_RESCALE_H

#include "quorvel_common.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Resizes a PackedRgb8 image (sourceWidth x sourceHeight) into target
 * (targetWidth x targetHeight x 3 bytes, allocated by the caller). Every
 * sample of both passes is clamped to 0..255 and truncated, not rounded.
 */
QUORVEL_API void QUORVEL_CALL RunRescale_Byte(float cubicParameter,
    const uint8_t* source, uint8_t* target, int32_t sourceWidth,
    int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight,
    ProgressCallback progress);

/*
 * Resizes the radiance file at sourcePath (sourceWidth x sourceHeight pixels
 * of three little-endian floats) into target (targetWidth x targetHeight x 3
 * floats, allocated by the caller). Negative and NaN samples become 0.0;
 * there is no upper bound. A file that cannot be opened leaves target
 * untouched and makes no report.
 */
QUORVEL_API void QUORVEL_CALL RunRescale_Single(float cubicParameter,
    const char* sourcePath, float* target, int32_t sourceWidth,
    int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight,
    ProgressCallback progress);

#ifdef __cplusplus
}
#endif

#endif /* QUORVEL_RESCALE_H */
