// The camera's response recovered from the user's bracketed series and
// written as a response file with its plot: what `quorvel-hdr calibrate`
// runs once its options are read.
#ifndef QUORVEL_TOOLS_WORKFLOW_CALIBRATE_JOB_H
#define QUORVEL_TOOLS_WORKFLOW_CALIBRATE_JOB_H

#include <string>
#include <vector>

#include "support/command_line.h"
#include "support/exposure_time.h"
#include "workflow/merge_steps.h"

namespace quorvel_hdr {

struct CalibrateJob {
  std::vector<std::string> files;   // at least two
  std::vector<ExposureTime> times;  // one per file as given; empty: each file's EXIF time
  std::string table = "response.txt";
  std::string plot;  // beside the table (ResponsePlotPath), never the table itself
  CalibrationMethod method = CalibrationMethod::kDebevec;
  bool align = false, trustTimes = false;
};

// Reads the frames and their times, checks the times against the frames,
// aligns as asked, recovers the response and writes the table and its plot
// together once both are whole; refuses to overwrite them unless
// common.force. Fails in a build without the solvers.
void RunCalibrateJob(const CalibrateJob& job, const CommonOptions& common);

}  // namespace quorvel_hdr

#endif
