// The merge of a run of consecutive pixels into their records (three floats
// each, in pixel order), by each of the merge paths.
#ifndef QUORVEL_MERGE_MERGE_PIXELS_H
#define QUORVEL_MERGE_MERGE_PIXELS_H

#include <cstdint>

#include "merge/merge_inputs.h"
#include "merge/merge_tables.h"

// The vector paths exist on x86 CPUs only; elsewhere the level check never
// asks for them.
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || \
    defined(_M_IX86)
#define QUORVEL_MERGE_X86 1
#endif

// For the small helpers of the vector paths, which must not stay calls.
#if defined(_MSC_VER)
#define QUORVEL_FORCE_INLINE __forceinline
#else
#define QUORVEL_FORCE_INLINE inline __attribute__((always_inline))
#endif

namespace quorvel {

// Step by step, one pixel at a time; codeTriples holds 3 * imageCount bytes.
void MergePixelsPlain(const MergeInputs& inputs, int64_t first, int64_t count,
                      uint8_t* codeTriples, float* records);

// Through the per-call tables, one pixel at a time.
void MergePixelsWithTables(const MergeInputs& inputs, const MergeTables& tables,
                           int64_t first, int64_t count, float* records);

// Through the per-call tables, four pixels at a time with the baseline
// vector instructions of x86-64; the pixels left over at the end go through
// MergePixelsWithTables.
#if defined(QUORVEL_MERGE_X86)
void MergePixelsSse2(const MergeInputs& inputs, const MergeTables& tables,
                     int64_t first, int64_t count, float* records);

// Through the per-call tables, eight pixels at a time; the pixels left over
// at the end go through MergePixelsWithTables. Only on CPUs with AVX2.
void MergePixelsAvx2(const MergeInputs& inputs, const MergeTables& tables,
                     int64_t first, int64_t count, float* records);
#endif

}  // namespace quorvel

#endif
