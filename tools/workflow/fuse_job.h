// A bracket fused straight into a picture to look at (exposure fusion,
// with no radiance in between): what `quorvel-hdr fuse` runs once its
// options are read.
#ifndef QUORVEL_TOOLS_WORKFLOW_FUSE_JOB_H
#define QUORVEL_TOOLS_WORKFLOW_FUSE_JOB_H

#include <string>
#include <vector>

#include "fusion/exposure_fusion.h"
#include "pictures/picture_codecs.h"
#include "support/command_line.h"

namespace quorvel_hdr {

struct FuseJob {
  std::vector<std::string> files;  // two or more, in any order
  std::string output = "fused.png";  // a .png or .jpg
  fusion::FusionExponents exponents;
  bool align = false, deghost = false;
  int jpegQuality = kJpegQuality;
};

// Reads the frames, aligns them and removes ghosts as asked (the frames
// ordered by brightness, their exposures estimated from them: a fusion is
// given no times), fuses them and writes the picture whole, a JPEG with
// the capture time of the middle frame as given; refuses to overwrite it
// unless common.force.
void RunFuseJob(const FuseJob& job, const CommonOptions& common);

}  // namespace quorvel_hdr

#endif
