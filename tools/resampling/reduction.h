// Resizing through the library's cubic with reductions kept free of
// aliasing: a reduction beyond 2x along a side is first box-shrunk by the
// tool (box_shrink.h), and the library's cubic does the rest, at most 2x;
// the shrink-then-reduce scheme of libvips. ResizeMode::kExact hands the
// source to the library as it is, for the library's own result.
//
// The box means sit at the middle of their boxes, where the library's grid
// puts its first result sample on the first source sample: a shrunk result
// lies (factor - 1) / 2 source pixels further right and down than the
// library's own, nearer the middle of what each result pixel stands for.
#ifndef QUORVEL_TOOLS_RESAMPLING_REDUCTION_H
#define QUORVEL_TOOLS_RESAMPLING_REDUCTION_H

#include <string>

#include "imaging/image_types.h"
#include "library/library_loader.h"

namespace quorvel_hdr {
namespace resampling {

enum class ResizeMode {
  kShrinkFirst,  // box-shrink reductions beyond 2x, then the library's cubic
  kExact,        // the library's cubic alone, as it is specified
};

RgbImage ResizeRgb8(const QuorvelExports& exports, const RgbImage& source, int targetWidth,
                    int targetHeight, float cubicParameter, const std::string& label,
                    ResizeMode mode);

// The radiance file at path holds sourceWidth x sourceHeight pixels. A
// shrink reads it, and hands the library the shrunk picture as a scratch
// radiance file beside scratchBeside, removed on every way out.
FloatImage ResizeRadianceFile(const QuorvelExports& exports, const std::string& path,
                              int sourceWidth, int sourceHeight, int targetWidth,
                              int targetHeight, float cubicParameter, const std::string& label,
                              ResizeMode mode, const std::string& scratchBeside);

}  // namespace resampling
}  // namespace quorvel_hdr

#endif
