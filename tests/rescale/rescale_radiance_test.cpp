// The radiance file rescale, run through every implementation: the plain
// form and the export.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "quorvel/rescale.h"
#include "rescale/cubic.h"
#include "rescale/rescale.h"
#include "support/progress_recorder.h"
#include "support/test_inputs.h"
#include "support/float_compare.h"
#include "support/temp_dir.h"

namespace {

using quorvel_test::FloatFromBits;
using quorvel_test::SameFloats;
using quorvel_test::ProgressRecorder;
using quorvel_test::RadianceRescale;
using quorvel_test::SteppedReports;
using quorvel_test::WriteRadianceFile;

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
// Finite, so EXPECT_EQ can match it (a NaN equals nothing, itself included), and far above the
// largest value RandomRadiance makes, so a stored result is not taken for it.
const float kUntouched = FloatFromBits(0x7F7F1234u);  // a finite marker

struct RadianceImplementation {
  const char* name;
  RadianceRescale rescale;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// without it the parameter would print as raw bytes.
void PrintTo(const RadianceImplementation& implementation, std::ostream* out) {
  *out << implementation.name;
}

class RescaleRadiance : public ::testing::TestWithParam<RadianceImplementation> {
 protected:
  std::vector<float> Rescale(float a, const std::vector<float>& file, int32_t sw,
                            int32_t sh, int32_t tw, int32_t th,
                            ProgressCallback progress = nullptr) {
    const std::string path = folder_.File("source.radiance");
    WriteRadianceFile(path, file);
    return RescalePath(a, path, sw, sh, tw, th, progress);
  }
  std::vector<float> RescalePath(float a, const std::string& path, int32_t sw,
                                int32_t sh, int32_t tw, int32_t th,
                                ProgressCallback progress = nullptr) {
    // Four floats beyond the image hold the marker too, so a test that checks the whole vector
    // also notices writes past the end. With tw = 0 those four are all there is.
    std::vector<float> target(static_cast<size_t>(tw) * th * 3 + 4, kUntouched);
    GetParam().rescale(a, path.c_str(), target.data(), sw, sh, tw, th, progress);
    return target;
  }
  // Each test gets a new fixture and with it a new folder, so the path "missing" leads to no file.
  quorvel_test::TempDir folder_;
};

// Scales a fraction in [0, 1) by a power of two: below 2^-126 the results are denormal, and at
// 2^120 the cubic weights still have room before overflow. The sign draw happens only with
// `withNegatives`, so one seed gives different magnitudes with and without it.
std::vector<float> RandomRadiance(size_t count, uint32_t seed, bool withNegatives) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> mantissa(0.0f, 1.0f);
  std::uniform_int_distribution<int> exponent(-140, 120);
  std::vector<float> values(count);
  for (float& v : values) {
    v = std::ldexp(mantissa(generator), exponent(generator));
    if (withNegatives && (generator() & 3) == 0) v = -v;
  }
  return values;
}

// Finite values (denormals and huge ones included) come back exactly, except
// that negative ones become 0.0.
TEST_P(RescaleRadiance, SameSizeGivesTheFileBack) {
  const int32_t w = 29, h = 17;
  const std::vector<float> file = RandomRadiance(w * h * 3, 11, true);
  std::vector<float> expected = file;
  for (float& v : expected) if (v < 0.0f) v = 0.0f;
  std::vector<float> target = Rescale(-0.5f, file, w, h, w, h);
  EXPECT_TRUE(SameFloats(expected.data(), target.data(), expected.size()));
}

// Column 1500 of 640 -> 1920 lies at the running sum 500.005859375, not at
// 1500 * step = 500.
TEST_P(RescaleRadiance, GridIsTheRunningSum) {
  std::vector<float> row(640);
  // Neighbouring pixels always differ, by +37 or -64, so a slightly shifted position gives a
  // different sample.
  for (int x = 0; x < 640; ++x) row[x] = static_cast<float>((x * 37) % 101);
  std::vector<float> file;
  for (float v : row) file.insert(file.end(), {v, v + 1.0f, 2.0f * v});
  const std::vector<float> target = Rescale(-0.5f, file, 640, 1, 1920, 1);
  float position = 0.0f;
  // Each float addition rounds, and after 1500 steps the error has grown to 0.005859375.
  for (int j = 0; j < 1500; ++j) position = position + 640.0f / 1920.0f;
  ASSERT_EQ(500.005859375f, position);
  const quorvel::CubicCoefficients coefficients = quorvel::DeriveCubicCoefficients(-0.5f);
  const float atSum = quorvel::SampleCubic(row.data(), 500.005859375f, 640, coefficients);
  // Without this difference the last check would also pass for a grid made by multiplication.
  ASSERT_NE(row[500], atSum);
  EXPECT_EQ(atSum, target[1500 * 3]);
}

TEST_P(RescaleRadiance, UndershootBecomesZeroOvershootStays) {
  std::vector<float> file;
  for (float v : {0.0f, 0.0f, 0.0f, 0.0f, 255.0f, 255.0f, 255.0f, 255.0f}) {
    file.insert(file.end(), 3, v);
  }
  // The step is 0.5, so column 5 is at 2.5. With a = -0.5 the weights there are -1/16, 9/16, 9/16,
  // -1/16, and only the last falls on a bright pixel: -255/16 = -15.9375. At column 9 one dark
  // pixel has a negative weight, which leaves 255 * 17/16 = 270.9375.
  const std::vector<float> target = Rescale(-0.5f, file, 8, 1, 16, 1);
  EXPECT_EQ(0.0f, target[5 * 3]);       // sampled -15.9375
  EXPECT_EQ(127.5f, target[7 * 3]);
  EXPECT_EQ(270.9375f, target[9 * 3]);  // above the brightest value
}

// +infinity is kept; NaN (here from 0 x infinity at distance 1) becomes 0.0;
// -0.0 at a border position is copied as it is.
TEST_P(RescaleRadiance, OddValuesFollowTheStoreRule) {
  const std::vector<float> file = {
      -0.0f, 1, 2,    3, 4, 5,      kInf, 6, kNaN,  7, 8, 9,
      10, 11, 12,     13, 14, 15,   16, 17, 18};
  const std::vector<float> target = Rescale(-0.5f, file, 7, 1, 7, 1);
  // Besides the NaN itself, only pixel 3 loses values, in channels 0 and 2, where its left
  // neighbour holds infinity and NaN; channel 1 is sampled by itself and keeps its 8. Pixel 1 is
  // next to them too but is copied as a border position.
  const std::vector<float> expected = {
      -0.0f, 1, 2,    3, 4, 5,      kInf, 6, 0,     0, 8, 0,
      10, 11, 12,     13, 14, 15,   16, 17, 18};
  EXPECT_TRUE(SameFloats(expected.data(), target.data(), expected.size()));
}

TEST_P(RescaleRadiance, ZeroSizes) {
  const std::vector<float> file = RandomRadiance(6 * 5 * 3, 12, false);
  {
    ProgressRecorder& recording = quorvel_test::StartReports();
    const std::vector<float> target = Rescale(-0.5f, file, 6, 5, 0, 3, &quorvel_test::RecordProgress);
    // One report for each of the 5 source rows; a target without columns adds none.
    EXPECT_EQ(SteppedReports(0, 1, 4, 100), recording.reports);
    for (float v : target) EXPECT_EQ(kUntouched, v);
  }
  {
    // Nothing to read, but the file must still open.
    const std::vector<float> target = Rescale(-0.5f, {}, 0, 5, 2, 3);
    for (int i = 0; i < 18; ++i) EXPECT_EQ(0.0f, target[i]);
    // Markers instead of zeros show that the open is tried even when no bytes are needed.
    const std::vector<float> unopened = RescalePath(-0.5f, folder_.File("missing"), 0, 5, 2, 3);
    for (float v : unopened) EXPECT_EQ(kUntouched, v);
  }
}

TEST_P(RescaleRadiance, MissingFileTouchesNothing) {
  ProgressRecorder& recording = quorvel_test::StartReports();
  const std::vector<float> target =
      RescalePath(-0.5f, folder_.File("missing"), 4, 4, 4, 4, &quorvel_test::RecordProgress);
  EXPECT_TRUE(recording.reports.empty());
  for (float v : target) EXPECT_EQ(kUntouched, v);
}

TEST_P(RescaleRadiance, ReportSequence) {
  const std::vector<float> file = RandomRadiance(640 * 480 * 3, 13, false);
  ProgressRecorder& recording = quorvel_test::StartReports();
  Rescale(-0.5f, file, 640, 480, 320, 240, &quorvel_test::RecordProgress);
  // Rows are steps 0 to 479 and columns 480 to 799, and the multiples of 11 are reported. The row
  // pass ends with 473 = 43 * 11; the next multiple, 484, is column 4, so the count runs on across
  // the passes.
  std::vector<quorvel_test::Report> expected = SteppedReports(0, 11, 473, 1120);
  const std::vector<quorvel_test::Report> columns = SteppedReports(484, 11, 792, 1120);
  expected.insert(expected.end(), columns.begin(), columns.end());
  EXPECT_EQ(expected, recording.reports);
}

TEST_P(RescaleRadiance, CancelInEitherPass) {
  const int32_t sw = 45, sh = 40, tw = 70, th = 90;
  const std::vector<float> file = RandomRadiance(sw * sh * 3, 14, true);
  const std::vector<float> full = Rescale(-0.75f, file, sw, sh, tw, th);
  {
    ProgressRecorder& recording = quorvel_test::StartReports();
    // Step 7 falls among the 40 source rows, whose results do not go to the target yet.
    recording.stopAtStep = 7;
    const std::vector<float> target = Rescale(-0.75f, file, sw, sh, tw, th, &quorvel_test::RecordProgress);
    for (float v : target) ASSERT_EQ(kUntouched, v);
  }
  {
    ProgressRecorder& recording = quorvel_test::StartReports();
    const int32_t lastColumn = 33;
    // The column pass numbers on from sh, so step 40 + 33 = 73 is column 33.
    recording.stopAtStep = sh + lastColumn;
    const std::vector<float> target = Rescale(-0.75f, file, sw, sh, tw, th, &quorvel_test::RecordProgress);
    EXPECT_EQ(SteppedReports(0, 1, sh + lastColumn, 100), recording.reports);
    for (int32_t r = 0; r < th; ++r) {
      for (int32_t j = 0; j < tw; ++j) {
        const size_t at = (static_cast<size_t>(r) * tw + j) * 3;
        // A column is stored in full before its report, so column 33 is there when the stop is
        // answered and column 34 is not. The target fills by columns, not by rows.
        const float* expected = j <= lastColumn ? &full[at] : nullptr;
        for (int c = 0; c < 3; ++c) {
          if (expected) ASSERT_TRUE(quorvel_test::SameFloat(expected[c], target[at + c]));
          else ASSERT_EQ(kUntouched, target[at + c]);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Implementations, RescaleRadiance,
    ::testing::Values(RadianceImplementation{"Plain", &quorvel::RescaleRadiancePlain},
                      RadianceImplementation{"Export", &quorvel_test::ExportedRescaleRadiance}),
    [](const ::testing::TestParamInfo<RadianceImplementation>& info) {
      // GoogleTest wants these suffixes unique and made of letters, digits and underscores.
      return std::string(info.param.name);
    });

}  // namespace
