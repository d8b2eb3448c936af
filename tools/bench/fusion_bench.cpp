// fusion_bench: quorvel-hdr's exposure fusion beside OpenCV's MergeMertens on
// the same frames (the demo's series: six exposures, 16 s to 1/2048 s):
// how far apart the two pictures are in 8-bit codes, and how long each
// takes, best of several rounds. Where enfuse is installed, the whole
// `quorvel-hdr fuse` command beside enfuse's on the same six PNG files, at
// enfuse's defaults and at Mertens' weights.
//   fusion_bench [--size WxH] [--rounds N] [--exponents C,S,E] [--sheet FILE.png]
// --sheet also writes a contact sheet: the six exposures, our fusion and
// OpenCV's, each shrunk to at most 192 pixels wide.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/photo.hpp>

#include "demo/camera_simulation.h"
#include "demo/contact_sheet.h"
#include "fusion/exposure_fusion.h"
#include "peer_programs.h"
#include "pictures/picture_files.h"
#include "support/command_line.h"
#include "support/exposure_time.h"
#include "support/worker_threads.h"

namespace {

using namespace quorvel_hdr;
using quorvel_bench::Shrunk;

// The demo's noise, the same in every run.
constexpr std::uint64_t kNoiseSeed = 0xbe9c0000u;

struct Timing {
  double seconds = 1e300;     // wall time of the fastest round
  double cpuSeconds = 0.0;    // the processor time of that round, all threads
};

Timing BestRound(int rounds, const std::function<void()>& work) {
  Timing best;
  for (int round = 0; round < rounds; ++round) {
    const std::clock_t cpuStart = std::clock();
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (took.count() < best.seconds) {
      best.seconds = took.count();
      best.cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    }
  }
  return best;
}

// OpenCV's result, code / 255 as ours, clipped and rounded the same way.
RgbImage CodesOf(const cv::Mat& fused) {
  FloatImage values = MakeUnfilledFloatImage(fused.cols, fused.rows);
  for (int y = 0; y < fused.rows; ++y) {
    std::memcpy(values.pixels.data() + static_cast<std::size_t>(y) * fused.cols * 3,
                fused.ptr<float>(y), static_cast<std::size_t>(fused.cols) * 3 * sizeof(float));
  }
  return fusion::FusedCodes(values, 1);
}

struct Difference {
  double mean = 0.0;     // mean |ours - OpenCV's| over every sample, codes
  double interior = 0.0; // the same more than `margin` pixels from the border
  int largest = 0;
  double shareDiffering = 0.0;
};

Difference Compare(const RgbImage& ours, const RgbImage& theirs, int margin) {
  Difference d;
  std::uint64_t sum = 0, differing = 0, interiorSum = 0, interiorCount = 0;
  for (int y = 0; y < ours.height; ++y) {
    for (int x = 0; x < ours.width; ++x) {
      const bool inside = x >= margin && y >= margin && x < ours.width - margin &&
                          y < ours.height - margin;
      for (int c = 0; c < 3; ++c) {
        const std::size_t i = (static_cast<std::size_t>(y) * ours.width + x) * 3 + c;
        const int delta = std::abs(int(ours.pixels[i]) - int(theirs.pixels[i]));
        sum += delta;
        differing += delta != 0;
        d.largest = std::max(d.largest, delta);
        if (inside) {
          interiorSum += delta;
          ++interiorCount;
        }
      }
    }
  }
  const double samples = static_cast<double>(ours.pixels.size());
  d.mean = sum / samples;
  d.shareDiffering = differing / samples;
  d.interior = interiorCount ? static_cast<double>(interiorSum) / interiorCount : 0.0;
  return d;
}

// "C,S,E": the contrast, saturation and well-exposedness exponents.
std::vector<std::string> SplitExponents(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1) {
    parts.push_back(text.substr(start, comma - start));
  }
  parts.push_back(text.substr(start));
  if (parts.size() != 3) throw std::invalid_argument("--exponents takes three numbers, C,S,E");
  return parts;
}

// The whole commands on the same six PNG files, each reading them and
// writing its PNG: quorvel-hdr fuse (Mertens' weights, our defaults) and
// enfuse at its own defaults (well-exposedness 1, saturation 0.2,
// contrast 0) and at Mertens' (all three 1), its result's differences from
// ours in 8-bit codes. enfuse runs on every core (OpenMP's default).
void CompareWithEnfuse(const std::vector<RgbImage>& frames, const RgbImage& ours, int rounds,
                       int margin) {
  const std::string enfuse = quorvel_bench::FindOnPath("enfuse");
  if (enfuse.empty()) {
    std::printf("\nenfuse: not installed (enfuse is not on PATH; Debian's enfuse), not measured\n");
    return;
  }
  const quorvel_bench::ScratchFolder scratch("quorvel-fusion-bench-");
  const std::string& folder = scratch.path();
  std::vector<std::string> files;
  for (std::size_t m = 0; m < frames.size(); ++m) {
    files.push_back(folder + "/frame-" + std::to_string(m) + ".png");
    WriteRgb8(files.back(), frames[m]);
  }
  const std::string log = folder + "/commands.log";
  auto best = [&](std::vector<std::string> words) {
    words.insert(words.end(), files.begin(), files.end());
    double fastest = 1e300;
    for (int round = 0; round < rounds; ++round) {
      fastest = std::min(fastest, quorvel_bench::RunPeer({}, words, log));
    }
    return fastest;
  };
  const std::string tool = std::string(QUORVEL_BENCH_LIBRARY_DIR) + "/quorvel-hdr";
  const double ourSeconds = best({tool, "fuse", "-q", "-f", "-o", folder + "/ours.png"});
  const double defaultSeconds = best({enfuse, "-o", folder + "/enfuse.png"});
  const double mertensSeconds = best({enfuse, "--exposure-weight=1", "--saturation-weight=1",
                                      "--contrast-weight=1", "-o", folder + "/enfuse-mertens.png"});
  const Difference atDefaults = Compare(ours, quorvel_bench::LoadPngAsRgb(folder + "/enfuse.png"), margin);
  const Difference atMertens =
      Compare(ours, quorvel_bench::LoadPngAsRgb(folder + "/enfuse-mertens.png"), margin);
  std::printf("\n| %dx%d, %zu PNG files, the whole command | seconds, best of %d | mean difference "
              "from ours | mean %d px from the borders | largest | samples differing |\n"
              "|---|---|---|---|---|---|\n"
              "| quorvel-hdr fuse | %.3f | — | — | — | — |\n"
              "| enfuse, its defaults | %.3f | %.2f | %.2f | %d | %.1f %% |\n"
              "| enfuse, Mertens' weights (all 1) | %.3f | %.2f | %.2f | %d | %.1f %% |\n",
              ours.width, ours.height, frames.size(), rounds, margin, ourSeconds, defaultSeconds,
              atDefaults.mean, atDefaults.interior, atDefaults.largest,
              100.0 * atDefaults.shareDiffering, mertensSeconds, atMertens.mean,
              atMertens.interior, atMertens.largest, 100.0 * atMertens.shareDiffering);
}

int Main(int argc, char** argv) {
  int width = 6000, height = 4000, rounds = 3;
  fusion::FusionExponents exponents;
  std::string sheetPath;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--size" && i + 1 < argc) {
      ParseSize(argv[++i], "--size", width, height);
    } else if (arg == "--exponents" && i + 1 < argc) {
      const std::vector<std::string> parts = SplitExponents(argv[++i]);
      exponents.contrast = ParseFloat(parts[0], "--exponents");
      exponents.saturation = ParseFloat(parts[1], "--exponents");
      exponents.wellExposedness = ParseFloat(parts[2], "--exponents");
    } else if (arg == "--sheet" && i + 1 < argc) {
      sheetPath = argv[++i];
    } else if (arg == "--rounds" && i + 1 < argc) {
      rounds = ParsePositiveInt(argv[++i], "--rounds");
    } else {
      std::fprintf(stderr, "usage: fusion_bench [--size WxH] [--rounds N] [--exponents C,S,E] "
                           "[--sheet FILE.png]\n");
      return 2;
    }
  }
  std::printf("shooting the demo's series at %dx%d...\n", width, height);
  const DemoSeries series = ShootDemoSeries(width, height, DemoCamera::kSrgb, 0, 0, kNoiseSeed);
  std::vector<RgbBytesView> views;
  // OpenCV is handed the same bytes in the same channel order: its grey
  // (COLOR_RGB2GRAY) then weighs the channels as ours does, and every other
  // measure treats the channels alike.
  std::vector<cv::Mat> mats;
  for (const RgbImage& frame : series.frames) {
    views.push_back(frame.View());
    mats.emplace_back(frame.height, frame.width, CV_8UC3,
                      const_cast<std::uint8_t*>(frame.pixels.data()));
  }
  const int threads = WorkerCount();
  RgbImage ours;
  cv::Mat theirs;
  const Timing ourTiming = BestRound(rounds, [&] {
    ours = fusion::FusedCodes(fusion::FuseExposures(views, exponents, threads), threads);
  });
  cv::Ptr<cv::MergeMertens> mertens = cv::createMergeMertens(
      exponents.contrast, exponents.saturation, exponents.wellExposedness);
  const Timing theirTiming = BestRound(rounds, [&] { mertens->process(mats, theirs); });
  const RgbImage theirCodes = CodesOf(theirs);
  // Whether the two differ at the borders (where pyramids are most apt to
  // part ways) or all over: the mean again, 16 pixels in.
  const int margin = 16;
  const Difference d = Compare(ours, theirCodes, margin);
  std::printf("\n| %dx%d, %zu frames | quorvel-hdr fuse (%d threads) "
              "| OpenCV MergeMertens (%d threads) |\n"
              "|---|---|---|\n"
              "| seconds, best of %d | %.3f | %.3f |\n"
              "| processor seconds of that round | %.2f | %.2f |\n\n",
              width, height, series.frames.size(), threads, cv::getNumThreads(), rounds,
              ourTiming.seconds, theirTiming.seconds, ourTiming.cpuSeconds,
              theirTiming.cpuSeconds);
  std::printf("| difference in 8-bit codes | mean | mean %d px from the borders | largest "
              "| samples differing |\n"
              "|---|---|---|---|---|\n"
              "| ours vs OpenCV | %.4f | %.4f | %d | %.3f %% |\n",
              margin, d.mean, d.interior, d.largest, 100.0 * d.shareDiffering);
  CompareWithEnfuse(series.frames, ours, rounds, margin);
  if (!sheetPath.empty()) {
    const int factor = std::max(1, (width + 191) / 192);
    std::vector<SheetTile> tiles;
    for (std::size_t m = 0; m < series.frames.size(); ++m) {
      tiles.push_back({Shrunk(series.frames[m], factor), Describe(series.times[m])});
    }
    tiles.push_back({Shrunk(ours, factor), "quorvel-hdr fuse"});
    tiles.push_back({Shrunk(theirCodes, factor), "OpenCV Mertens"});
    WriteRgb8(sheetPath, BuildContactSheet(tiles, 4));
    std::printf("\nwrote %s\n", sheetPath.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "fusion_bench: %s\n", error.what());
    return 1;
  }
}
