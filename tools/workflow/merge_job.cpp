#include "workflow/merge_job.h"

#include <algorithm>

#include "calibration/calibrated_response.h"
#include "imaging/camera_tables.h"
#include "library/library_loader.h"
#include "support/file_checks.h"
#include "support/messages.h"
#include "support/pending_outputs.h"
#include "support/tool_error.h"
#include "workflow/exposure_checks.h"
#include "workflow/picture_steps.h"

namespace quorvel_hdr {
namespace {

// "Wrote A, B and C": every file the merge wrote, with what a user needs
// to know of it.
void NoteWritten(const MergeJob& job, const MergeOutputs& outputs, const Bracket& bracket) {
  std::vector<std::string> written;
  if (!outputs.radiance.empty()) {
    written.push_back(outputs.radiance + " (" + std::to_string(bracket.Width()) + "x" +
                      std::to_string(bracket.Height()) + "; resize it with --source-size " +
                      std::to_string(bracket.Width()) + "x" + std::to_string(bracket.Height()) +
                      ")");
  }
  for (const std::string* path : {&outputs.hdr, &outputs.exr}) {
    if (!path->empty()) written.push_back(*path);
  }
  if (job.calibrate) {
    written.push_back(outputs.responseTable + " (the calibrated response)");
    written.push_back(outputs.responsePlot);
  }
  if (!job.deghostMask.empty()) {
    written.push_back(job.deghostMask + " (where ghosts were removed)");
  }
  for (const std::string* path : {&outputs.preview, &outputs.jpegPreview}) {
    if (!path->empty()) written.push_back(*path);
  }
  std::string list;
  for (std::size_t i = 0; i < written.size(); ++i) {
    list += (i == 0 ? "" : i + 1 == written.size() ? " and " : ", ") + written[i];
  }
  Note("Wrote %s\n", list.c_str());
}

}  // namespace

void RunMergeJob(const MergeJob& job, const CommonOptions& common) {
  if (job.calibrate && !imaging::CalibrationAvailable()) {
    Fail(std::string("merge: ") + imaging::kNoCalibrationMessage);
  }
  CameraTables tables = DefaultCameraTables();
  if (!job.weightsFile.empty()) LoadWeightsFile(job.weightsFile, tables);
  if (!job.responseFile.empty()) LoadResponseFile(job.responseFile, tables);

  const MergeOutputs outputs = MergeOutputsFor(job.prefix, job.calibrate, job.outputs);
  std::vector<std::string> asked = outputs.All();
  if (!job.deghostMask.empty()) asked.push_back(job.deghostMask);
  RefuseOverwrites(asked, common.force);

  std::vector<RgbImage> images = LoadPictures(job.files, common.lenient);
  RequireOneSize(images, job.files);
  const TimesSource source = job.times.empty() ? TimesSource::kExif : TimesSource::kCommandLine;
  const std::vector<ExposureTime> times =
      job.times.empty() ? ExposureTimesFromExif(job.files) : job.times;
  const QuorvelExports exports = LoadQuorvelExports(common.libraryDir);
  CreateOutputFolders(asked);

  Bracket bracket = InMergeOrder(std::move(images), times, job.files);
  NoteFrames(bracket);
  RequireTimesAgree(bracket, source, job.trustTimes);
  if (job.align) AlignBracket(bracket, true);
  // Every output waits under its scratch name until all are whole: a merge
  // that fails or is cancelled half way leaves none of them, and the files
  // of an earlier run as they were.
  PendingOutputs pending;
  // The library writes its merge to a file; unless it was asked for, that
  // file stays a scratch file, removed when the merge ends whichever way.
  PendingOutputs unkept;
  const std::string radiancePath = outputs.radiance.empty()
                                       ? unkept.ScratchFor(job.prefix + ".radiance")
                                       : pending.ScratchFor(outputs.radiance);
  if (job.calibrate) {
    tables.response = CalibrateBracket(bracket, job.method, true);
    WriteResponseFiles(pending, outputs.responseTable, outputs.responsePlot, tables.response,
                       std::string("quorvel-hdr merge --calibrate --method ") +
                           CalibrationMethodName(job.method));
  }
  if (job.deghost) {
    int reference = -1;
    if (job.deghostReference > 0) {
      const std::vector<std::size_t> order = MergeOrder(times);
      const std::size_t given = static_cast<std::size_t>(job.deghostReference - 1);
      reference = static_cast<int>(std::find(order.begin(), order.end(), given) - order.begin());
    }
    RemoveBracketGhosts(bracket, tables, reference, pending, job.deghostMask, true);
  }
  const FloatImage merged =
      MergeBracket(exports, bracket, tables, radiancePath, !job.keepFallback, true);
  // The JPEG preview carries the capture time of the middle exposure.
  WriteMergedPictures(pending, exports, merged, outputs,
                      job.exrFloat ? ExrPixelType::kFloat : ExrPixelType::kHalf, kPreviewWidth,
                      WritingFor(job.jpegQuality, bracket.names[bracket.names.size() / 2]));
  pending.Commit();
  NoteWritten(job, outputs, bracket);
  if (common.verbose) PrintVerboseReport();
}

}  // namespace quorvel_hdr
