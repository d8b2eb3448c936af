#include "workflow/calibrate_job.h"

#include "calibration/calibrated_response.h"
#include "support/file_checks.h"
#include "support/messages.h"
#include "support/pending_outputs.h"
#include "support/tool_error.h"
#include "workflow/exposure_checks.h"
#include "workflow/picture_steps.h"

namespace quorvel_hdr {

void RunCalibrateJob(const CalibrateJob& job, const CommonOptions& common) {
  if (!imaging::CalibrationAvailable()) {
    Fail(std::string("calibrate: ") + imaging::kNoCalibrationMessage);
  }
  RefuseOverwrites({job.table, job.plot}, common.force);

  std::vector<RgbImage> images = LoadPictures(job.files, common.lenient);
  RequireOneSize(images, job.files);
  const TimesSource source = job.times.empty() ? TimesSource::kExif : TimesSource::kCommandLine;
  const std::vector<ExposureTime> times =
      job.times.empty() ? ExposureTimesFromExif(job.files) : job.times;
  CreateOutputFolders({job.table, job.plot});

  Bracket bracket = InMergeOrder(std::move(images), times, job.files);
  NoteFrames(bracket);
  RequireTimesAgree(bracket, source, job.trustTimes);
  if (job.align) AlignBracket(bracket, true);
  const ResponseCurves curves = CalibrateBracket(bracket, job.method, true);
  std::string comment = std::string("quorvel-hdr calibrate --method ") +
                        CalibrationMethodName(job.method) + (job.align ? " --align" : "") + "\n";
  for (std::size_t m = 0; m < bracket.frames.size(); ++m) {
    comment += bracket.names[m] + " " + Describe(bracket.times[m]) + "\n";
  }
  PendingOutputs pending;
  WriteResponseFiles(pending, job.table, job.plot, curves, comment);
  pending.Commit();
  Note("Wrote %s (merge with it: quorvel-hdr merge --response %s) and its plot %s\n",
       job.table.c_str(), job.table.c_str(), job.plot.c_str());
  if (common.verbose) PrintVerboseReport();
}

}  // namespace quorvel_hdr
