// A merge of the user's own bracketed series, from the files to the
// outputs chosen: what `quorvel-hdr merge` runs once its options are read.
#ifndef QUORVEL_TOOLS_WORKFLOW_MERGE_JOB_H
#define QUORVEL_TOOLS_WORKFLOW_MERGE_JOB_H

#include <string>
#include <vector>

#include "pictures/picture_codecs.h"
#include "support/command_line.h"
#include "support/exposure_time.h"
#include "workflow/merge_steps.h"

namespace quorvel_hdr {

struct MergeJob {
  std::vector<std::string> files;
  std::vector<ExposureTime> times;  // one per file as given; empty: each file's EXIF time
  std::string prefix = "merged";
  std::string weightsFile, responseFile;  // empty: the default tables
  std::string outputs = DefaultMergeOutputs();  // an --outputs list
  int jpegQuality = kJpegQuality;
  bool calibrate = false;
  CalibrationMethod method = CalibrationMethod::kDebevec;
  bool align = false, trustTimes = false, keepFallback = false, exrFloat = false;
  bool deghost = false;
  int deghostReference = 0;  // 1.. the file so named, 0 the best exposed over what moved
  std::string deghostMask;   // empty: no mask written
};

// Reads the frames and their times, checks the times against the frames,
// aligns, calibrates and removes ghosts as asked, merges with the library
// and writes the outputs chosen, all together once all are whole (none of
// them, and the files of an earlier run as they were, when it fails);
// refuses to overwrite a file unless common.force. Notes each step and
// what was written; fails with a message that names the merge.
void RunMergeJob(const MergeJob& job, const CommonOptions& common);

}  // namespace quorvel_hdr

#endif
