// What Run writes: the weighted mean per channel, the neighbour test, the
// three fallbacks and the special values that reach them.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#if defined(__x86_64__) || defined(_M_X64) || defined(__SSE2_MATH__)
#include <xmmintrin.h>
#endif

#include "merge_case.h"
#include "support/progress_recorder.h"
#include "support/float_compare.h"
#include "support/temp_dir.h"

namespace {

using quorvel_test::MergeCase;
using quorvel_test::ReadRecords;
using quorvel_test::RunCase;
using quorvel_test::TempDir;

// The tables use this both as an input and as an expected result. A NaN does not compare equal to
// itself, so expected NaNs are checked through the helpers of float_compare.h rather than with ==.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
// Equal to 255/256. The expected values below multiply an image's table weight by it before the
// response and the exposure factor. It nearly cancels in the final division, but leaving it out
// would change the rounding, and sums near FLT_MAX or in the subnormal range depend on it.
const float kScale = 0.99609375f;

// Runs a one-pixel case through the export and returns what its file holds.
std::vector<float> OnePixelRecords(const MergeCase& merge) {
  TempDir dir;
  // The file lives in a directory of its own, so it is read back while `dir` is still in scope.
  const std::string path = dir.File("out.rad");
  RunCase(merge, path.c_str());
  return ReadRecords(path);
}

TEST(MergeOutput, WorkedExampleToTheByte) {
  MergeCase merge;
  merge.width = 2;
  merge.height = 1;
  merge.weights[30] = 0.5f;
  merge.weights[50] = 0.75f;
  merge.weights[60] = 0.5f;
  merge.weights[100] = 1.0f;
  merge.weights[200] = 0.25f;
  merge.inverseExposures = {0.5f, 2.0f};
  merge.images = {{200, 100, 50, 255, 255, 255}, {60, 30, 10, 255, 255, 255}};
  TempDir dir;
  const std::string path = dir.File("out.rad");
  RunCase(merge, path.c_str());

  // Three little-endian floats per pixel with no header: 0x3F911111 is 1.1333, 0x3F088889 is
  // 0.5333, 0x3E800000 is 0.25, and 0x3E19999A, three times, is 0.15.
  const std::vector<uint8_t> expected = {
      0x11, 0x11, 0x91, 0x3F, 0x89, 0x88, 0x08, 0x3F, 0x00, 0x00, 0x80, 0x3E,
      0x9A, 0x99, 0x19, 0x3E, 0x9A, 0x99, 0x19, 0x3E, 0x9A, 0x99, 0x19, 0x3E};
  EXPECT_EQ(quorvel_test::ReadWholeFile(path), expected);
  // With two pixels there is a report for each, with steps counted from 0 and the total of 2 in
  // both.
  const std::vector<quorvel_test::Report> calls = {{0, 2}, {1, 2}};
  EXPECT_EQ(quorvel_test::Recorder().reports, calls);
}

// One pixel whose codes carry no weight, so every channel takes a fallback;
// the usable code range is 30 to 200 unless a case changes the table.
struct FallbackCase {
  const char* name;
  // One uniform image of code 0 is added per entry, so an empty list means a merge without images.
  // The exposure is the reciprocal: 0.5 stands for exposure 2, -0.0 for minus infinity.
  std::vector<float> inverseExposures;
  // May be null, which leaves the common tables as they are.
  std::function<void(MergeCase&)> adjust;
  float expected[3];
};

// The sign and order of the exposures pick the branch. {0.5, 2.0} are exposures 2 and 0.5, so the
// first usable response 0.3 is divided by the largest, giving 0.15. {-0.0, -0.0} are both -inf,
// and the last usable response 2.0 over -inf is -0.0. A NaN matters by position: {0.5, NaN} gives
// 2.0 / 2 = 1.0 from the last usable code, while {NaN, 0.25} gives 0.3 / 4 = 0.075 from the first.
TEST(MergeOutput, FallbacksTable) {
  const float r30 = 30.0f / 100.0f;
  const float r200 = 200.0f / 100.0f;
  const std::vector<FallbackCase> cases = {
      {"no images: zeros", {}, nullptr, {0.0f, 0.0f, 0.0f}},
      {"positive exposures: first usable over the largest",
       {0.5f, 2.0f}, nullptr, {r30 / 2.0f, r30 / 2.0f, r30 / 2.0f}},
      {"all exposures -inf: last usable over the smallest",
       {-0.0f, -0.0f}, nullptr, {-0.0f, -0.0f, -0.0f}},
      {"last NaN, none below 1e6: zeros", {1e-7f, kNaN}, nullptr,
       {0.0f, 0.0f, 0.0f}},
      {"last NaN, one below 1e6: last usable", {0.5f, kNaN}, nullptr,
       {r200 / 2.0f, r200 / 2.0f, r200 / 2.0f}},
      {"a number after the NaN: first usable", {kNaN, 0.25f}, nullptr,
       {r30 / 4.0f, r30 / 4.0f, r30 / 4.0f}},
      {"exposure +inf: zero of the response's sign", {0.0f},
       [](MergeCase& m) { m.responses[1][30] = -0.3f; },
       {0.0f, -0.0f, 0.0f}},
      {"weightCount 0, last usable branch: +0.0", {-0.0f},
       [](MergeCase& m) { m.weightCount = 0; }, {0.0f, 0.0f, 0.0f}},
      {"negative weightCount, last usable branch: +0.0", {-0.0f},
       [](MergeCase& m) { m.weightCount = -3; }, {0.0f, 0.0f, 0.0f}},
      {"weightCount 0, first usable branch reads entry 0", {1.0f},
       [](MergeCase& m) {
         // The count goes to 0 but the tables keep their entries, so entry 0 can still be read.
         // The exposure is 1, so the responses 0.5 and -inf come through unchanged.
         m.weightCount = 0;
         for (auto& r : m.responses) r[0] = 0.5f;
         m.responses[2][0] = -kInf;
       },
       {0.5f, 0.5f, -kInf}},
      {"usable code beyond 255", {0.5f},
       [](MergeCase& m) {
         // Replacing the whole table also clears the weights at 30 and 200, which leaves 280 as
         // the single usable code: 2.8 / 2 = 1.4.
         m.weights.assign(300, 0.0f);
         m.weights[280] = 1.0f;
         m.weightCount = 300;
         for (auto& r : m.responses) {
           // Appends entries 256 to 299 so that the response curves are as long as the enlarged
           // weight table.
           for (int code = 256; code < 300; ++code) r.push_back(code / 100.0f);
         }
       },
       {2.8f / 2.0f, 2.8f / 2.0f, 2.8f / 2.0f}},
  };
  for (const FallbackCase& c : cases) {
    MergeCase merge;
    merge.width = 1;
    merge.height = 1;
    merge.weights[30] = 0.5f;
    merge.weights[200] = 0.25f;
    for (float inverse : c.inverseExposures) {
      merge.AddUniformImage(inverse, 0, 0, 0);
    }
    // Runs after the common weights and the images are in place, so a case can overwrite them. The
    // null check is needed because calling an empty std::function throws.
    if (c.adjust) c.adjust(merge);
    const std::vector<float> records = OnePixelRecords(merge);
    // Must come before the comparison, which reads three floats from the buffer. A failure here
    // ends the whole table, not just this case.
    ASSERT_EQ(records.size(), 3u) << c.name;
    EXPECT_TRUE(quorvel_test::SameFloats(c.expected, records.data(), 3))
        << c.name;
  }
}

// One pixel, code 10 in every channel of every image, where the weight and
// response tables make the sums special.
struct SumCase {
  const char* name;
  std::vector<float> inverseExposures;
  // Runs parallel to inverseExposures: entry m is the code of image m, so both lists need the same
  // length.
  std::vector<uint8_t> codes;  // per image, all three channels
  std::function<void(MergeCase&)> adjust;
  float expected[3];
};

// A weight sum of zero or NaN leads to the fallback, while any other sum is divided by, even an
// infinite one. Two weights of FLT_MAX overflow to +inf: with response 0.1 the weighted sum stays
// finite and the result is 0, with response 4 it overflows too and inf / inf is NaN.
TEST(MergeOutput, SpecialSumsTable) {
  // Code 10 is then the first usable one: response 0.1 over exposure 1.
  const float fallback = 0.1f;
  const std::vector<SumCase> cases = {
      {"weights cancel to zero: fallback", {1.0f, 1.0f}, {10, 20},
       [](MergeCase& m) {
         m.weights[10] = 1.0f;
         m.weights[20] = -1.0f;
       },
       {fallback, fallback, fallback}},
      {"NaN weight: fallback", {1.0f}, {10},
       [](MergeCase& m) { m.weights[10] = kNaN; },
       {fallback, fallback, fallback}},
      {"+inf and -inf weights: fallback", {1.0f, 1.0f}, {10, 20},
       [](MergeCase& m) {
         m.weights[10] = kInf;
         m.weights[20] = -kInf;
       },
       {fallback, fallback, fallback}},
      {"infinite weight sum over a finite weighted sum: zero",
       {1.0f, 1.0f}, {10, 10},
       [](MergeCase& m) { m.weights[10] = FLT_MAX; },
       {0.0f, 0.0f, 0.0f}},
      {"infinite weight sum over an infinite weighted sum: NaN",
       {1.0f, 1.0f}, {10, 10},
       [](MergeCase& m) {
         m.weights[10] = FLT_MAX;
         m.responses[0][10] = 4.0f;
       },
       {kNaN, 0.0f, 0.0f}},
      {"NaN exposure makes the weighted sums NaN", {1.0f, kNaN}, {10, 10},
       [](MergeCase& m) { m.weights[10] = 1.0f; }, {kNaN, kNaN, kNaN}},
      {"infinite exposure adds a zero, NaN for an infinite response",
       {0.0f}, {10},
       [](MergeCase& m) {
         // Exposure +inf makes the factor 1 / inf = 0. Response -0.1 then contributes -0.0, which
         // added to a sum of +0.0 stays +0.0, hence the positive zero expected in channel 1. An
         // infinite response times 0 is NaN.
         m.weights[10] = 1.0f;
         m.responses[1][10] = -0.1f;
         m.responses[2][10] = kInf;
       },
       {0.0f, 0.0f, kNaN}},
      {"denormal weight is a weight", {1.0f}, {10},
       [](MergeCase& m) { m.weights[10] = std::numeric_limits<float>::denorm_min(); },
       {0.0f, 0.0f, 0.0f}},
      {"factor from the stored exposure", {7.0f}, {10},
       [](MergeCase& m) {
         // The exposure is rounded to float as 1/7 and inverted again, which does not return
         // exactly 7. The expected value repeats both roundings instead of using the inverse
         // exposure directly.
         m.weights[10] = 1.0f;
         for (auto& r : m.responses) r[10] = 1.0f;
       },
       // (w * 1) * 6.9999995 / w, not 7
       {(kScale * (1.0f / (1.0f / 7.0f))) / kScale,
        (kScale * (1.0f / (1.0f / 7.0f))) / kScale,
        (kScale * (1.0f / (1.0f / 7.0f))) / kScale}},
  };
  for (const SumCase& c : cases) {
    MergeCase merge;
    merge.width = 1;
    merge.height = 1;
    merge.weights[30] = 0.5f;
    merge.weights[200] = 0.25f;
    for (std::size_t m = 0; m < c.inverseExposures.size(); ++m) {
      merge.AddUniformImage(c.inverseExposures[m], c.codes[m], c.codes[m],
                            c.codes[m]);
    }
    if (c.adjust) c.adjust(merge);
    const std::vector<float> records = OnePixelRecords(merge);
    ASSERT_EQ(records.size(), 3u) << c.name;
    EXPECT_TRUE(quorvel_test::SameFloats(c.expected, records.data(), 3))
        << c.name;
  }
}

// Weighted mean of the images that pass, added in image order, for weights
// of 1 everywhere and the default responses.
float MeanOf(const std::vector<float>& inverseExposures,
             const std::vector<std::vector<uint8_t>>& codes,
             const std::vector<bool>& included, int channel) {
  // Plain float sums, added in the same order as the images, because float addition is not
  // associative and the result is compared exactly. At least one image has to be included, or the
  // division is 0 / 0.
  float weightedSum = 0.0f;
  float weightSum = 0.0f;
  for (std::size_t m = 0; m < codes.size(); ++m) {
    if (!included[m]) continue;
    // The double reciprocal is deliberate: it repeats the rounding of an exposure stored as 1 /
    // inverse.
    const float factor = 1.0f / (1.0f / inverseExposures[m]);
    weightSum += kScale;
    const float response = static_cast<float>(codes[m][channel]) / 100.0f;
    weightedSum += (kScale * response) * factor;
  }
  return weightedSum / weightSum;
}

struct NeighbourCase {
  const char* name;
  std::vector<float> inverseExposures;
  std::vector<std::vector<uint8_t>> codes;  // one triple per image
  // One flag per image, not per channel: an image that fails in one channel is left out of all
  // three means.
  std::vector<bool> included;
};

// In the last case image 2 has 49 below its darker neighbour's 50 in green alone. Red then shows
// that the whole image is dropped: (0.1 + 0.25) / 2 = 0.175, where including its 0.6 * 0.25 would
// give 0.5 / 3 = 0.167.
TEST(MergeOutput, NeighbourTestTable) {
  // Exposures 8, 4, 2: image 2's upper neighbour is image 1, image 1 has
  // none. Exposures 1, 2, 4: image 2's lower neighbour is image 1.
  const std::vector<float> falling = {0.125f, 0.25f, 0.5f};
  const std::vector<float> rising = {1.0f, 0.5f, 0.25f};
  const std::vector<NeighbourCase> cases = {
      {"below the brighter neighbour passes", falling,
       {{100, 100, 100}, {50, 50, 50}, {40, 40, 40}}, {true, true, true}},
      {"equal to the brighter neighbour passes", falling,
       {{100, 100, 100}, {50, 50, 50}, {50, 50, 50}}, {true, true, true}},
      {"one channel above the brighter neighbour excludes the image",
       falling, {{100, 100, 100}, {50, 50, 50}, {40, 51, 40}},
       {true, true, false}},
      {"last channel above the brighter neighbour", falling,
       {{100, 100, 100}, {50, 50, 50}, {40, 40, 200}}, {true, true, false}},
      {"image without neighbours always passes", falling,
       {{1, 2, 3}, {250, 250, 250}, {40, 40, 40}}, {true, true, true}},
      {"above the darker neighbour passes", rising,
       {{10, 10, 10}, {50, 50, 50}, {60, 50, 70}}, {true, true, true}},
      {"one channel below the darker neighbour excludes the image", rising,
       {{10, 10, 10}, {50, 50, 50}, {60, 49, 70}}, {true, true, false}},
  };
  for (const NeighbourCase& c : cases) {
    MergeCase merge;
    merge.width = 1;
    merge.height = 1;
    // Covers every code used in the table (1 to 250), so an image can drop out of a mean by the
    // neighbour test but not for lack of weight.
    for (int code = 1; code < 255; ++code) merge.weights[code] = 1.0f;
    merge.inverseExposures = c.inverseExposures;
    merge.images = c.codes;
    const std::vector<float> records = OnePixelRecords(merge);
    ASSERT_EQ(records.size(), 3u) << c.name;
    for (int channel = 0; channel < 3; ++channel) {
      EXPECT_SAME_FLOAT(
          MeanOf(c.inverseExposures, c.codes, c.included, channel),
          records[channel])
          << c.name << " channel " << channel;
    }
  }
}

TEST(MergeOutput, ExistingFileIsTruncated) {
  TempDir dir;
  const std::string path = dir.File("out.rad");
  // Far longer than the 6 * 12 = 72 bytes of the new image, so leftover old bytes would show up as
  // more than 18 floats.
  const std::vector<uint8_t> old(1000, 0xAB);
  quorvel_test::WriteWholeFile(path, old.data(), old.size());
  MergeCase merge;
  merge.width = 3;
  merge.height = 2;
  merge.AddUniformImage(1.0f, 0, 0, 0);
  // Code 0 of the image differs from this one weighted code, so each channel takes the fallback
  // 0.3 / 1.0.
  merge.weights[30] = 1.0f;
  RunCase(merge, path.c_str());
  const std::vector<float> records = ReadRecords(path);
  ASSERT_EQ(records.size(), 18u);
  for (float value : records) EXPECT_SAME_FLOAT(0.3f, value);
}

// The library computes in the default floating-point environment and
// leaves the environment alone. A host that runs with flush-to-zero and
// denormals-are-zero (MXCSR bits 15 and 6) gets other results wherever a
// subnormal value takes part: here weight 2^-130 at code 100, whose scaled
// weight is subnormal too. By default it weights the pixel (100, 100, 100)
// and gives the mean 1.0; flushed, the weight sums are zero and every
// channel takes the fallback responseCurves[c][30] / 1.0 = 0.3. Only the
// control bits are compared: the six status bits record exceptions raised.
TEST(MergeOutput, FlushToZeroHostGetsOtherResults) {
#if defined(__x86_64__) || defined(_M_X64) || defined(__SSE2_MATH__)
  MergeCase merge;
  merge.width = 1;
  merge.height = 1;
  merge.weights[30] = 0.5f;
  // Below 2^-126, the smallest normal float, yet exact as a subnormal, as is its product with
  // 255/256. Response and factor are both 1, so the two sums are equal and the mean is exactly
  // 1.0.
  merge.weights[100] = std::ldexp(1.0f, -130);
  merge.weights[200] = 0.25f;
  merge.inverseExposures = {1.0f};
  merge.images = {{100, 100, 100}};
  // Clears the six low status bits, which ordinary arithmetic sets as it goes and which would make
  // the comparisons below fail.
  constexpr unsigned kControls = ~0x3Fu;
  const unsigned original = _mm_getcsr();
  const unsigned defaultCsr = original & kControls;
  ASSERT_EQ(defaultCsr & 0x8040u, 0u) << "the test runs in the default environment";

  const std::vector<float> ordinary = OnePixelRecords(merge);
  EXPECT_EQ(_mm_getcsr() & kControls, defaultCsr);
  ASSERT_EQ(ordinary.size(), 3u);
  for (float value : ordinary) EXPECT_SAME_FLOAT(1.0f, value);

  // 0x8040 is bit 15 together with bit 6, so both subnormal results and subnormal inputs count as
  // zero.
  const unsigned flushingCsr = defaultCsr | 0x8040u;
  _mm_setcsr(flushingCsr);
  const std::vector<float> flushed = OnePixelRecords(merge);
  const unsigned csrAfter = _mm_getcsr() & kControls;
  // Restored before the checks that follow: a failing ASSERT returns from the test at once, and
  // later tests in the process would otherwise run with flushing on.
  _mm_setcsr(original);
  EXPECT_EQ(csrAfter, flushingCsr) << "the call changed the environment";
  ASSERT_EQ(flushed.size(), 3u);
  for (float value : flushed) EXPECT_SAME_FLOAT(0.3f, value);
#else
  // Reported as skipped rather than passed, since nothing was checked on this platform.
  GTEST_SKIP() << "the flush-to-zero controls shown here are x86's";
#endif
}

}  // namespace
