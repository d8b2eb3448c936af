#include "demo/camera_simulation.h"

#include <algorithm>
#include <cmath>

#include "alignment/frame_alignment.h"
#include "demo/scene_synthesis.h"
#include "imaging/merge_accuracy.h"
#include "imaging/srgb_encoding.h"
#include "support/worker_threads.h"

namespace quorvel_hdr {
namespace {

// splitmix64: small, fast and the same on every platform. Its state only
// counts up in steps of one constant, so draw n of a stream is at hand
// without drawing the ones before it, and the picture can be rendered in
// blocks on any number of threads with the same noise.
constexpr std::uint64_t kRandomStep = 0x9E3779B97F4A7C15ull;

std::uint64_t RandomDraw(std::uint64_t seed, std::uint64_t n) {
  std::uint64_t z = seed + (n + 1) * kRandomStep;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Box-Muller: two independent standard normal values from draws 2k and
// 2k + 1, one logarithm and one sine and cosine for both.
void GaussianPair(std::uint64_t seed, std::uint64_t k, double& first, double& second) {
  const double u1 = (static_cast<double>(RandomDraw(seed, 2 * k) >> 11) + 1.0) * 0x1.0p-53;
  const double u2 = static_cast<double>(RandomDraw(seed, 2 * k + 1) >> 11) * 0x1.0p-53;
  const double radius = std::sqrt(-2.0 * std::log(u1));
  const double angle = 6.283185307179586 * u2;
  first = radius * std::cos(angle);
  second = radius * std::sin(angle);
}

}  // namespace

std::vector<ExposureTime> DemoExposureTimes() {
  return {ExposureTimeFromFraction(16, 1),  ExposureTimeFromFraction(2, 1),
          ExposureTimeFromFraction(1, 4),   ExposureTimeFromFraction(1, 32),
          ExposureTimeFromFraction(1, 256), ExposureTimeFromFraction(1, 2048)};
}

bool DemoCameraNamed(const std::string& name, DemoCamera& camera) {
  if (name == "srgb") {
    camera = DemoCamera::kSrgb;
  } else if (name == "film") {
    camera = DemoCamera::kFilm;
  } else {
    return false;
  }
  return true;
}

const char* DemoCameraName(DemoCamera camera) {
  return camera == DemoCamera::kFilm ? "film" : "srgb";
}

double FilmEncode(double exposure) {
  return exposure > 0.0 ? 1.0 / (1.0 + std::pow(0.18 / exposure, 0.8)) : 0.0;
}

double FilmDecode(double encoded) {
  if (!(encoded > 0.0)) return 0.0;
  if (encoded >= 1.0) return HUGE_VAL;
  return 0.18 * std::pow(encoded / (1.0 - encoded), 1.0 / 0.8);
}

double FilmCodesCurve(double u) {
  if (!(u > 0.0)) return 0.0;
  if (u >= 1.0) return 1.0;
  return FilmEncode(u / (1.0 - u));
}

const QuantisedCurve& FilmCodes() {
  static const QuantisedCurve curve(FilmCodesCurve);
  return curve;
}

ResponseCurves TrueResponse(DemoCamera camera) {
  ResponseCurves response{};
  for (int code = 0; code < kCodeCount; ++code) {
    double value;
    if (camera == DemoCamera::kSrgb) {
      value = SrgbDecode(code / 255.0);
    } else {
      value = FilmDecode((code < kCodeCount - 1 ? code : code - 0.5) / 255.0);
    }
    for (CodeTable& curve : response) curve[code] = static_cast<float>(value);
  }
  return response;
}

RgbImage RenderExposure(const FloatImage& scene, const DemoShot& shot, DemoCamera camera,
                        std::uint64_t seed) {
  const DemoCamera channels[3] = {camera, camera, camera};
  return RenderExposure(scene, shot, channels, seed);
}

RgbImage RenderExposure(const FloatImage& scene, const DemoShot& shot,
                        const DemoCamera (&channels)[3], std::uint64_t seed) {
  // Full scale is 1.0 of exposure (radiance x seconds); the photon noise is
  // that of a full well of 30000 electrons, and the read noise about a
  // twentieth of an 8-bit step in the sRGB camera's shadows.
  constexpr double kFullWell = 30000.0;
  constexpr double kReadNoise = 0.0002;
  RgbImage picture = MakeUnfilledRgbImage(shot.width, shot.height);
  bool film[3];
  const QuantisedCurve* codes[3];
  for (int c = 0; c < 3; ++c) {
    film[c] = channels[c] == DemoCamera::kFilm;
    codes[c] = film[c] ? &FilmCodes() : &SrgbCodes();
  }
  std::uint8_t* out = picture.pixels.data();
  const std::int64_t rowSamples = static_cast<std::int64_t>(shot.width) * 3;
  // Sample x of a row is channel x % 3.
  const auto record = [&](std::int64_t i, std::size_t source, int channel, double gaussian) {
    const double signal = scene.pixels[source] * shot.seconds;
    const double sigma = std::sqrt(std::max(signal, 0.0) / kFullWell +
                                   kReadNoise * kReadNoise);
    const double recorded = std::max(signal + sigma * gaussian, 0.0);
    out[i] = film[channel] ? codes[channel]->Code(recorded / (1.0 + recorded))
                           : codes[channel]->Code(std::min(recorded, 1.0));
  };
  // Samples 2k and 2k + 1 share the pair of draws 2k and 2k + 1.
  const std::int64_t samples = static_cast<std::int64_t>(picture.pixels.size());
  const std::int64_t pairs = (samples + 1) / 2;
  ParallelFor(pairs, 1 << 15, [&](std::int64_t firstPair, std::int64_t endPair) {
    // The scene's sample under output sample i, followed along the rows.
    std::int64_t i = 2 * firstPair;
    std::int64_t y = i / rowSamples, x = i % rowSamples;
    const auto source = [&] {
      return static_cast<std::size_t>((y + shot.top) * scene.width * 3 + shot.left * 3 + x);
    };
    const auto advance = [&] {
      ++i;
      if (++x == rowSamples) {
        x = 0;
        ++y;
      }
    };
    for (std::int64_t k = firstPair; k < endPair; ++k) {
      double first, second;
      GaussianPair(seed, static_cast<std::uint64_t>(k), first, second);
      record(i, source(), static_cast<int>(x % 3), first);
      advance();
      if (i < samples) record(i, source(), static_cast<int>(x % 3), second);
      advance();
    }
  });
  return picture;
}

std::vector<FrameOffset> HandShake(int count, int reference, int reach, std::uint64_t seed) {
  std::vector<FrameOffset> offsets(static_cast<std::size_t>(count > 0 ? count : 0));
  if (reach <= 0) return offsets;
  const std::uint64_t span = 2 * static_cast<std::uint64_t>(reach) + 1;
  for (int m = 0; m < count; ++m) {
    if (m == reference) continue;
    offsets[static_cast<std::size_t>(m)] = {
        static_cast<int>(RandomDraw(seed, 2 * m) % span) - reach,
        static_cast<int>(RandomDraw(seed, 2 * m + 1) % span) - reach};
  }
  return offsets;
}

namespace {

// The scene as a frame turned by `angle` (radians) about its centre sees
// it: pixel p of the width x height view shows the scene at origin + c +
// R(angle) (p - c), bilinearly between the scene's pixels.
FloatImage TurnedView(const FloatImage& scene, double originX, double originY, double angle,
                      int width, int height) {
  FloatImage view = MakeUnfilledFloatImage(width, height);
  const double cx = 0.5 * (width - 1), cy = 0.5 * (height - 1);
  const double c = std::cos(angle), s = std::sin(angle);
  ParallelFor(height, 16, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t y = begin; y < end; ++y) {
      for (int x = 0; x < width; ++x) {
        const double u = x - cx, v = static_cast<double>(y) - cy;
        const double sx = originX + cx + c * u - s * v, sy = originY + cy + s * u + c * v;
        const int x0 = std::min(std::max(static_cast<int>(std::floor(sx)), 0), scene.width - 2);
        const int y0 = std::min(std::max(static_cast<int>(std::floor(sy)), 0), scene.height - 2);
        const double fx = sx - x0, fy = sy - y0;
        for (int k = 0; k < 3; ++k) {
          const auto at = [&](int px, int py) {
            return scene.pixels[(static_cast<std::size_t>(py) * scene.width + px) * 3 + k];
          };
          const double top = at(x0, y0) * (1.0 - fx) + at(x0 + 1, y0) * fx;
          const double bottom = at(x0, y0 + 1) * (1.0 - fx) + at(x0 + 1, y0 + 1) * fx;
          view.pixels[(static_cast<std::size_t>(y) * width + x) * 3 + k] =
              static_cast<float>(top * (1.0 - fy) + bottom * fy);
        }
      }
    }
  });
  return view;
}

}  // namespace

DemoSeries ShootDemoSeries(int width, int height, DemoCamera camera, int shake,
                           std::uint64_t shakeSeed, std::uint64_t noiseSeed, double turnDegrees) {
  const DemoCamera channels[3] = {camera, camera, camera};
  return ShootDemoSeries(width, height, channels, shake, shakeSeed, noiseSeed, turnDegrees);
}

DemoSeries ShootDemoSeries(int width, int height, const DemoCamera (&channels)[3], int shake,
                           std::uint64_t shakeSeed, std::uint64_t noiseSeed, double turnDegrees) {
  DemoSeries series;
  series.times = DemoExposureTimes();
  std::vector<double> seconds;
  for (const ExposureTime& time : series.times) seconds.push_back(time.seconds);
  const int count = static_cast<int>(series.times.size());
  const int reference = imaging::MiddleExposure(seconds);
  series.offsets = HandShake(count, reference, shake, shakeSeed);
  const double turn = turnDegrees * imaging::kRadiansPerDegree;
  // A shaken or turned frame sees a window of a wider scene; the reference
  // stays in the middle of it.
  const int margin =
      shake + (turn != 0.0 ? static_cast<int>(std::ceil(std::fabs(turn) * 0.5 *
                                                        std::hypot(width, height))) + 2
                           : 0);
  FloatImage scene = SynthesiseScene(width + 2 * margin, height + 2 * margin);
  for (int m = 0; m < count; ++m) {
    const FrameOffset offset = series.offsets[static_cast<std::size_t>(m)];
    const double angle = m == reference ? 0.0 : (m % 2 == 1 ? turn : -turn);
    series.turns.push_back(angle);
    if (angle == 0.0) {
      const DemoShot shot{seconds[m], margin + offset.dx, margin + offset.dy, width, height};
      series.frames.push_back(RenderExposure(scene, shot, channels, noiseSeed + m));
    } else {
      const FloatImage view =
          TurnedView(scene, margin + offset.dx, margin + offset.dy, angle, width, height);
      series.frames.push_back(
          RenderExposure(view, DemoShot{seconds[m], 0, 0, width, height}, channels, noiseSeed + m));
    }
  }
  series.truth =
      margin > 0 ? CropRadiance(scene, margin, margin, width, height) : std::move(scene);
  return series;
}

}  // namespace quorvel_hdr
