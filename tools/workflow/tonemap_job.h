// Radiance tone-mapped into a picture to look at: what `quorvel-hdr
// tonemap` runs once its options are read and checked.
#ifndef QUORVEL_TOOLS_WORKFLOW_TONEMAP_JOB_H
#define QUORVEL_TOOLS_WORKFLOW_TONEMAP_JOB_H

#include <string>

#include "pictures/picture_codecs.h"
#include "support/command_line.h"
#include "tonemap/tone_operators.h"
#include "workflow/picture_steps.h"

namespace quorvel_hdr {

struct TonemapJob {
  std::string input;   // an .hdr, .exr or radiance file, as inputKind says
  std::string output;  // a .png or .jpg
  PictureKind inputKind = PictureKind::kHdr;
  int sourceWidth = 0, sourceHeight = 0;  // a radiance file's size
  imaging::ToneOperator op = imaging::kDefaultToneOperator;
  // The options of each operator; only op's are used.
  imaging::ReinhardGlobalOptions reinhard;
  imaging::ReinhardLocalOptions local;
  imaging::DragoOptions drago;
  imaging::DurandOptions durand;
  int jpegQuality = kJpegQuality;
};

// Reads the radiance, leaves its non-finite samples out of the operator's
// statistics (with a warning) and shows them as +Inf at the brightest, NaN
// and -Inf black, tone-maps it and writes the picture whole; refuses to
// overwrite it unless common.force. An operator's option out of its range
// is a usage error.
void RunTonemapJob(const TonemapJob& job, const CommonOptions& common);

}  // namespace quorvel_hdr

#endif
