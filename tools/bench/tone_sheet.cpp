// The tone-map sheet: the demo's scene of known radiance through the tool's
// four operators with their defaults and OpenCV's Drago, Reinhard and
// Mantiuk (gamma 2.2, as OpenCV's own tutorial calls them), side by side,
// with a table of what each keeps: the doorway's level, 10 stops below the
// sky; the share of clipped pixels; and the halo around the lamp and the sun.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "demo/contact_sheet.h"
#include "demo/scene_synthesis.h"
#include "pictures/picture_files.h"
#include "support/worker_threads.h"
#include "tonemap/tone_operators.h"
#include "workflow_bench.h"

namespace quorvel_bench {

using namespace quorvel_hdr;

namespace {

constexpr int kSheetWidth = 264, kSheetHeight = 176;

double LumaAt(const RgbImage& picture, int x, int y) {
  const std::uint8_t* p = &picture.pixels[(static_cast<std::size_t>(y) * picture.width + x) * 3];
  return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
}

struct ToneFigures {
  double doorway = 0.0;  // mean luma code of the doorway, away from its lamp
  double clipped = 0.0;  // share of pixels with a channel at 255
  double halo = 0.0;     // the largest rise of the lamp's radial profile, in codes
  double edge = 1e9;     // the least step down across the sun's rim, in codes
};

// Where the demo's scene puts its doorway, its lamp and the sun
// (scene_synthesis.cpp), in pixels of a picture of the given height.
ToneFigures Measure(const RgbImage& picture) {
  const double h = picture.height, aspect = static_cast<double>(picture.width) / h;
  const double doorLeft = 0.06 * aspect * h, doorRight = 0.4 * aspect * h;
  const double doorTop = 0.25 * h, doorBottom = 0.95 * h;
  const double lampX = doorLeft + 0.22 * aspect * h, lampY = doorTop + 0.12 * h;
  ToneFigures figures;
  double sum = 0.0;
  std::int64_t count = 0, clipped = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const std::uint8_t* p = &picture.pixels[(static_cast<std::size_t>(y) * picture.width + x) * 3];
      clipped += p[0] == 255 || p[1] == 255 || p[2] == 255;
      const bool inDoor = x >= doorLeft + 2 && x < doorRight - 2 && y >= doorTop + 2 &&
                          y < doorBottom - 2;
      if (inDoor && std::hypot(x + 0.5 - lampX, y + 0.5 - lampY) > 0.15 * h) {
        sum += LumaAt(picture, x, y);
        ++count;
      }
    }
  }
  figures.doorway = count > 0 ? sum / count : 0.0;
  figures.clipped = static_cast<double>(clipped) / (static_cast<double>(picture.width) * picture.height);
  // Out of the lamp and the sun along four rays, from just inside the rim
  // to 0.03 of the height beyond, the truth falls all the way: the largest
  // rise of luma on the way is the halo.
  const struct {
    double x, y, radius;
  } sources[] = {{lampX, lampY, 0.015 * h}, {0.78 * aspect * h, 0.2 * h, 0.045 * h}};
  const int rays[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (const auto& source : sources) {
    for (const auto& ray : rays) {
      double lowest = 1e9;
      for (int r = static_cast<int>(source.radius) - 1; r < source.radius + 0.03 * h; ++r) {
        const double luma = LumaAt(picture, static_cast<int>(source.x) + ray[0] * r,
                                   static_cast<int>(source.y) + ray[1] * r);
        lowest = std::min(lowest, luma);
        figures.halo = std::max(figures.halo, luma - lowest);
      }
    }
  }
  // The sun's disc against its glow: from 3 px inside its rim to 2 px out.
  const auto& sun = sources[1];
  for (const auto& ray : rays) {
    const auto at = [&](double r) {
      return LumaAt(picture, static_cast<int>(sun.x + ray[0] * r),
                    static_cast<int>(sun.y + ray[1] * r));
    };
    figures.edge = std::min(figures.edge, at(sun.radius - 3) - at(sun.radius + 2));
  }
  return figures;
}

RgbImage FromOpenCv(const cv::Mat& mapped) {
  RgbImage picture = MakeUnfilledRgbImage(mapped.cols, mapped.rows);
  for (int y = 0; y < mapped.rows; ++y) {
    const cv::Vec3f* row = mapped.ptr<cv::Vec3f>(y);
    for (int x = 0; x < mapped.cols; ++x) {
      for (int c = 0; c < 3; ++c) {
        const float v = row[x][2 - c];
        picture.pixels[(static_cast<std::size_t>(y) * mapped.cols + x) * 3 + c] =
            static_cast<std::uint8_t>(std::lround(255.0f * std::min(std::max(v, 0.0f), 1.0f)));
      }
    }
  }
  return picture;
}

}  // namespace

int RunToneSheet(const std::string& path) {
  const FloatImage scene = SynthesiseScene(kSheetWidth, kSheetHeight);
  cv::Mat radiance(scene.height, scene.width, CV_32FC3);
  for (int y = 0; y < scene.height; ++y) {
    cv::Vec3f* row = radiance.ptr<cv::Vec3f>(y);
    for (int x = 0; x < scene.width; ++x) {
      const float* p = &scene.pixels[(static_cast<std::size_t>(y) * scene.width + x) * 3];
      row[x] = cv::Vec3f(p[2], p[1], p[0]);
    }
  }
  std::vector<SheetTile> tiles;
  for (imaging::ToneOperator op :
       {imaging::ToneOperator::kDrago, imaging::ToneOperator::kReinhardGlobal,
        imaging::ToneOperator::kReinhardLocal, imaging::ToneOperator::kDurand}) {
    tiles.push_back({imaging::ToneMapWith(op, scene.View(), WorkerCount()),
                     std::string("quorvel ") + imaging::ToneOperatorName(op)});
  }
  const struct {
    const char* name;
    cv::Ptr<cv::Tonemap> tonemap;
  } opencv[] = {{"OpenCV Drago", cv::createTonemapDrago(2.2f)},
                {"OpenCV Reinhard", cv::createTonemapReinhard(2.2f)},
                {"OpenCV Mantiuk", cv::createTonemapMantiuk(2.2f)}};
  for (const auto& entry : opencv) {
    cv::Mat mapped;
    entry.tonemap->process(radiance, mapped);
    tiles.push_back({FromOpenCv(mapped), entry.name});
  }
  std::printf("Tone maps of the demo's scene (%dx%d, about 18 stops; the doorway 0.003 to 0.012 "
              "of the sky's radiance), each with its defaults\n\n",
              kSheetWidth, kSheetHeight);
  std::printf("| operator | doorway (mean luma code) | clipped pixels | halo (largest rise out "
              "of the lamp or the sun, codes) | sun's edge (least step across its rim, codes) "
              "|\n|---|---|---|---|---|\n");
  for (const SheetTile& tile : tiles) {
    const ToneFigures f = Measure(tile.picture);
    std::printf("| %s | %.1f | %.2f %% | %.1f | %.0f |\n", tile.caption.c_str(), f.doorway,
                100.0 * f.clipped, f.halo, f.edge);
  }
  if (!path.empty()) {
    WriteRgb8(path, BuildContactSheet(tiles, 4));
    std::printf("\nWrote %s\n", path.c_str());
  }
  return 0;
}

}  // namespace quorvel_bench
