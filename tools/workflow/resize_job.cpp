#include "workflow/resize_job.h"

#include <optional>
#include <utility>

#include "library/library_loader.h"
#include "pictures/exr_file.h"
#include "pictures/picture_files.h"
#include "pictures/radiance_file.h"
#include "pictures/rgbe_writer.h"
#include "repair/non_finite_samples.h"
#include "support/file_checks.h"
#include "support/messages.h"
#include "support/pending_outputs.h"
#include "support/phase_timer.h"

namespace quorvel_hdr {

void RunResizeJob(const ResizeJob& job, const CommonOptions& common) {
  const std::string& input = job.input;
  const std::string& output = job.output;
  const bool floatPath = job.inputKind != PictureKind::kRgb8;
  RefuseOverwrites({output}, common.force);

  int sourceWidth = job.sourceWidth, sourceHeight = job.sourceHeight;
  RgbImage rgb;
  FloatImage hdr;
  std::optional<PhaseScope> decoding(Phase::kDecode);
  if (job.inputKind == PictureKind::kRgb8) {
    rgb = std::move(LoadPictures({input}, common.lenient).front());
    sourceWidth = rgb.width;
    sourceHeight = rgb.height;
  } else if (job.inputKind == PictureKind::kHdr || job.inputKind == PictureKind::kExr) {
    hdr = LoadRadiance(input, job.inputKind, 0, 0, common.lenient);
    sourceWidth = hdr.width;
    sourceHeight = hdr.height;
  } else {
    RequireRadianceFileSize(input, sourceWidth, sourceHeight);
    // Read whole only when it holds a sample that is no number.
    if (!RadianceFileIsFinite(input)) hdr = ReadRadianceFile(input, sourceWidth, sourceHeight);
  }
  // The kernel would spread a non-finite sample over its taps (one +Inf
  // became 27): each is resized as the mean of its finite neighbours.
  const imaging::NonFiniteSamples nonFinite = imaging::FillNonFinite(hdr);
  if (!nonFinite.Empty()) {
    Warn(input + ": " + nonFinite.Describe() + "; each was resized as the mean of its finite "
         "neighbours (0 when it has none), so that none spreads into the pixels around it");
  }
  decoding.reset();
  int width = job.width, height = job.height;
  if (job.scale > 0.0) {
    width = DerivedSide(sourceWidth * job.scale);
    height = DerivedSide(sourceHeight * job.scale);
  }
  FitSize(sourceWidth, sourceHeight, width, height);
  const QuorvelExports exports = LoadQuorvelExports(common.libraryDir);
  CreateOutputFolders({output});

  // The rescale reads radiance files only: an .hdr or .exr input is handed
  // to it as a scratch copy, which is never committed and so removed on
  // every way out.
  PendingOutputs copies, pending;
  std::string radiancePath = input;
  if (!hdr.pixels.empty()) {
    copies.Write(output, [&](const std::string& file) {
      radiancePath = file;
      WriteRadianceFile(file, hdr);
    });
  }
  if (!floatPath) {
    const RgbImage result =
        resampling::ResizeRgb8(exports, rgb, width, height, job.cubic, "resize", job.mode);
    PhaseScope phase(Phase::kEncode);
    // A picture resized keeps its capture time.
    const PictureWriting writing = WritingFor(job.jpegQuality, input);
    pending.Write(output, [&](const std::string& file) { WriteRgb8(file, result, writing); });
  } else {
    const FloatImage result =
        resampling::ResizeRadianceFile(exports, radiancePath, sourceWidth, sourceHeight, width,
                                       height, job.cubic, "resize", job.mode, output);
    if (job.outputKind == PictureKind::kExr) {
      ExrWriteReport report;
      {
        PhaseScope phase(Phase::kEncodeExr);
        pending.Write(output, [&](const std::string& file) {
          report = WriteExrPicture(file, result,
                                   job.exrFloat ? ExrPixelType::kFloat : ExrPixelType::kHalf);
        });
      }
      WarnAboutClampedSamples(output, report);
    } else {
      PhaseScope phase(Phase::kEncode);
      pending.Write(output, [&](const std::string& file) {
        if (job.outputKind == PictureKind::kHdr) {
          WriteHdr(file, result);
        } else {
          WriteRadianceFile(file, result);
        }
      });
    }
  }
  pending.Commit();
  Note("Wrote %s (%dx%d from %dx%d)\n", output.c_str(), width, height, sourceWidth,
       sourceHeight);
  if (common.verbose) PrintVerboseReport();
}

}  // namespace quorvel_hdr
