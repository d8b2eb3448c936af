// resize_bench: reductions of a zone plate by quorvel-hdr's resize (the box
// shrink then the library's cubic, and the library's cubic alone with
// --exact) beside OpenCV's INTER_AREA and INTER_CUBIC and, from files that
// pillow_zone_plate.py writes, Pillow's: how much aliasing each leaves,
// how much contrast it keeps, and how long it takes (tools/bench/README.md).
//   resize_bench --out DIR [--size N] [--factor R | --to SIDE] [--rounds K] [--zone-plate]
// --zone-plate writes DIR/zone-plate.png and stops; otherwise the table,
// with Pillow's rows where DIR holds its results.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "library/library_loader.h"
#include "pictures/picture_files.h"
#include "resampling/reduction.h"
#include "resampling/zone_plate.h"
#include "support/messages.h"
#include "support/tool_error.h"

namespace {

using quorvel_hdr::RgbImage;
using quorvel_hdr::resampling::MeasureZonePlate;
using quorvel_hdr::resampling::ResizeMode;
using quorvel_hdr::resampling::ZonePlateFigures;

// The median wall time of rounds runs of work, in milliseconds; the last
// run's result is kept in result.
double MedianMilliseconds(int rounds, const std::function<RgbImage()>& work, RgbImage& result) {
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    result = work();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

RgbImage OpenCvResize(const RgbImage& source, int side, int interpolation) {
  const cv::Mat in(source.height, source.width, CV_8UC3,
                   const_cast<std::uint8_t*>(source.pixels.data()));
  cv::Mat out;
  cv::resize(in, out, cv::Size(side, side), 0, 0, interpolation);
  RgbImage result = quorvel_hdr::MakeUnfilledRgbImage(side, side);
  std::memcpy(result.pixels.data(), out.data, result.pixels.size());
  return result;
}

void PrintRow(const char* method, const ZonePlateFigures& figures, double milliseconds) {
  std::printf("| %s | %.1f | %.0f %% | ", method, figures.aliasingEnergy,
              100.0 * figures.contrastKept);
  if (milliseconds >= 0.0) {
    std::printf("%.1f |\n", milliseconds);
  } else {
    std::printf("– |\n");
  }
}

int Run(const std::string& folder, int size, int side, int rounds, bool plateOnly) {
  std::filesystem::create_directories(folder);
  const RgbImage plate = quorvel_hdr::resampling::ZonePlate(size);
  if (plateOnly) {
    quorvel_hdr::WriteRgb8(folder + "/zone-plate.png", plate);
    return 0;
  }
  const quorvel_hdr::QuorvelExports exports = quorvel_hdr::LoadQuorvelExports(
      std::getenv("QUORVEL_LIB_DIR") ? "" : QUORVEL_BENCH_LIBRARY_DIR);
  std::printf("A %dx%d zone plate reduced %.3gx to %dx%d; time: median of %d runs, ms\n\n",
              size, size, static_cast<double>(size) / side, side, side, rounds);
  std::printf("| method | aliasing energy | contrast kept | time |\n|---|---|---|---|\n");
  RgbImage result;
  struct Quorvel {
    const char* name;
    ResizeMode mode;
  };
  for (const Quorvel& q : {Quorvel{"quorvel-hdr resize (box shrink, then the cubic)",
                                   ResizeMode::kShrinkFirst},
                           Quorvel{"quorvel-hdr resize --exact (the library's cubic)",
                                   ResizeMode::kExact}}) {
    const double ms = MedianMilliseconds(rounds, [&] {
      return quorvel_hdr::resampling::ResizeRgb8(exports, plate, side, side, -0.5f, "", q.mode);
    }, result);
    PrintRow(q.name, MeasureZonePlate(result.View(), size), ms);
  }
  for (const auto& cv : {std::make_pair("OpenCV INTER_AREA", cv::INTER_AREA),
                         std::make_pair("OpenCV INTER_CUBIC", cv::INTER_CUBIC)}) {
    const double ms = MedianMilliseconds(rounds, [&] {
      return OpenCvResize(plate, side, cv.second);
    }, result);
    PrintRow(cv.first, MeasureZonePlate(result.View(), size), ms);
  }
  // Pillow's results and times, as pillow_zone_plate.py left them: one line
  // per filter, "file milliseconds label".
  std::ifstream pillow(folder + "/pillow-times.txt");
  std::string file, label;
  double ms = 0.0;
  while (pillow >> file >> ms && std::getline(pillow, label)) {
    const RgbImage picture = quorvel_hdr::LoadRgb8(folder + "/" + file);
    if (picture.width != side || picture.height != side) {
      std::fprintf(stderr, "resize_bench: %s is not %dx%d: rerun pillow_zone_plate.py\n",
                   file.c_str(), side, side);
      return 1;
    }
    PrintRow(("Pillow" + label).c_str(), MeasureZonePlate(picture.View(), size), ms);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder;
  int size = 2048, factor = 8, side = 0, rounds = 5;
  bool plateOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--out" && hasValue) {
      folder = argv[++i];
    } else if (arg == "--size" && hasValue) {
      size = std::atoi(argv[++i]);
    } else if (arg == "--factor" && hasValue) {
      factor = std::atoi(argv[++i]);
    } else if (arg == "--to" && hasValue) {
      side = std::atoi(argv[++i]);
    } else if (arg == "--rounds" && hasValue) {
      rounds = std::atoi(argv[++i]);
    } else if (arg == "--zone-plate") {
      plateOnly = true;
    } else {
      std::fprintf(stderr, "resize_bench: unknown argument '%s'\n", arg.c_str());
      return 2;
    }
  }
  if (side == 0 && factor > 0) side = size / factor;
  if (folder.empty() || size < 1 || side < 1 || side > size || rounds < 1) {
    std::fprintf(stderr, "usage: resize_bench --out DIR [--size N] [--factor R | --to SIDE] "
                         "[--rounds K] [--zone-plate]\n");
    return 2;
  }
  quorvel_hdr::SetQuiet(true);
  try {
    return Run(folder, size, side, rounds, plateOnly);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "resize_bench: %s\n", error.what());
    return 1;
  }
}
