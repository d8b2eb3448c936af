#include "workflow/fuse_job.h"

#include <cstdint>
#include <stdexcept>
#include <utility>

#include "ghosts/ghost_removal.h"
#include "imaging/camera_tables.h"
#include "pictures/picture_files.h"
#include "support/file_checks.h"
#include "support/messages.h"
#include "support/pending_outputs.h"
#include "support/phase_timer.h"
#include "support/progress_bar.h"
#include "support/tool_error.h"
#include "support/worker_threads.h"
#include "workflow/merge_steps.h"
#include "workflow/picture_steps.h"

namespace quorvel_hdr {
namespace {

// The frames in the order the alignment wants a bracket, brightest first
// as a merge's is longest exposure first: a fusion is given no exposure
// times, and a frame's mean code orders a bracket as its times would.
Bracket InBrightnessOrder(std::vector<RgbImage> frames, const std::vector<std::string>& names) {
  std::vector<ExposureTime> brightness;
  for (const RgbImage& frame : frames) {
    std::uint64_t sum = 0;
    for (std::uint8_t code : frame.pixels) sum += code;
    // Positive, as a time must be; the empty text tells the notes there is
    // no time to show.
    brightness.push_back({1.0 + static_cast<double>(sum) / frame.pixels.size(), ""});
  }
  return InMergeOrder(std::move(frames), brightness, names);
}

}  // namespace

void RunFuseJob(const FuseJob& job, const CommonOptions& common) {
  RefuseOverwrites({job.output}, common.force);
  std::vector<RgbImage> images = LoadPictures(job.files, common.lenient);
  RequireOneSize(images, job.files);

  std::vector<RgbImage> frames;
  if (job.align || job.deghost) {
    Bracket bracket = InBrightnessOrder(std::move(images), job.files);
    if (job.align) AlignBracket(bracket, true);
    if (job.deghost) {
      // With no times, the frames' exposures relative to each other are
      // estimated from the frames themselves, through the sRGB curve.
      const CameraTables tables = DefaultCameraTables();
      const std::vector<double> exposures = ghosts::EstimatedExposures(bracket.frames, tables);
      for (std::size_t m = 0; m < exposures.size(); ++m) bracket.times[m] = {exposures[m], ""};
      PendingOutputs none;
      RemoveBracketGhosts(bracket, tables, -1, none, "", true);
    }
    frames = std::move(bracket.frames);
  } else {
    frames = std::move(images);
  }
  // Only now that the frames are read, checked and aligned.
  CreateOutputFolders({job.output});
  std::vector<RgbBytesView> views;
  for (const RgbImage& frame : frames) views.push_back(frame.View());
  RgbImage picture;
  try {
    PhaseScope phase(Phase::kFuse);
    const int threads = WorkerCount();
    picture = fusion::FusedCodes(fusion::FuseExposures(views, job.exponents, threads), threads);
  } catch (const std::invalid_argument& error) {
    Fail(std::string("fuse: ") + error.what());
  }
  // The fusion reports no progress and is not stopped midway; a Ctrl-C
  // during it still leaves nothing written.
  if (InterruptRequested()) FailCancelled();
  {
    PhaseScope phase(Phase::kEncode);
    // A JPEG carries the capture time of the middle frame as given.
    PendingOutputs pending;
    pending.Write(job.output, [&](const std::string& file) {
      WriteRgb8(file, picture, WritingFor(job.jpegQuality, job.files[job.files.size() / 2]));
    });
    pending.Commit();
  }
  Note("Wrote %s (%dx%d, %d exposures fused)\n", job.output.c_str(), picture.width,
       picture.height, static_cast<int>(frames.size()));
  if (common.verbose) PrintVerboseReport();
}

}  // namespace quorvel_hdr
