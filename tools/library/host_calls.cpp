#include "library/host_calls.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "pictures/radiance_file.h"
#include "support/pending_outputs.h"
#include "support/phase_timer.h"
#include "support/progress_bar.h"
#include "support/tool_error.h"


namespace quorvel_hdr {
namespace {

// The libraries count in signed 32-bit integers; every buffer must stay
// below 2^31 elements.
void RequireSizeFits(std::int64_t width, std::int64_t height, const std::string& what) {
  if (width * height * 3 >= std::numeric_limits<std::int32_t>::max()) {
    Fail(what + " of " + std::to_string(width) + "x" + std::to_string(height) +
         " pixels is too large (width x height x 3 must stay below 2^31)");
  }
}

// The progress bar in the libraries' calling convention (__stdcall on 32-bit
// Windows, where the bar's own function is not).
std::uint8_t QUORVEL_CALL ReportToBar(std::int32_t step, std::int32_t total) {
  return ReportProgress(step, total);
}

void RemoveQuietly(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

void MergeToRadianceFile(const QuorvelExports& exports,
                         const std::vector<RgbImage>& exposures,
                         const std::vector<double>& seconds,
                         const CameraTables& tables,
                         const std::string& outputPath) {
  const int width = exposures.empty() ? 0 : exposures[0].width;
  const int height = exposures.empty() ? 0 : exposures[0].height;
  RequireSizeFits(width, height, "an image");
  std::vector<const std::uint8_t*> images;
  std::vector<float> inverseExposures;
  for (std::size_t m = 0; m < exposures.size(); ++m) {
    images.push_back(exposures[m].pixels.data());
    inverseExposures.push_back(static_cast<float>(1.0 / seconds[m]));
  }
  const float* curves[3] = {tables.response[0].data(), tables.response[1].data(),
                            tables.response[2].data()};
  // Registered, so that a second Ctrl-C, which ends the process at once,
  // still removes it.
  PendingOutputs written;
  const std::string scratch = written.ScratchFor(outputPath);
  PhaseScope phase(Phase::kLibraryCalls);
  const std::int64_t pixelCount = static_cast<std::int64_t>(width) * height;
  BeginProgress("merge", pixelCount);
  exports.run(tables.weights.data(), curves, kCodeCount, width, height,
              inverseExposures.data(), scratch.c_str(),
              static_cast<std::int32_t>(images.size()), images.data(),
              ReportToBar);
  if (InterruptRequested()) {
    // The merge removed its file when it stopped; a Ctrl-C after its last
    // report still leaves nothing behind.
    EndProgress(false);
    RemoveQuietly(scratch);
    FailCancelled();
  }
  // The merge reports no failure: a file that is missing or short means
  // the output could not be opened or written.
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(scratch, error);
  const bool complete = !error && size == static_cast<std::uintmax_t>(pixelCount) * 12;
  EndProgress(complete);
  if (!complete) {
    RemoveQuietly(scratch);
    Fail("cannot write " + outputPath + " (the merge wrote " +
         (error ? std::string("no file") : std::to_string(size) + " bytes") +
         ")");
  }
  written.Commit(false);
}

RgbImage RescaleRgb8(const QuorvelExports& exports, const RgbImage& source,
                    int targetWidth, int targetHeight, float cubicParameter,
                    const std::string& label) {
  RequireSizeFits(source.width, source.height, "the source");
  RequireSizeFits(source.height, targetWidth, "the intermediate image");
  RequireSizeFits(targetWidth, targetHeight, "the result");
  RgbImage target = MakeRgbImage(targetWidth, targetHeight);
  PhaseScope phase(Phase::kLibraryCalls);
  BeginProgress(label, static_cast<std::int64_t>(source.height) + targetWidth);
  exports.rescaleByte(cubicParameter, source.pixels.data(), target.pixels.data(),
                      source.width, source.height, targetWidth, targetHeight,
                      ReportToBar);
  const bool cancelled = InterruptRequested();
  EndProgress(!cancelled);
  if (cancelled) FailCancelled();
  return target;
}

FloatImage RescaleRadianceFile(const QuorvelExports& exports,
                              const std::string& path, int sourceWidth,
                              int sourceHeight, int targetWidth,
                              int targetHeight, float cubicParameter,
                              const std::string& label) {
  RequireSizeFits(sourceWidth, sourceHeight, "the source");
  RequireSizeFits(sourceHeight, targetWidth, "the intermediate image");
  RequireSizeFits(targetWidth, targetHeight, "the result");
  // The resize cannot tell a missing or short file from a good one, so the
  // host checks before the call.
  RequireRadianceFileSize(path, sourceWidth, sourceHeight);
  FloatImage target = MakeFloatImage(targetWidth, targetHeight);
  PhaseScope phase(Phase::kLibraryCalls);
  BeginProgress(label, static_cast<std::int64_t>(sourceHeight) + targetWidth);
  exports.rescaleSingle(cubicParameter, path.c_str(), target.pixels.data(),
                        sourceWidth, sourceHeight, targetWidth, targetHeight,
                        ReportToBar);
  const bool cancelled = InterruptRequested();
  EndProgress(!cancelled);
  if (cancelled) FailCancelled();
  return target;
}

}  // namespace quorvel_hdr
