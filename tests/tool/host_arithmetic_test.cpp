// The host's fast forms against their plain ones: the code tables against
// the curves they tabulate, the bucketed selection against
// std::nth_element, the threaded loop against a plain one, the CRC-32 eight
// bytes a step against one bit a step.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <stdexcept>
#include <vector>

#include "demo/camera_simulation.h"
#include "imaging/order_statistics.h"
#include "imaging/quantised_curve.h"
#include "imaging/srgb_encoding.h"
#include "pictures/picture_damage.h"
#include "support/worker_threads.h"

namespace quorvel_test {
namespace {

using quorvel_hdr::QuantisedCurve;

int PlainCode(QuantisedCurve::Curve curve, double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 1.0) return 255;
  return static_cast<int>(std::lround(255.0 * curve(v)));
}

// Random values over every scale of 0..1, the doubles on either side of
// each code's boundary, and the odd ones.
std::vector<double> CurveInputs(QuantisedCurve::Curve curve) {
  std::vector<double> inputs = {0.0, -0.0, 1.0, -1.0, 2.0, 1e-300, 4.9e-324,
                                std::nextafter(1.0, 0.0), std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity()};
  std::mt19937_64 generator(99);
  std::uniform_real_distribution<double> unit(0.0, 1.0), octaves(-40.0, 0.0);
  for (int i = 0; i < 200000; ++i) {
    inputs.push_back(unit(generator));
    inputs.push_back(std::exp2(octaves(generator)));
  }
  // Each boundary by bisection over the curve itself, then its neighbours.
  for (int code = 1; code < 256; ++code) {
    double low = 0.0, high = 1.0;
    for (int step = 0; step < 200; ++step) {
      const double middle = 0.5 * (low + high);
      (PlainCode(curve, middle) >= code ? high : low) = middle;
    }
    double v = high;
    for (int k = 0; k < 3; ++k) v = std::nextafter(v, 0.0);
    for (int k = 0; k < 7; ++k, v = std::nextafter(v, 2.0)) inputs.push_back(v);
  }
  return inputs;
}

TEST(HostArithmeticTest, CodeTablesGiveTheCurvesOwnCodes) {
  const struct {
    const char* name;
    QuantisedCurve::Curve curve;
    const QuantisedCurve& table;
  } curves[] = {{"sRGB", quorvel_hdr::SrgbEncode, quorvel_hdr::SrgbCodes()},
                {"film camera", quorvel_hdr::FilmCodesCurve, quorvel_hdr::FilmCodes()}};
  for (const auto& c : curves) {
    SCOPED_TRACE(c.name);
    for (double v : CurveInputs(c.curve)) {
      ASSERT_EQ(c.table.Code(v), PlainCode(c.curve, v)) << v;
    }
  }
  // A curve steep enough for a bucket to span several codes.
  const QuantisedCurve steep([](double v) { return std::sqrt(std::sqrt(std::sqrt(v))); });
  for (double v : CurveInputs([](double v) { return std::sqrt(std::sqrt(std::sqrt(v))); })) {
    ASSERT_EQ(steep.Code(v), PlainCode([](double x) { return std::sqrt(std::sqrt(std::sqrt(x))); }, v))
        << v;
  }
}

TEST(HostArithmeticTest, BucketedSelectionFindsWhatNthElementFinds) {
  std::mt19937_64 generator(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0), octaves(-60.0, 60.0);
  const double infinity = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<double> values;
  };
  std::vector<Case> cases = {{"one value", {3.5}},
                             {"zeros and infinities", {0.0, infinity, 0.0, 1.0, infinity, 0.0}},
                             {"a negative value (plain path)", {2.0, -1.0, 0.5, 3.0}},
                             {"a NaN (plain path)", {2.0, nan, 0.5, 3.0, 1.0}}};
  Case wide{"many octaves", {}}, narrow{"all in one bucket", {}}, repeated{"few distinct", {}};
  for (int i = 0; i < 300000; ++i) {
    wide.values.push_back(std::exp2(octaves(generator)));
    narrow.values.push_back(1.0 + 0.01 * unit(generator));
    repeated.values.push_back(static_cast<double>(i % 5));
  }
  wide.values.push_back(0.0);
  wide.values.push_back(infinity);
  cases.push_back(wide);
  cases.push_back(narrow);
  cases.push_back(repeated);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t count = c.values.size();
    for (std::size_t index : {std::size_t{0}, count / 2, count * 99 / 100, count - 1}) {
      std::vector<double> copy = c.values;
      std::nth_element(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(index), copy.end());
      const double got = quorvel_hdr::NthSmallest(c.values.data(), count, index);
      if (std::isnan(copy[index])) {
        EXPECT_TRUE(std::isnan(got)) << index;
      } else {
        EXPECT_EQ(got, copy[index]) << index;
      }
    }
  }
}

TEST(HostArithmeticTest, ParallelForCoversEveryItemOnceAndRethrowsTheFirstFailure) {
  for (const std::int64_t count : {0, 1, 7, 1000, 100003}) {
    SCOPED_TRACE(count);
    std::vector<std::atomic<int>> visits(static_cast<std::size_t>(count));
    quorvel_hdr::ParallelFor(count, 64, [&](std::int64_t begin, std::int64_t end) {
      ASSERT_LE(end - begin, 64);
      ASSERT_TRUE(begin % 64 == 0);
      for (std::int64_t i = begin; i < end; ++i) ++visits[static_cast<std::size_t>(i)];
    });
    for (const std::atomic<int>& v : visits) ASSERT_EQ(v.load(), 1);
  }
  // Blocks 3 and 5 fail; whichever thread got there first, block 3's
  // failure is the one reported, after every block has run.
  std::atomic<int> ran{0};
  try {
    quorvel_hdr::ParallelFor(10, 1, [&](std::int64_t begin, std::int64_t) {
      ++ran;
      if (begin == 3 || begin == 5) throw std::runtime_error("block " + std::to_string(begin));
    });
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "block 3");
  }
  EXPECT_EQ(ran.load(), 10);
}

TEST(HostArithmeticTest, SlicedCrcGivesTheCrcOfPng) {
  // The check value of CRC-32 (ISO 3309, as PNG and zlib use it).
  const std::string check = "123456789";
  EXPECT_EQ(quorvel_hdr::Crc32(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()),
            0xCBF43926u);
  const auto bitwise = [](const std::uint8_t* bytes, std::size_t count) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < count; ++i) {
      crc ^= bytes[i];
      for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
  };
  std::mt19937 generator(5);
  std::vector<std::uint8_t> bytes(300);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(generator());
  // Every start within a step of eight and every length around the steps,
  // and a CRC carried on from one piece to the next.
  for (std::size_t start = 0; start < 8; ++start) {
    for (std::size_t count = 0; count <= 40; ++count) {
      ASSERT_EQ(quorvel_hdr::Crc32(&bytes[start], count), bitwise(&bytes[start], count))
          << start << " " << count;
    }
  }
  const std::uint32_t first = quorvel_hdr::Crc32(bytes.data(), 123);
  EXPECT_EQ(quorvel_hdr::Crc32(&bytes[123], bytes.size() - 123, first),
            bitwise(bytes.data(), bytes.size()));
}

}  // namespace
}  // namespace quorvel_test
