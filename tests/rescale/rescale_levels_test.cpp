// The fast forms of the rescale against the plain forms, bit for bit: random sizes
// (primes included), parameters and samples (NaN, infinities, -0.0,
// denormals, huge values), every instruction-set level forced in turn (one
// case per level; a level the CPU lacks shows as skipped), and the target
// compared at every report and after a cancel at every report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "rescale/cubic.h"
#include "rescale/rescale.h"
#include "rescale/rescale_setup.h"
#include "support/progress_recorder.h"
#include "support/test_inputs.h"
#include "support/float_compare.h"
#include "support/simd_levels.h"
#include "support/temp_dir.h"

namespace {

using quorvel::SimdLevel;
using quorvel_test::FloatFromBits;
using quorvel_test::SameFloats;
using quorvel_test::ProgressRecorder;
using quorvel_test::Report;

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Samples that make every rule matter.
float OddSample(std::mt19937& generator) {
  switch (generator() % 16) {
    case 0: return kNaN;
    case 1: return kInf;
    case 2: return -kInf;
    case 3: return -0.0f;
    case 4: return 0.0f;
    case 5: return FloatFromBits(generator() & 0x007FFFFFu);  // denormal
    case 6: return FloatFromBits(0x7F000000u | (generator() & 0x7FFFFFu));  // huge
    case 7: return -FloatFromBits(0x7F000000u | (generator() & 0x7FFFFFu));
    default: {
      std::uniform_real_distribution<float> value(-50.0f, 400.0f);
      return value(generator);
    }
  }
}

// The usual parameters, any in a wide range, and the special ones: NaN,
// infinities, huge values of both signs (whose coefficients overflow) and a
// denormal.
float RandomParameter(std::mt19937& generator) {
  const float fixed[] = {-0.5f, -0.75f, -1.0f, -0.6f, 0.0f, 0.5f, -3.0f};
  const float special[] = {kNaN, kInf, -kInf, 1e30f, -1e30f,
                           std::numeric_limits<float>::max(),
                           -std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::denorm_min(), -1e20f};
  switch (generator() % 8) {
    case 0: case 1: case 2: case 3: return fixed[generator() % 7];
    case 4: case 5: return special[generator() % 9];
    default: {
      std::uniform_real_distribution<float> a(-2.0f, 1.0f);
      return a(generator);
    }
  }
}

// The table entry applied as the kernels apply it must be SampleCubic.
float ApplyTap(const quorvel::CubicTap& tap, const float* samples) {
  if (tap.count == quorvel::kBorderTap) return samples[tap.first];
  float accumulator = 0.0f;
  for (int32_t k = 0; k < tap.count; ++k) {
    accumulator = accumulator + tap.weights[k] * samples[tap.first + k];
  }
  return accumulator;
}

TEST(TapTable, EveryEntryIsTheSamplersDecision) {
  std::mt19937 generator(41);
  // Long enough for positions where tap indices round when converted.
  const int32_t count = (1 << 25) + 16;
  std::vector<float> samples(count);
  for (float& s : samples) s = OddSample(generator);
  const float special[] = {0.0f, -0.0f, -0.5f, -1.0f, 1.0f, 2.0f, 4.5f, kNaN, kInf, -kInf,
                           8388607.5f, 8388608.0f, 8388609.0f, 16777215.0f, 16777216.0f,
                           16777218.0f, 33554432.0f, 33554436.0f, 2147483648.0f};
  std::vector<float> positions(std::begin(special), std::end(special));
  std::uniform_real_distribution<float> small(-3.0f, 40.0f);
  std::uniform_int_distribution<uint32_t> anyBits(0x40000000u, 0x4C000010u);
  for (int i = 0; i < 20000; ++i) {
    positions.push_back(i % 2 ? small(generator) : FloatFromBits(anyBits(generator)));
  }
  for (int32_t length : {0, 1, 4, 5, 6, 37, count}) {
    for (float a : {-0.5f, -0.6f, -1.7f}) {
      const quorvel::CubicCoefficients coefficients = quorvel::DeriveCubicCoefficients(a);
      for (float position : positions) {
        const quorvel::CubicTap tap = quorvel::TapFor(position, length, coefficients);
        const float expected =
            quorvel::SampleCubic(samples.data(), position, length, coefficients);
        ASSERT_TRUE(quorvel_test::SameFloat(expected, ApplyTap(tap, samples.data())))
            << "position " << position << " count " << length << " a " << a;
      }
    }
  }
}

// Each case runs once per level; a level this CPU lacks shows as skipped.
class RescaleLevels : public ::testing::TestWithParam<SimdLevel> {
 protected:
  void SetUp() override { QUORVEL_SKIP_UNLESS_CPU_RUNS(GetParam()); }
};

struct Case {
  int32_t sw, sh, tw, th;
  float a;
};

std::vector<Case> RandomCases(uint32_t seed, int howMany) {
  std::mt19937 generator(seed);
  const int32_t sizes[] = {0, 1, 2, 3, 4, 5, 6, 7, 11, 13, 17, 31, 37, 61, 97, 127};
  std::vector<Case> cases = {{640, 480, 320, 240, -0.5f}, {100, 100, 400, 400, -0.75f},
                             {251, 7, 1021, 3, -0.5f}, {5, 257, 2, 509, -1.0f},
                             {7, 1009, 3, 97, -0.5f}, {3, 97, 5, 1013, -0.6f},
                             // The row pass in blocks of eight rows: heights and
                             // widths off the block, reductions that skip rows
                             // (gathered into blocks across the gaps), single
                             // rows and columns.
                             {61, 203, 29, 50, -0.5f}, {50, 400, 50, 100, -0.5f},
                             {97, 13, 211, 101, -1.0f}, {64, 16, 128, 32, -0.5f},
                             {1, 1, 1, 1, -0.5f}, {1, 40, 1, 9, -0.75f},
                             {40, 1, 9, 1, -0.5f}, {1, 13, 31, 1, -0.6f},
                             // Output pixels further apart than the turned window.
                             {3001, 9, 7, 5, -0.5f}, {2053, 3, 11, 2, -0.75f},
                             // Column blocks long enough for the byte column
                             // pass's ring of converted rows, and longer than
                             // one converted piece.
                             {2400, 40, 300, 97, -0.5f}, {2400, 97, 150, 40, -0.75f},
                             {20011, 9, 401, 13, -0.75f},
                             // Radiance reductions to about half the rows
                             // made or fewer keep running sums instead of
                             // the intermediate: a halving, just past the
                             // limit (the intermediate kept), a result
                             // row's taps split between blocks, a single
                             // result row.
                             {33, 64, 17, 32, -0.5f}, {33, 64, 17, 36, -0.75f},
                             {29, 1001, 7, 500, -0.5f}, {19, 45, 23, 1, -1.0f}};
  for (int i = 0; i < howMany; ++i) {
    Case c;
    c.sw = sizes[generator() % 16];
    c.sh = sizes[generator() % 16];
    c.tw = sizes[generator() % 16];
    c.th = sizes[generator() % 16];
    c.a = RandomParameter(generator);
    cases.push_back(c);
  }
  // Mid-size shapes, hundreds to a few thousand pixels wide and tens of
  // rows: report points far enough apart that the column pass works long
  // pieces (streamed lines, the byte pass's ring and its short tails) and
  // ends them at every offset.
  std::uniform_int_distribution<int32_t> wide(200, 3000);
  std::uniform_int_distribution<int32_t> rows(10, 80);
  for (int i = 0; i < 8; ++i) {
    cases.push_back({wide(generator), rows(generator), wide(generator), rows(generator),
                     RandomParameter(generator)});
  }
  return cases;
}

std::string Describe(const Case& c, SimdLevel level) {
  return std::to_string(c.sw) + "x" + std::to_string(c.sh) + " -> " + std::to_string(c.tw) +
         "x" + std::to_string(c.th) + " a " + std::to_string(c.a) + " " + quorvel_test::SimdLevelName(level);
}

::testing::AssertionResult SameFloatsOrBytes(const std::vector<float>& a,
                                             const std::vector<float>& b) {
  return SameFloats(a.data(), b.data(), a.size());
}
::testing::AssertionResult SameFloatsOrBytes(const std::vector<uint8_t>& a,
                                             const std::vector<uint8_t>& b) {
  if (a == b) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "bytes differ";
}

// The plain form once with reports; then the fast form at every level, with
// reports and without (the passes interleaved): the same target and the
// same reports every time.
template <typename Element, typename Source>
void ExpectFastMatchesPlain(
    void (*plain)(float, Source, Element*, int32_t, int32_t, int32_t, int32_t,
                  ProgressCallback),
    void (*fast)(float, Source, Element*, int32_t, int32_t, int32_t, int32_t,
                 ProgressCallback, SimdLevel),
    Source source, const Case& c, Element fill, SimdLevel level) {
  std::vector<Element> expected(static_cast<size_t>(c.tw) * c.th * 3 + 8, fill);
  std::vector<Report> expectedReports;
  {
    ProgressRecorder& recording = quorvel_test::StartReports();
    plain(c.a, source, expected.data(), c.sw, c.sh, c.tw, c.th, &quorvel_test::RecordProgress);
    expectedReports = recording.reports;
  }
  {
    for (bool reported : {true, false}) {
      std::vector<Element> target(expected.size(), fill);
      ProgressRecorder& recording = quorvel_test::StartReports();
      fast(c.a, source, target.data(), c.sw, c.sh, c.tw, c.th,
           reported ? &quorvel_test::RecordProgress : nullptr, level);
      ASSERT_TRUE(SameFloatsOrBytes(expected, target))
          << Describe(c, level) << (reported ? "" : " without reports");
      if (reported) {
        ASSERT_EQ(expectedReports, recording.reports) << Describe(c, level);
      }
    }
  }
}

TEST_P(RescaleLevels, BytesMatchThePlainForm) {
  std::mt19937 generator(42);
  for (const Case& c : RandomCases(43, 150)) {
    const std::vector<uint8_t> source =
        quorvel_test::RandomBytes(static_cast<size_t>(c.sw) * c.sh * 3 + 1, generator());
    ExpectFastMatchesPlain<uint8_t, const uint8_t*>(&quorvel::RescaleBytesPlain,
                                                    &quorvel::RescaleBytes, source.data(), c,
                                                    0x5A, GetParam());
  }
}

TEST_P(RescaleLevels, RadianceMatchesThePlainForm) {
  quorvel_test::TempDir folder;
  const std::string path = folder.File("source.radiance");
  std::mt19937 generator(44);
  for (const Case& c : RandomCases(45, 100)) {
    std::vector<float> file(static_cast<size_t>(c.sw) * c.sh * 3);
    for (float& v : file) v = OddSample(generator);
    // Now and then a file that ends early, mid-value.
    size_t length = file.size() * sizeof(float);
    if (generator() % 4 == 0 && length > 0) length = generator() % length;
    quorvel_test::WriteWholeFile(path, file.data(), length);
    ExpectFastMatchesPlain<float, const char*>(&quorvel::RescaleRadiancePlain,
                                               &quorvel::RescaleRadiance, path.c_str(), c,
                                               0.25f, GetParam());
  }
}

// Files of more than one read: rows that straddle two reads, rows longer
// than a read, and files that end early (mid-value included) anywhere.
TEST_P(RescaleLevels, RadianceAcrossReadBlocks) {
  quorvel_test::TempDir folder;
  const std::string path = folder.File("source.radiance");
  std::mt19937 generator(48);
  // The last: chunks of 32 rows of 72 KB, of which a reduction makes three
  // in four.
  const Case cases[] = {{97, 1000, 13, 7, -0.5f}, {100003, 3, 5, 2, -0.75f},
                        {6001, 70, 1500, 17, -0.5f}};
  for (const Case& c : cases) {
    std::vector<float> file(static_cast<size_t>(c.sw) * c.sh * 3);
    for (float& v : file) v = OddSample(generator);
    const size_t fullBytes = file.size() * sizeof(float);
    const size_t lengths[] = {fullBytes, fullBytes - 1, fullBytes / 2 + 3, (1u << 20) + 6,
                              (1u << 20) - 12 * 97, 5};
    for (size_t length : lengths) {
      quorvel_test::WriteWholeFile(path, file.data(), length);
      std::vector<float> expected(static_cast<size_t>(c.tw) * c.th * 3, 0.5f);
      quorvel::RescaleRadiancePlain(c.a, path.c_str(), expected.data(), c.sw, c.sh, c.tw, c.th,
                                    nullptr);
      {
        const SimdLevel level = GetParam();
        for (ProgressCallback progress : {&quorvel_test::RecordProgress, ProgressCallback()}) {
          quorvel_test::StartReports();
          std::vector<float> target(expected.size(), 0.5f);
          quorvel::RescaleRadiance(c.a, path.c_str(), target.data(), c.sw, c.sh, c.tw, c.th,
                                   progress, level);
          ASSERT_TRUE(SameFloats(expected.data(), target.data(), expected.size()))
              << Describe(c, level) << " file of " << length << " bytes"
              << (progress ? "" : " without reports");
        }
      }
    }
  }
}

// A target at any address, as a host may hand one over inside a buffer of
// its own: every byte offset 1..63 from a 64-byte boundary gives the result
// of an aligned target, with reports and without. The float column pass
// streams whole lines only where the target allows it.
TEST_P(RescaleLevels, TargetsAtEveryOffset) {
  const Case shapes[] = {{2000, 20, 400, 30, -0.5f}, {300, 40, 1201, 57, -0.75f}};
  quorvel_test::TempDir folder;
  const std::string path = folder.File("source.radiance");
  std::mt19937 generator(49);
  const SimdLevel level = GetParam();
  for (const Case& c : shapes) {
    const std::vector<uint8_t> source =
        quorvel_test::RandomBytes(static_cast<size_t>(c.sw) * c.sh * 3, generator());
    std::vector<float> file(static_cast<size_t>(c.sw) * c.sh * 3);
    for (float& v : file) v = OddSample(generator);
    quorvel_test::WriteRadianceFile(path, file);
    const size_t values = static_cast<size_t>(c.tw) * c.th * 3;
    std::vector<uint8_t> expectedBytes(values);
    std::vector<float> expectedFloats(values);
    quorvel::RescaleBytesPlain(c.a, source.data(), expectedBytes.data(), c.sw, c.sh, c.tw, c.th,
                               nullptr);
    quorvel::RescaleRadiancePlain(c.a, path.c_str(), expectedFloats.data(), c.sw, c.sh, c.tw,
                                  c.th, nullptr);
    // Room for the largest offset and 64 bytes of guard on both sides.
    std::vector<uint8_t> buffer(values * sizeof(float) + 3 * 64);
    uint8_t* const aligned = buffer.data() + (64 - reinterpret_cast<uintptr_t>(buffer.data()) % 64);
    for (int offset = 1; offset < 64; ++offset) {
#if defined(QUORVEL_TEST_UNDEFINED_SANITIZER)
      // A float pointer that is not 4-byte aligned is outside the
      // language's rules, which the undefined-behaviour sanitizer enforces
      // in the plain stores; the uninstrumented builds check those offsets.
      if (offset % 4 != 0) continue;
#endif
      for (ProgressCallback progress : {&quorvel_test::RecordProgress, ProgressCallback()}) {
        const std::string what = Describe(c, level) + " target at offset " +
                                 std::to_string(offset) + (progress ? "" : " without reports");
        uint8_t* const at = aligned + offset;
        std::fill(buffer.begin(), buffer.end(), uint8_t{0xEE});
        quorvel_test::StartReports();
        quorvel::RescaleBytes(c.a, source.data(), at, c.sw, c.sh, c.tw, c.th, progress, level);
        ASSERT_TRUE(std::equal(expectedBytes.begin(), expectedBytes.end(), at)) << what;
        std::fill(buffer.begin(), buffer.end(), uint8_t{0xEE});
        quorvel_test::StartReports();
        quorvel::RescaleRadiance(c.a, path.c_str(), reinterpret_cast<float*>(at), c.sw, c.sh,
                                 c.tw, c.th, progress, level);
        std::vector<float> got(values);
        std::memcpy(got.data(), at, values * sizeof(float));
        ASSERT_TRUE(SameFloats(expectedFloats.data(), got.data(), values)) << what;
        // Nothing written outside the target.
        for (const uint8_t* guard = buffer.data(); guard < at; ++guard) {
          ASSERT_EQ(*guard, 0xEE) << what << ", before the target";
        }
        for (const uint8_t* guard = at + values * sizeof(float);
             guard < buffer.data() + buffer.size(); ++guard) {
          ASSERT_EQ(*guard, 0xEE) << what << ", after the target";
        }
      }
    }
  }
}

// What the plain form's target holds at each report of a run, and after a
// cancel at each report; the fast form must agree at every one.
template <typename Element, typename Run>
void CompareAtEveryReport(const std::vector<Element>& initial, Run plain, Run fast,
                          const std::string& what) {
  std::vector<Element> target;
  std::vector<std::vector<Element>> plainStates;
  std::vector<int32_t> steps;
  {
    target = initial;
    ProgressRecorder& recording = quorvel_test::StartReports();
    recording.onReport = [&](int32_t step) {
      plainStates.push_back(target);
      steps.push_back(step);
    };
    plain(target.data(), &quorvel_test::RecordProgress);
  }
  ASSERT_FALSE(steps.empty());
  {
    target = initial;
    size_t index = 0;
    ProgressRecorder& recording = quorvel_test::StartReports();
    recording.onReport = [&](int32_t step) {
      ASSERT_LT(index, steps.size());
      EXPECT_EQ(steps[index], step);
      EXPECT_TRUE(SameFloatsOrBytes(plainStates[index], target)) << what << " report " << step;
      ++index;
    };
    fast(target.data(), &quorvel_test::RecordProgress);
    EXPECT_EQ(steps.size(), index);
  }
  for (size_t i = 0; i < steps.size(); ++i) {
    std::vector<Element> plainTarget = initial;
    target = initial;
    {
      ProgressRecorder& recording = quorvel_test::StartReports();
      recording.stopAtStep = steps[i];
      plain(plainTarget.data(), &quorvel_test::RecordProgress);
    }
    ProgressRecorder& recording = quorvel_test::StartReports();
    recording.stopAtStep = steps[i];
    fast(target.data(), &quorvel_test::RecordProgress);
    EXPECT_EQ(i + 1, recording.reports.size());
    EXPECT_TRUE(SameFloatsOrBytes(plainTarget, target)) << what << " cancel at " << steps[i];
  }
}

// Every shape has sourceWidth + sourceHeight above 200: interval 2, so
// blocks of two columns between reports, and a first block of one column
// when sourceHeight is even (the second shape). One narrows, one widens.
TEST_P(RescaleLevels, TargetAtEveryReportAndCancel) {
  // The third reduces the height, so that rows are skipped and the row
  // reports wait for blocks gathered across the gaps.
  const Case shapes[] = {{150, 61, 23, 17, -0.5f}, {40, 170, 97, 13, -0.75f},
                         {60, 203, 37, 50, -0.5f}};
  quorvel_test::TempDir folder;
  const std::string path = folder.File("source.radiance");
  std::mt19937 generator(47);
  using ByteRun = std::function<void(uint8_t*, ProgressCallback)>;
  using FloatRun = std::function<void(float*, ProgressCallback)>;
  for (const Case& c : shapes) {
    const std::vector<uint8_t> source = quorvel_test::RandomBytes(c.sw * c.sh * 3, 46);
    std::vector<float> file(c.sw * c.sh * 3);
    for (float& v : file) v = OddSample(generator);
    quorvel_test::WriteRadianceFile(path, file);
    {
      const SimdLevel level = GetParam();
      CompareAtEveryReport<uint8_t, ByteRun>(
          std::vector<uint8_t>(c.tw * c.th * 3, 0x77),
          [&](uint8_t* t, ProgressCallback p) {
            quorvel::RescaleBytesPlain(c.a, source.data(), t, c.sw, c.sh, c.tw, c.th, p);
          },
          [&](uint8_t* t, ProgressCallback p) {
            quorvel::RescaleBytes(c.a, source.data(), t, c.sw, c.sh, c.tw, c.th, p, level);
          },
          "bytes " + Describe(c, level));
      CompareAtEveryReport<float, FloatRun>(
          std::vector<float>(c.tw * c.th * 3, -2.0f),
          [&](float* t, ProgressCallback p) {
            quorvel::RescaleRadiancePlain(c.a, path.c_str(), t, c.sw, c.sh, c.tw, c.th, p);
          },
          [&](float* t, ProgressCallback p) {
            quorvel::RescaleRadiance(c.a, path.c_str(), t, c.sw, c.sh, c.tw, c.th, p, level);
          },
          "radiance " + Describe(c, level));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, RescaleLevels, quorvel_test::AllSimdLevels(),
                         quorvel_test::SimdLevelParamName());

}  // namespace
