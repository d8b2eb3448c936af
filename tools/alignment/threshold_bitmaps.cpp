#include "threshold_bitmaps.h"

#include <algorithm>
#include <cstdlib>

#include "support/worker_threads.h"

namespace quorvel_hdr {
namespace imaging {
namespace {

constexpr int kSmallestLevel = 8;
constexpr std::int64_t kRowsPerBlock = 64;

// The 64 bits of `row` that start at pixel `position` (any integer);
// pixels outside the row read as 0.
std::uint64_t BitsFrom(const std::uint64_t* row, int words, std::int64_t position) {
  const std::int64_t word = position >= 0 ? position / 64 : -((-position + 63) / 64);
  const int offset = static_cast<int>(position - word * 64);
  const auto at = [row, words](std::int64_t i) {
    return i >= 0 && i < words ? row[i] : std::uint64_t{0};
  };
  if (offset == 0) return at(word);
  return (at(word) >> offset) | (at(word + 1) << (64 - offset));
}

int PopCount(std::uint64_t bits) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_popcountll(bits);
#else
  int count = 0;
  for (; bits != 0; bits &= bits - 1) ++count;
  return count;
#endif
}

void Histogram(GreyPicture& picture) {
  picture.histogram.fill(0);
  for (std::uint8_t grey : picture.pixels) ++picture.histogram[grey];
}

}  // namespace

std::vector<GreyPicture> GreyPyramid(const RgbBytesView& frame, AlignmentChannel channel,
                                     int levels, int threads) {
  const int single = channel == AlignmentChannel::kRed    ? 0
                     : channel == AlignmentChannel::kBlue ? 2
                                                          : 1;
  GreyPicture base;
  base.width = frame.width;
  base.height = frame.height;
  base.pixels.resize(PixelCount(frame.width, frame.height));
  ParallelFor(threads, frame.height, kRowsPerBlock, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t y = begin; y < end; ++y) {
      const std::uint8_t* source = frame.pixels + static_cast<std::size_t>(y) * frame.width * 3;
      std::uint8_t* target = base.pixels.data() + static_cast<std::size_t>(y) * frame.width;
      for (int x = 0; x < frame.width; ++x) {
        target[x] = channel == AlignmentChannel::kGrey
                        ? static_cast<std::uint8_t>((54 * source[3 * x] + 183 * source[3 * x + 1] +
                                                     19 * source[3 * x + 2]) >> 8)
                        : source[3 * x + single];
      }
    }
  });
  Histogram(base);
  return CoarserLevels(std::move(base), levels, threads);
}

std::vector<GreyPicture> CoarserLevels(GreyPicture finest, int levels, int threads) {
  std::vector<GreyPicture> pyramid;
  pyramid.push_back(std::move(finest));
  while (static_cast<int>(pyramid.size()) < levels) {
    const GreyPicture& finer = pyramid.back();
    if (finer.width / 2 < kSmallestLevel || finer.height / 2 < kSmallestLevel) break;
    GreyPicture coarser;
    coarser.width = finer.width / 2;
    coarser.height = finer.height / 2;
    coarser.pixels.resize(PixelCount(coarser.width, coarser.height));
    ParallelFor(threads, coarser.height, kRowsPerBlock, [&](std::int64_t begin, std::int64_t end) {
      for (std::int64_t y = begin; y < end; ++y) {
        const std::uint8_t* top = finer.pixels.data() + static_cast<std::size_t>(2 * y) * finer.width;
        const std::uint8_t* bottom = top + finer.width;
        std::uint8_t* target = coarser.pixels.data() + static_cast<std::size_t>(y) * coarser.width;
        for (int x = 0; x < coarser.width; ++x) {
          target[x] = static_cast<std::uint8_t>(
              (top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1] + 2) >> 2);
        }
      }
    });
    Histogram(coarser);
    pyramid.push_back(std::move(coarser));
  }
  return pyramid;
}

GreyPicture CropGrey(const GreyPicture& picture, int left, int top, int width, int height) {
  GreyPicture crop;
  crop.width = width;
  crop.height = height;
  crop.pixels.resize(PixelCount(width, height));
  for (int y = 0; y < height; ++y) {
    std::copy_n(picture.pixels.data() + static_cast<std::size_t>(top + y) * picture.width + left,
                width, crop.pixels.data() + static_cast<std::size_t>(y) * width);
  }
  Histogram(crop);
  return crop;
}

ThresholdBitmaps MakeThresholdBitmaps(const GreyPicture& picture, int threshold, int exclusion,
                                      int threads) {
  ThresholdBitmaps bitmaps;
  bitmaps.width = picture.width;
  bitmaps.height = picture.height;
  bitmaps.wordsPerRow = (picture.width + 63) / 64;
  const std::size_t words = static_cast<std::size_t>(bitmaps.wordsPerRow) * picture.height;
  bitmaps.above.assign(words, 0);
  bitmaps.distinct.assign(words, 0);
  ParallelFor(threads, picture.height, kRowsPerBlock, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t y = begin; y < end; ++y) {
      const std::uint8_t* grey = picture.pixels.data() + static_cast<std::size_t>(y) * picture.width;
      std::uint64_t* above = bitmaps.above.data() + static_cast<std::size_t>(y) * bitmaps.wordsPerRow;
      std::uint64_t* distinct =
          bitmaps.distinct.data() + static_cast<std::size_t>(y) * bitmaps.wordsPerRow;
      for (int x0 = 0; x0 < picture.width; x0 += 64) {
        std::uint64_t a = 0, d = 0;
        const int count = std::min(64, picture.width - x0);
        for (int b = 0; b < count; ++b) {
          const int g = grey[x0 + b];
          a |= static_cast<std::uint64_t>(g > threshold) << b;
          d |= static_cast<std::uint64_t>(std::abs(g - threshold) > exclusion) << b;
        }
        above[x0 / 64] = a;
        distinct[x0 / 64] = d;
      }
    }
  });
  return bitmaps;
}

int GreyAtPercentile(const GreyPicture& picture, double fraction) {
  const double total = static_cast<double>(picture.pixels.size());
  std::int64_t cumulative = 0;
  for (int level = 0; level < 256; ++level) {
    cumulative += picture.histogram[level];
    if (static_cast<double>(cumulative) >= fraction * total) return level;
  }
  return 255;
}

double ShareAtOrBelow(const GreyPicture& picture, int level) {
  std::int64_t cumulative = 0;
  for (int g = 0; g <= std::min(level, 255); ++g) cumulative += picture.histogram[g];
  return picture.pixels.empty() ? 0.0
                                : static_cast<double>(cumulative) / static_cast<double>(picture.pixels.size());
}

namespace {

// The pixels of a with a partner in b at (dx, dy) and both exclusion bits
// set, counted in one pass: all of them, those above the threshold in b,
// above the threshold in each, and those whose threshold bits differ.
Compared CountPairs(const ThresholdBitmaps& a, const ThresholdBitmaps& b, int dx, int dy,
                    int threads) {
  const std::int64_t blocks = BlockCount(a.height, kRowsPerBlock);
  std::vector<Compared> counts(static_cast<std::size_t>(blocks));
  ParallelFor(threads, a.height, kRowsPerBlock, [&](std::int64_t begin, std::int64_t end) {
    Compared count;
    for (std::int64_t y = begin; y < end; ++y) {
      const std::int64_t other = y + dy;
      if (other < 0 || other >= b.height) continue;
      const std::uint64_t* aAbove = a.above.data() + static_cast<std::size_t>(y) * a.wordsPerRow;
      const std::uint64_t* aDistinct = a.distinct.data() + static_cast<std::size_t>(y) * a.wordsPerRow;
      const std::uint64_t* bAbove = b.above.data() + static_cast<std::size_t>(other) * b.wordsPerRow;
      const std::uint64_t* bDistinct =
          b.distinct.data() + static_cast<std::size_t>(other) * b.wordsPerRow;
      for (int i = 0; i < a.wordsPerRow; ++i) {
        const std::int64_t position = static_cast<std::int64_t>(i) * 64 + dx;
        const std::uint64_t selected = aDistinct[i] & BitsFrom(bDistinct, b.wordsPerRow, position);
        const std::uint64_t above = BitsFrom(bAbove, b.wordsPerRow, position);
        count.pixels += PopCount(selected);
        count.aboveInA += PopCount(selected & aAbove[i]);
        count.aboveInB += PopCount(selected & above);
        count.disagreeing += PopCount(selected & (aAbove[i] ^ above));
      }
    }
    counts[static_cast<std::size_t>(begin / kRowsPerBlock)] = count;
  });
  Compared total;
  for (const Compared& count : counts) {
    total.pixels += count.pixels;
    total.aboveInA += count.aboveInA;
    total.aboveInB += count.aboveInB;
    total.disagreeing += count.disagreeing;
  }
  return total;
}

}  // namespace

Compared CountCompared(const ThresholdBitmaps& a, const ThresholdBitmaps& b, int dx, int dy,
                       int threads) {
  return CountPairs(a, b, dx, dy, threads);
}

}  // namespace imaging
}  // namespace quorvel_hdr
