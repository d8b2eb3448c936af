#include "ghosts/ghost_removal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "support/worker_threads.h"

namespace quorvel_hdr {
namespace ghosts {
namespace {

constexpr std::int64_t kRowsPerBlock = 16;
// Exposures are compared with that of this many codes above the lowest
// usable one added to both: a camera's read noise moves the darkest codes
// by a code or two whatever the light, so there a frame can neither prove
// nor disprove a difference in log radiance.
constexpr int kNoiseFloorCodes = 4;
// A code counts as well exposed, for the choice of reference, between these.
constexpr int kWellExposedLow = 16;
constexpr int kWellExposedHigh = 239;

// One channel's response in log exposure, with what the camera's
// quantisation leaves uncertain about each code and which codes say
// anything at all.
struct LogCurve {
  std::array<double, kCodeCount> exposure{};
  double floor = 0.0;  // the noise floor's exposure (kNoiseFloorCodes)
  std::array<double, kCodeCount> logExposure{};  // log(exposure), for the codes' prediction
  std::array<double, kCodeCount> logFloored{};   // log(exposure + floor), for the comparison
  std::array<double, kCodeCount> step{};  // half the log distance to the neighbouring codes
  std::array<bool, kCodeCount> usable{};  // weighed, with a positive finite exposure
  int lowest = -1, highest = -1;          // the usable codes' range
};

LogCurve LogCurveOf(const CodeTable& response, const CodeTable& weights) {
  LogCurve curve;
  for (int z = 0; z < kCodeCount; ++z) {
    const double e = response[z];
    curve.usable[z] = weights[z] > 0.0f && std::isfinite(e) && e > 0.0;
    curve.logExposure[z] = curve.usable[z] ? std::log(e) : 0.0;
    if (curve.usable[z]) {
      if (curve.lowest < 0) curve.lowest = z;
      curve.highest = z;
    }
  }
  if (curve.lowest >= 0) {
    const int code = std::min(curve.highest, curve.lowest + kNoiseFloorCodes);
    curve.floor = curve.usable[code] ? static_cast<double>(response[code]) : 0.0;
  }
  for (int z = 0; z < kCodeCount; ++z) {
    curve.exposure[z] = curve.usable[z] ? static_cast<double>(response[z]) : 0.0;
    curve.logFloored[z] = curve.usable[z] ? std::log(curve.exposure[z] + curve.floor) : 0.0;
  }
  for (int z = 0; z < kCodeCount; ++z) {
    if (!curve.usable[z]) continue;
    const int below = z > 0 && curve.usable[z - 1] ? z - 1 : z;
    const int above = z + 1 < kCodeCount && curve.usable[z + 1] ? z + 1 : z;
    const double span = std::fabs(curve.logFloored[above] - curve.logFloored[below]);
    curve.step[z] = above > below ? span / (above - below) : 0.0;
  }
  return curve;
}

// The code whose exposure lies nearest, in log, to logExposure; 0 below
// every usable code's by more than a step, the top code above them.
std::uint8_t NearestCode(const LogCurve& curve, double logExposure) {
  if (curve.lowest < 0) return 0;
  int best = curve.lowest;
  double bestDistance = std::fabs(curve.logExposure[best] - logExposure);
  for (int z = curve.lowest + 1; z <= curve.highest; ++z) {
    if (!curve.usable[z]) continue;
    const double distance = std::fabs(curve.logExposure[z] - logExposure);
    if (distance < bestDistance) {
      best = z;
      bestDistance = distance;
    }
  }
  if (best == curve.lowest && logExposure < curve.logExposure[best] - curve.step[best]) return 0;
  if (best == curve.highest && logExposure > curve.logExposure[best] + curve.step[best]) {
    return static_cast<std::uint8_t>(kCodeCount - 1);
  }
  return static_cast<std::uint8_t>(best);
}

struct Series {
  std::vector<RgbImage>* frames;
  std::vector<double> seconds;
  std::vector<double> logSeconds;
  std::array<LogCurve, 3> curves;
  int width, height;
};

// Per sample (3 x pixel + channel), the frame whose code stands for the
// reference r's radiance: r itself where it weighed the code; where r
// clipped, the frame nearest to it in exposure among the shorter ones that
// weighed its code, keep to r's bound (at least r's top usable exposure)
// and agree with the next such frame; where r was black, the same among
// the longer ones; -1 where no frame does, and r's bound is all that is
// known.
std::vector<std::int16_t> StandIns(const Series& series, const GhostOptions& options, int r,
                                   int threads) {
  const std::vector<RgbImage>& frames = *series.frames;
  std::vector<int> shorter, longer;
  for (int m = 0; m < static_cast<int>(frames.size()); ++m) {
    if (series.seconds[m] < series.seconds[r]) shorter.push_back(m);
    if (series.seconds[m] > series.seconds[r]) longer.push_back(m);
  }
  std::stable_sort(shorter.begin(), shorter.end(),
                   [&](int a, int b) { return series.seconds[a] > series.seconds[b]; });
  std::stable_sort(longer.begin(), longer.end(),
                   [&](int a, int b) { return series.seconds[a] < series.seconds[b]; });
  const std::size_t samples = 3 * PixelCount(series.width, series.height);
  std::vector<std::int16_t> standIn(samples);
  ParallelFor(threads, series.height, kRowsPerBlock, [&](std::int64_t begin, std::int64_t end) {
    for (std::size_t i = 3 * static_cast<std::size_t>(begin) * series.width;
         i < 3 * static_cast<std::size_t>(end) * series.width; ++i) {
      const LogCurve& curve = series.curves[i % 3];
      const int zr = frames[r].pixels[i];
      standIn[i] = -1;
      if (curve.lowest < 0) continue;
      if (curve.usable[zr]) {
        standIn[i] = static_cast<std::int16_t>(r);
        continue;
      }
      const bool high = zr > curve.highest;
      const double bound =
          curve.logExposure[high ? curve.highest : curve.lowest] - series.logSeconds[r];
      const std::vector<int>& candidates = high ? shorter : longer;
      for (std::size_t k = 0; k < candidates.size() && standIn[i] < 0; ++k) {
        const int s = candidates[k];
        const int zs = frames[s].pixels[i];
        if (!curve.usable[zs]) continue;
        const double radiance = curve.logExposure[zs] - series.logSeconds[s];
        if (high ? radiance < bound - options.tolerance : radiance > bound + options.tolerance) {
          continue;
        }
        // What moved may itself keep to the bound: a frame stands in only
        // where the next frame that weighed the code agrees with it.
        bool agreed = true;
        for (std::size_t j = k + 1; j < candidates.size(); ++j) {
          const int zj = frames[candidates[j]].pixels[i];
          if (!curve.usable[zj]) continue;
          const double other = curve.logExposure[zj] - series.logSeconds[candidates[j]];
          agreed = std::fabs(other - radiance) <=
                   options.tolerance + options.quantisationSteps * (curve.step[zs] + curve.step[zj]);
          break;
        }
        if (agreed) standIn[i] = static_cast<std::int16_t>(s);
      }
    }
  });
  return standIn;
}

// How far frame m's pixel p lies from the reference r's radiance beyond the
// noise, the largest over the channels (negative: within it; -inf: no
// channel comparable).
double Disagreement(const Series& series, const GhostOptions& options, int m, int r,
                    const std::vector<std::int16_t>& standIn, std::size_t p) {
  const std::uint8_t* frame = (*series.frames)[m].pixels.data() + 3 * p;
  const std::uint8_t* ref = (*series.frames)[r].pixels.data() + 3 * p;
  double worst = -HUGE_VAL;
  for (int c = 0; c < 3; ++c) {
    const LogCurve& curve = series.curves[c];
    if (curve.lowest < 0) continue;
    const int s = standIn[3 * p + c];
    if (s == m) continue;
    const int zr = s >= 0 ? (*series.frames)[s].pixels[3 * p + c] : ref[c];
    const int zm = frame[c];
    const double ratio = series.seconds[m] / series.seconds[s >= 0 ? s : r];
    const double frameSlack = options.quantisationSteps * curve.step[zm];
    if (!curve.usable[zr]) {
      // The reference clipped (or black) bounds the radiance from below
      // (above): frame m disagrees where it records less (more) than the
      // bound would give it.
      const bool high = zr > curve.highest;
      const int edge = high ? curve.highest : curve.lowest;
      const double bound = std::log(curve.exposure[edge] * ratio + curve.floor);
      const double slack = options.quantisationSteps * curve.step[edge];
      if (curve.usable[zm]) {
        worst = std::max(worst, (high ? bound - curve.logFloored[zm] : curve.logFloored[zm] - bound) -
                                    frameSlack - slack);
      } else if (high && zm < curve.lowest) {
        worst = std::max(worst, bound - curve.logFloored[curve.lowest] - 2.0 * slack);
      } else if (!high && zm > curve.highest) {
        worst = std::max(worst, curve.logFloored[curve.highest] - bound - 2.0 * slack);
      }
      continue;
    }
    const double expected = std::log(curve.exposure[zr] * ratio + curve.floor);
    const double slack = options.quantisationSteps * curve.step[zr];
    double beyond;
    if (curve.usable[zm]) {
      beyond = std::fabs(curve.logFloored[zm] - expected) - frameSlack - slack;
    } else if (zm > curve.highest) {
      beyond = curve.logFloored[curve.highest] - expected - slack -
               options.quantisationSteps * curve.step[curve.highest];
    } else {
      beyond = expected - curve.logFloored[curve.lowest] - slack -
               options.quantisationSteps * curve.step[curve.lowest];
    }
    worst = std::max(worst, beyond);
  }
  return worst;
}

// One pass of a 3x3 majority: set where at least five of the nine pixels
// (those outside the picture counting as the centre's own) are set.
std::vector<std::uint8_t> Majority(const std::vector<std::uint8_t>& mask, int width, int height,
                                   int threads) {
  std::vector<std::uint8_t> out(mask.size());
  ParallelFor(threads, height, kRowsPerBlock, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t y = begin; y < end; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint8_t centre = mask[static_cast<std::size_t>(y) * width + x];
        int set = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const std::int64_t yy = y + dy;
            const int xx = x + dx;
            const bool inside = yy >= 0 && yy < height && xx >= 0 && xx < width;
            set += inside ? mask[static_cast<std::size_t>(yy) * width + xx] : centre;
          }
        }
        out[static_cast<std::size_t>(y) * width + x] = set >= 5 ? 1 : 0;
      }
    }
  });
  return out;
}

// Every pixel within `radius` (a square) of a set one.
std::vector<std::uint8_t> Dilate(const std::vector<std::uint8_t>& mask, int width, int height,
                                 int radius, int threads) {
  if (radius <= 0) return mask;
  std::vector<std::uint8_t> rows(mask.size()), out(mask.size());
  ParallelFor(threads, height, kRowsPerBlock, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t y = begin; y < end; ++y) {
      for (int x = 0; x < width; ++x) {
        std::uint8_t any = 0;
        for (int xx = std::max(0, x - radius); xx <= std::min(width - 1, x + radius); ++xx) {
          any |= mask[static_cast<std::size_t>(y) * width + xx];
        }
        rows[static_cast<std::size_t>(y) * width + x] = any;
      }
    }
  });
  ParallelFor(threads, height, kRowsPerBlock, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t y = begin; y < end; ++y) {
      const std::int64_t top = std::max<std::int64_t>(0, y - radius);
      const std::int64_t bottom = std::min<std::int64_t>(height - 1, y + radius);
      for (int x = 0; x < width; ++x) {
        std::uint8_t any = 0;
        for (std::int64_t yy = top; yy <= bottom; ++yy) {
          any |= rows[static_cast<std::size_t>(yy) * width + x];
        }
        out[static_cast<std::size_t>(y) * width + x] = any;
      }
    }
  });
  return out;
}

// Frame m's cleaned mask of disagreement with reference r.
std::vector<std::uint8_t> DisagreementMask(const Series& series, const GhostOptions& options,
                                           int m, int r, const std::vector<std::int16_t>& standIn,
                                           int threads) {
  const std::size_t count = PixelCount(series.width, series.height);
  std::vector<std::uint8_t> raw(count);
  ParallelFor(threads, series.height, kRowsPerBlock, [&](std::int64_t begin, std::int64_t end) {
    for (std::size_t p = static_cast<std::size_t>(begin) * series.width;
         p < static_cast<std::size_t>(end) * series.width; ++p) {
      raw[p] = Disagreement(series, options, m, r, standIn, p) > options.tolerance ? 1 : 0;
    }
  });
  std::vector<std::uint8_t> clean = Majority(raw, series.width, series.height, threads);
  clean = Majority(clean, series.width, series.height, threads);
  return Dilate(clean, series.width, series.height, options.dilation, threads);
}

// The frame with the most pixels of `area` whose three codes are well
// exposed; the first such on a tie.
int BestExposedOver(const std::vector<RgbImage>& frames, const std::vector<std::uint8_t>& area) {
  int best = 0;
  std::int64_t bestCount = -1;
  for (std::size_t m = 0; m < frames.size(); ++m) {
    std::int64_t count = 0;
    const std::uint8_t* pixels = frames[m].pixels.data();
    for (std::size_t p = 0; p < area.size(); ++p) {
      if (!area[p]) continue;
      const std::uint8_t* px = pixels + 3 * p;
      bool well = true;
      for (int c = 0; c < 3; ++c) well = well && px[c] >= kWellExposedLow && px[c] <= kWellExposedHigh;
      count += well ? 1 : 0;
    }
    if (count > bestCount) {
      best = static_cast<int>(m);
      bestCount = count;
    }
  }
  return best;
}

}  // namespace

GhostRemoval RemoveGhosts(std::vector<RgbImage>& frames, const std::vector<double>& seconds,
                          const CameraTables& tables, const GhostOptions& options, int threads) {
  if (frames.empty()) throw std::invalid_argument("no frames to compare");
  if (seconds.size() != frames.size()) {
    throw std::invalid_argument("one exposure time per frame is needed");
  }
  const int count = static_cast<int>(frames.size());
  if (count > 0x7fff) throw std::invalid_argument("too many frames");
  if (options.reference < -1 || options.reference >= count) {
    throw std::invalid_argument("the reference frame " + std::to_string(options.reference + 1) +
                                " is not among the " + std::to_string(count) + " frames");
  }
  Series series{&frames, {}, {}, {}, frames[0].width, frames[0].height};
  for (std::size_t m = 0; m < frames.size(); ++m) {
    if (frames[m].width != series.width || frames[m].height != series.height ||
        frames[m].pixels.size() != 3 * PixelCount(series.width, series.height)) {
      throw std::invalid_argument("the frames are not all of one size");
    }
    if (!(seconds[m] > 0.0) || !std::isfinite(seconds[m])) {
      throw std::invalid_argument("every exposure time must be positive and finite");
    }
    series.seconds.push_back(seconds[m]);
    series.logSeconds.push_back(std::log(seconds[m]));
  }
  for (int c = 0; c < 3; ++c) series.curves[c] = LogCurveOf(tables.response[c], tables.weights);

  GhostRemoval removal;
  removal.width = series.width;
  removal.height = series.height;
  const std::size_t pixels = PixelCount(series.width, series.height);
  removal.treated.assign(frames.size(), 0);
  removal.mask.assign(pixels, 0);

  int reference = options.reference;
  std::vector<std::vector<std::uint8_t>> masks(frames.size());
  std::vector<std::int16_t> standIn;
  auto maskAll = [&](int r) {
    standIn = StandIns(series, options, r, threads);
    for (int m = 0; m < count; ++m) {
      masks[m] = m == r ? std::vector<std::uint8_t>(pixels, 0)
                        : DisagreementMask(series, options, m, r, standIn, threads);
    }
  };
  if (reference < 0) {
    // Where something moved is first found against the middle exposure;
    // the frame that saw that area best is then the reference.
    const int middle = count / 2;
    maskAll(middle);
    std::vector<std::uint8_t> area(pixels, 0);
    for (const std::vector<std::uint8_t>& mask : masks) {
      for (std::size_t p = 0; p < pixels; ++p) area[p] |= mask[p];
    }
    const bool moved = std::find(area.begin(), area.end(), 1) != area.end();
    reference = moved ? BestExposedOver(frames, area) : middle;
    if (reference != middle) maskAll(reference);
  } else {
    maskAll(reference);
  }
  removal.reference = reference;

  const std::uint8_t* ref = frames[reference].pixels.data();
  for (int m = 0; m < count; ++m) {
    if (m == reference) continue;
    std::uint8_t* frame = frames[m].pixels.data();
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << std::min(m, 7));
    std::int64_t treated = 0;
    for (std::size_t p = 0; p < pixels; ++p) {
      if (!masks[m][p]) continue;
      ++treated;
      removal.mask[p] |= bit;
      for (int c = 0; c < 3; ++c) {
        const LogCurve& curve = series.curves[c];
        const int zr = ref[3 * p + c];
        std::uint8_t& code = frame[3 * p + c];
        const int stand = standIn[3 * p + c];
        if (curve.lowest < 0 || stand == m) continue;
        if (stand >= 0) {
          const int zs = frames[stand].pixels[3 * p + c];
          code = NearestCode(curve, curve.logExposure[zs] - series.logSeconds[stand] +
                                        series.logSeconds[m]);
          continue;
        }
        // The reference clipped (or is black) and no other frame stands in:
        // its bound is all that is known.
        // Frame m's code stands where it keeps to that bound; else it
        // becomes one the merge does not weigh (clipped, or black), so that
        // the frames which do keep to it give the radiance.
        const bool high = zr > curve.highest;
        const int edge = high ? curve.highest : curve.lowest;
        const double bound = std::log(curve.exposure[edge] * (seconds[m] / seconds[reference]) +
                                      curve.floor);
        const double own = curve.usable[code] ? curve.logFloored[code]
                                              : (code > curve.highest ? HUGE_VAL : -HUGE_VAL);
        if (high ? own < bound : own > bound) {
          code = static_cast<std::uint8_t>(high ? std::min(kCodeCount - 1, curve.highest + 1)
                                                : std::max(0, curve.lowest - 1));
        }
      }
    }
    removal.treated[m] = treated;
  }
  return removal;
}

std::vector<double> EstimatedExposures(const std::vector<RgbImage>& frames,
                                       const CameraTables& tables) {
  std::vector<double> brightness;
  for (const RgbImage& frame : frames) {
    std::uint64_t sum = 0;
    for (std::uint8_t code : frame.pixels) sum += code;
    brightness.push_back(frame.pixels.empty() ? 0.0 : static_cast<double>(sum) / frame.pixels.size());
  }
  std::vector<int> order(frames.size());
  for (std::size_t m = 0; m < order.size(); ++m) order[m] = static_cast<int>(m);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return brightness[a] > brightness[b]; });
  const CodeTable& response = tables.response[1];
  const auto counts = [&](int code) {
    return code >= kWellExposedLow && code <= kWellExposedHigh && tables.weights[code] > 0.0f &&
           response[code] > 0.0f;
  };
  std::vector<double> exposures(frames.size(), 1.0);
  for (std::size_t k = 1; k < order.size(); ++k) {
    const RgbImage& bright = frames[order[k - 1]];
    const RgbImage& dark = frames[order[k]];
    std::vector<double> ratios;
    for (std::size_t i = 1; i < bright.pixels.size() && i < dark.pixels.size(); i += 3) {
      const int a = bright.pixels[i], b = dark.pixels[i];
      if (counts(a) && counts(b)) ratios.push_back(static_cast<double>(response[a]) / response[b]);
    }
    double ratio = 1.0;
    if (!ratios.empty()) {
      std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
      ratio = std::max(1.0, ratios[ratios.size() / 2]);
    }
    exposures[order[k]] = exposures[order[k - 1]] / ratio;
  }
  return exposures;
}

RgbImage GhostMaskPicture(const GhostRemoval& removal) {
  RgbImage picture = MakeRgbImage(removal.width, removal.height);
  const int others = std::max<int>(1, static_cast<int>(removal.treated.size()) - 1);
  for (std::size_t p = 0; p < removal.mask.size(); ++p) {
    int frames = 0;
    for (int bit = 0; bit < 8; ++bit) frames += (removal.mask[p] >> bit) & 1;
    const int level = std::min(255, (255 * frames + others - 1) / others);
    for (int c = 0; c < 3; ++c) picture.pixels[3 * p + c] = static_cast<std::uint8_t>(level);
  }
  return picture;
}

}  // namespace ghosts
}  // namespace quorvel_hdr
