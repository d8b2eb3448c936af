// A picture or radiance resized through the library's rescale: what
// `quorvel-hdr resize` runs once its options are read and checked.
#ifndef QUORVEL_TOOLS_WORKFLOW_RESIZE_JOB_H
#define QUORVEL_TOOLS_WORKFLOW_RESIZE_JOB_H

#include <string>

#include "pictures/picture_codecs.h"
#include "resampling/reduction.h"
#include "support/command_line.h"
#include "workflow/picture_steps.h"

namespace quorvel_hdr {

struct ResizeJob {
  std::string input, output;
  // What each holds: an 8-bit picture resizes into a .png or .jpg, radiance
  // (an .hdr, .exr or radiance file) into one of those three.
  PictureKind inputKind = PictureKind::kRgb8, outputKind = PictureKind::kRgb8;
  int sourceWidth = 0, sourceHeight = 0;  // a radiance file's size
  // The new size: width and height (one may be 0, kept in the aspect
  // ratio), or both sides times scale when scale is above 0.
  int width = 0, height = 0;
  double scale = 0.0;
  float cubic = kDefaultCubic;
  resampling::ResizeMode mode = resampling::ResizeMode::kShrinkFirst;
  bool exrFloat = false;  // an .exr output in 32-bit floats
  int jpegQuality = kJpegQuality;
};

// Reads the input (the non-finite samples of radiance resized as the mean
// of their finite neighbours, with a warning), resizes it with the library
// loaded from common.libraryDir and writes the output whole; refuses to
// overwrite it unless common.force. A JPEG output carries an 8-bit input's
// capture time.
void RunResizeJob(const ResizeJob& job, const CommonOptions& common);

}  // namespace quorvel_hdr

#endif
