#include "resampling/reduction.h"


#include "library/host_calls.h"
#include "pictures/radiance_file.h"
#include "resampling/box_shrink.h"
#include "support/pending_outputs.h"
#include "support/phase_timer.h"
#include "support/worker_threads.h"

namespace quorvel_hdr {
namespace resampling {
namespace {

struct Factors {
  int x = 1;
  int y = 1;
  bool Shrink() const { return x > 1 || y > 1; }
};

Factors FactorsFor(ResizeMode mode, int sourceWidth, int sourceHeight, int targetWidth,
                   int targetHeight) {
  if (mode == ResizeMode::kExact) return {};
  return {ShrinkFactor(sourceWidth, targetWidth), ShrinkFactor(sourceHeight, targetHeight)};
}

}  // namespace

RgbImage ResizeRgb8(const QuorvelExports& exports, const RgbImage& source, int targetWidth,
                    int targetHeight, float cubicParameter, const std::string& label,
                    ResizeMode mode) {
  const Factors factors = FactorsFor(mode, source.width, source.height, targetWidth, targetHeight);
  if (!factors.Shrink()) {
    return RescaleRgb8(exports, source, targetWidth, targetHeight, cubicParameter, label);
  }
  RgbImage shrunk;
  {
    PhaseScope phase(Phase::kShrink);
    shrunk = BoxShrinkRgb8(source.View(), factors.x, factors.y, WorkerCount());
  }
  return RescaleRgb8(exports, shrunk, targetWidth, targetHeight, cubicParameter, label);
}

FloatImage ResizeRadianceFile(const QuorvelExports& exports, const std::string& path,
                              int sourceWidth, int sourceHeight, int targetWidth,
                              int targetHeight, float cubicParameter, const std::string& label,
                              ResizeMode mode, const std::string& scratchBeside) {
  const Factors factors = FactorsFor(mode, sourceWidth, sourceHeight, targetWidth, targetHeight);
  if (!factors.Shrink()) {
    return RescaleRadianceFile(exports, path, sourceWidth, sourceHeight, targetWidth,
                               targetHeight, cubicParameter, label);
  }
  // Never committed: the scratch file goes on every way out, a Ctrl-C's
  // included.
  PendingOutputs scratchFiles;
  const std::string scratch = scratchFiles.ScratchFor(scratchBeside);
  FloatImage shrunk;
  {
    PhaseScope phase(Phase::kShrink);
    const FloatImage source = ReadRadianceFile(path, sourceWidth, sourceHeight);
    shrunk = BoxShrinkFloats(source.View(), factors.x, factors.y, WorkerCount());
    WriteRadianceFile(scratch, shrunk);
  }
  return RescaleRadianceFile(exports, scratch, shrunk.width, shrunk.height, targetWidth,
                             targetHeight, cubicParameter, label);
}

}  // namespace resampling
}  // namespace quorvel_hdr
