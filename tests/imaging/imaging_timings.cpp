// Not a test: times each imaging step on a synthetic six-frame series at a
// photo size (default 6000x4000), for the figures in tools/imaging/README.md.
//   imaging_timings [WIDTH HEIGHT [THREADS]]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "pictures/exr_file.h"
#include "alignment/frame_alignment.h"
#include "calibration/response_debevec.h"
#include "calibration/response_robertson.h"
#include "synthetic_series.h"
#include "tonemap/tone_operators.h"
#include "repair/unweighted_pixels.h"

using namespace quorvel_hdr;
using namespace quorvel_hdr::imaging;
using namespace quorvel_test;

namespace {

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int width = argc > 2 ? std::atoi(argv[1]) : 6000;
  const int height = argc > 2 ? std::atoi(argv[2]) : 4000;
  const int threads = argc > 3 ? std::atoi(argv[3]) : 6;
  const int margin = 40;
  const std::vector<double> seconds = {16.0, 2.0, 0.25, 1.0 / 32, 1.0 / 256, 1.0 / 2048};
  const FloatImage scene = TexturedScene(width + 2 * margin, height + 2 * margin, 16.0, 3);
  std::mt19937 generator(1);
  std::uniform_int_distribution<int> offset(-32, 32);
  std::vector<RgbImage> frames;
  std::vector<FrameShift> truth;
  const int reference = MiddleExposure(seconds);
  for (std::size_t m = 0; m < seconds.size(); ++m) {
    FrameShift o{offset(generator), offset(generator)};
    if (static_cast<int>(m) == reference) o = FrameShift{};
    truth.push_back({-o.dx, -o.dy});
    frames.push_back(Photograph(scene, Shot{seconds[m], margin + o.dx, margin + o.dy}, width,
                                height, FilmCamera(), 0.01, 10 + m));
  }
  const ExposureSeries series = SeriesOf(frames, seconds);
  std::printf("%dx%d, %zu frames, %d threads\n", width, height, frames.size(), threads);

  auto start = std::chrono::steady_clock::now();
  const SeriesAlignment alignment = AlignSeries(series, AlignmentOptions{}, threads);
  std::printf("align:            %.3f s\n", Since(start));
  int exact = 0;
  for (std::size_t m = 0; m < truth.size(); ++m) {
    exact += alignment.shifts[m] == truth[m];
    std::printf("  frame %zu: found (%d, %d), true (%d, %d), evidence %.3f\n", m,
                alignment.shifts[m].dx, alignment.shifts[m].dy, truth[m].dx, truth[m].dy,
                alignment.evidence[m]);
  }
  std::printf("  %d of %zu exact\n", exact, truth.size());
  start = std::chrono::steady_clock::now();
  std::vector<RgbBytesView> views;
  for (const RgbImage& frame : frames) views.push_back(frame.View());
  const AlignedFrames aligned = CropToOverlap(views, alignment.shifts, threads);
  std::printf("crop to overlap:  %.3f s (%dx%d)\n", Since(start), aligned.width, aligned.height);
  const ExposureSeries alignedSeries = SeriesOf(aligned.frames, seconds);

  start = std::chrono::steady_clock::now();
  const CalibratedResponse debevec = CalibrateDebevec(alignedSeries, DebevecOptions{}, threads);
  std::printf("Debevec:          %.3f s\n", Since(start));
  start = std::chrono::steady_clock::now();
  const CalibratedResponse robertson = CalibrateRobertson(alignedSeries, RobertsonOptions{}, threads);
  std::printf("Robertson:        %.3f s (%d rounds)\n", Since(start), robertson.iterations[1]);

  // A stand-in for the merge's result, for the steps after it.
  FloatImage radiance{aligned.width, aligned.height,
                     quorvel_hdr::PixelVector<float>(static_cast<std::size_t>(aligned.width) * aligned.height * 3)};
  for (std::size_t i = 0; i < radiance.pixels.size(); ++i) {
    radiance.pixels[i] = debevec.curves[i % 3][aligned.frames[2].pixels[i]] / static_cast<float>(seconds[2]);
  }
  CodeTable weights = DebevecHatWeights();
  start = std::chrono::steady_clock::now();
  const UnweightedPixels found = RepairUnweightedPixels(alignedSeries, weights, debevec.curves,
                                                        radiance.pixels.data(), UnweightedRepair::kRepair, threads);
  std::printf("repair:           %.3f s (%lld pixels)\n", Since(start), static_cast<long long>(found.pixels));
  for (quorvel_hdr::ExrCompression compression :
       {quorvel_hdr::ExrCompression::kZip, quorvel_hdr::ExrCompression::kPiz,
        quorvel_hdr::ExrCompression::kRle}) {
    for (quorvel_hdr::ExrPixelType type : {quorvel_hdr::ExrPixelType::kHalf, quorvel_hdr::ExrPixelType::kFloat}) {
      quorvel_hdr::ExrWriteOptions options;
      options.compression = compression;
      options.pixelType = type;
      options.threads = threads;
      start = std::chrono::steady_clock::now();
      quorvel_hdr::WriteExr("/tmp/imaging-timings.exr", radiance.pixels.data(), radiance.width,
                            radiance.height, options);
      const double written = Since(start);
      start = std::chrono::steady_clock::now();
      quorvel_hdr::ReadExr("/tmp/imaging-timings.exr", threads);
      std::printf("EXR %s %s: write %.3f s, read %.3f s\n",
                  compression == quorvel_hdr::ExrCompression::kZip ? "zip" :
                  compression == quorvel_hdr::ExrCompression::kPiz ? "piz" : "rle",
                  type == quorvel_hdr::ExrPixelType::kHalf ? "half " : "float", written, Since(start));
    }
  }
  std::remove("/tmp/imaging-timings.exr");
  for (ToneOperator op : {ToneOperator::kReinhardGlobal, ToneOperator::kReinhardLocal,
                          ToneOperator::kDrago, ToneOperator::kDurand}) {
    start = std::chrono::steady_clock::now();
    ToneMapWith(op, radiance.View(), threads);
    std::printf("tone map %-15s %.3f s\n", ToneOperatorName(op), Since(start));
  }
  return 0;
}
