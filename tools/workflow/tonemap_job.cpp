#include "workflow/tonemap_job.h"

#include <stdexcept>

#include "pictures/picture_files.h"
#include "repair/non_finite_samples.h"
#include "support/file_checks.h"
#include "support/messages.h"
#include "support/pending_outputs.h"
#include "support/phase_timer.h"
#include "support/tool_error.h"
#include "support/worker_threads.h"

namespace quorvel_hdr {

void RunTonemapJob(const TonemapJob& job, const CommonOptions& common) {
  using imaging::ToneOperator;
  RefuseOverwrites({job.output}, common.force);
  FloatImage radiance =
      LoadRadiance(job.input, job.inputKind, job.sourceWidth, job.sourceHeight, common.lenient);
  const imaging::NonFiniteSamples nonFinite = imaging::FillNonFinite(radiance);
  if (!nonFinite.Empty()) {
    Warn(job.input + ": " + nonFinite.Describe() + "; the tone map's statistics leave them out "
         "(each is taken as its neighbours' mean), and they are shown as +Inf at the "
         "brightest output, NaN and -Inf black");
  }
  CreateOutputFolders({job.output});

  RgbImage picture;
  try {
    PhaseScope phase(Phase::kToneMap);
    const int threads = WorkerCount();
    switch (job.op) {
      case ToneOperator::kReinhardGlobal:
        picture = imaging::ToneMapReinhardGlobal(radiance.View(), job.reinhard, threads);
        break;
      case ToneOperator::kReinhardLocal:
        picture = imaging::ToneMapReinhardLocal(radiance.View(), job.local, threads);
        break;
      case ToneOperator::kDrago:
        picture = imaging::ToneMapDrago(radiance.View(), job.drago, threads);
        break;
      case ToneOperator::kDurand:
        picture = imaging::ToneMapDurand(radiance.View(), job.durand, threads);
        break;
    }
  } catch (const std::invalid_argument& error) {
    FailUsage(std::string("tonemap: ") + error.what());
  }
  imaging::PaintNonFinite(nonFinite, picture);
  {
    PhaseScope phase(Phase::kEncode);
    PendingOutputs pending;
    const PictureWriting writing = WritingFor(job.jpegQuality, "");
    pending.Write(job.output, [&](const std::string& file) { WriteRgb8(file, picture, writing); });
    pending.Commit();
  }
  Note("Wrote %s (%dx%d, %s)\n", job.output.c_str(), picture.width, picture.height,
       imaging::ToneOperatorName(job.op));
  if (common.verbose) PrintVerboseReport();
}

}  // namespace quorvel_hdr
