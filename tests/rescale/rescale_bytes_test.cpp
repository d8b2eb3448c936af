// The 8-bit rescale, run through every implementation: the plain form and
// the export.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "quorvel/rescale.h"
#include "rescale/cubic.h"
#include "rescale/rescale.h"
#include "support/progress_recorder.h"
#include "support/test_inputs.h"

namespace {

using quorvel_test::ByteRescale;
using quorvel_test::ProgressRecorder;
using quorvel_test::RandomBytes;
using quorvel_test::Report;
using quorvel_test::SteppedReports;

// Runs one set of checks on both 8-bit implementations by passing each one's function pointer as
// the test parameter. A helper in the fixture calls the implementation on a prefilled target
// slightly larger than the image, so bytes that should stay unwritten can be compared with the
// fill. Checks on reports and cancels first start a shared recorder, then pass its callback to the
// rescale and compare the recorded steps afterwards.
struct ByteImplementation {
  const char* name;
  ByteRescale rescale;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in messages; without it
// the parameter would appear as raw bytes.
void PrintTo(const ByteImplementation& implementation, std::ostream* out) {
  *out << implementation.name;
}

class RescaleBytes : public ::testing::TestWithParam<ByteImplementation> {
 protected:
  // The 16 extra bytes keep the fill unless a call writes past the image, and they keep data()
  // usable when a target side is 0. Callers comparing whole vectors must allow for them.
  std::vector<uint8_t> Rescale(float a, const std::vector<uint8_t>& source,
                              int32_t sw, int32_t sh, int32_t tw, int32_t th,
                              ProgressCallback progress = nullptr,
                              uint8_t fill = 0xA5) {
    std::vector<uint8_t> target(static_cast<size_t>(tw) * th * 3 + 16, fill);
    GetParam().rescale(a, source.data(), target.data(), sw, sh, tw, th, progress);
    return target;
  }
};

// Must stay equal to the default fill of Rescale above, because tests that use that default
// compare against this value.
constexpr uint8_t kUntouched = 0xA5;

TEST_P(RescaleBytes, SameSizeIsAnExactCopyWhereWeightsAreExact) {
  const int32_t w = 37, h = 23;
  const std::vector<uint8_t> source = RandomBytes(w * h * 3, 1);
  for (float a : {-0.5f, -0.75f, -1.0f}) {
    std::vector<uint8_t> target = Rescale(a, source, w, h, w, h);
    // Drops the 16 extra bytes; otherwise the two vectors would differ in length.
    target.resize(source.size());
    EXPECT_EQ(source, target) << "a " << a;
  }
}

// With a = -0.6 the weight at distance 1 is -2^-23: a sample away from the
// border can land just below its value and lose one per pass.
TEST_P(RescaleBytes, SameSizeWithInexactParameterLosesAtMostTwo) {
  const int32_t w = 37, h = 23;
  const std::vector<uint8_t> source = RandomBytes(w * h * 3, 2);
  const std::vector<uint8_t> target = Rescale(-0.6f, source, w, h, w, h);
  int lowered = 0, loweredByTwo = 0;
  for (size_t i = 0; i < source.size(); ++i) {
    ASSERT_LE(target[i], source[i]) << i;
    // The sum is computed as int, so a target of 254 or 255 does not wrap around to a small value.
    ASSERT_GE(target[i] + 2, source[i]) << i;
    lowered += target[i] < source[i];
    loweredByTwo += target[i] + 2 == source[i];
  }
  // These two counts make sure the loss really occurs, in one pass and in both; an implementation
  // that rounded it away would pass the bounds above but fail here.
  EXPECT_GT(lowered, 0);
  EXPECT_GT(loweredByTwo, 0);
  // The first pixel sits on the border in both passes.
  EXPECT_EQ(source[0], target[0]);
}

// With a step of exactly 2, each target pixel falls on a whole source position, where one sample
// has weight 1: target (3, 2) takes source (6, 4).
TEST_P(RescaleBytes, HalvingTakesEveryOtherSourcePixel) {
  const int32_t sw = 640, sh = 480, tw = 320, th = 240;
  const std::vector<uint8_t> source = RandomBytes(sw * sh * 3, 3);
  const std::vector<uint8_t> target = Rescale(-0.5f, source, sw, sh, tw, th);
  for (int32_t y = 0; y < th; ++y) {
    for (int32_t x = 0; x < tw; ++x) {
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(source[((2 * y) * sw + 2 * x) * 3 + c],
                  target[(y * tw + x) * 3 + c])
            << x << "," << y << " channel " << c;
      }
    }
  }
}

// Target pixel (0, 0) samples position 0 in both passes, and a border position copies its sample,
// whatever the scale.
TEST_P(RescaleBytes, FirstPixelIsKept) {
  struct Shape { int32_t sw, sh, tw, th; };
  const Shape shapes[] = {{1, 1, 5, 3}, {7, 5, 3, 2}, {100, 61, 33, 290}, {6, 9, 6, 1}};
  for (const Shape& s : shapes) {
    const std::vector<uint8_t> source = RandomBytes(s.sw * s.sh * 3, 4);
    const std::vector<uint8_t> target = Rescale(-0.75f, source, s.sw, s.sh, s.tw, s.th);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(source[c], target[c]) << s.sw << "x" << s.sh;
  }
}

// A sharp edge enlarged with a negative parameter undershoots below 0 and
// overshoots above 255; in between, samples are truncated, not rounded.
TEST_P(RescaleBytes, OvershootIsClampedAndSamplesTruncated) {
  const std::vector<float> edge = {0, 0, 0, 0, 255, 255, 255, 255};
  std::vector<uint8_t> source;
  // Each edge value fills three channels, so the one-channel array given to SampleCubic predicts
  // all of them.
  for (float v : edge) source.insert(source.end(), 3, static_cast<uint8_t>(v));
  const quorvel::CubicCoefficients coefficients =
      quorvel::DeriveCubicCoefficients(-0.5f);
  struct Column { int32_t j; float sampled; uint8_t stored; };
  // The step is 8 / 16 = 0.5, so column 5 samples position 2.5 from the values 0, 0, 0, 255. The
  // outermost weight is -0.0625, giving 255 * -0.0625 = -15.9375, stored as 0. Column 9 mirrors
  // this: 255 * 1.0625 = 270.9375, stored as 255.
  const Column columns[] = {{5, -15.9375f, 0}, {7, 127.5f, 127}, {9, 270.9375f, 255}};
  const std::vector<uint8_t> target = Rescale(-0.5f, source, 8, 1, 16, 1);
  for (const Column& column : columns) {
    EXPECT_EQ(column.sampled,
              quorvel::SampleCubic(edge.data(), column.j * 0.5f, 8, coefficients));
    for (int c = 0; c < 3; ++c) EXPECT_EQ(column.stored, target[column.j * 3 + c]);
  }
}

TEST_P(RescaleBytes, ZeroTargetSizesWriteNothingButStillReport) {
  const std::vector<uint8_t> source = RandomBytes(12 * 9 * 3, 5);
  {
    ProgressRecorder& recording = quorvel_test::StartReports();
    const std::vector<uint8_t> target = Rescale(-0.5f, source, 12, 9, 0, 4, &quorvel_test::RecordProgress);
    EXPECT_EQ(std::vector<uint8_t>(16, kUntouched), target);
    // Nine source rows give steps 0 to 8, and no column follows. With height 0 below, the four
    // columns still count: 9 + 4 steps, 0 to 12.
    EXPECT_EQ(SteppedReports(0, 1, 8, 100), recording.reports);
  }
  {
    ProgressRecorder& recording = quorvel_test::StartReports();
    const std::vector<uint8_t> target = Rescale(-0.5f, source, 12, 9, 4, 0, &quorvel_test::RecordProgress);
    EXPECT_EQ(std::vector<uint8_t>(16, kUntouched), target);
    EXPECT_EQ(SteppedReports(0, 1, 12, 100), recording.reports);
  }
}

TEST_P(RescaleBytes, EmptySourceGivesZeros) {
  // One byte keeps data() pointing at real storage although the image is empty; a 77 in the target
  // would show that it had been read.
  const std::vector<uint8_t> source(1, 77);
  {
    const std::vector<uint8_t> target = Rescale(-0.5f, source, 0, 5, 4, 3);
    EXPECT_EQ(std::vector<uint8_t>(36, 0), std::vector<uint8_t>(target.begin(), target.begin() + 36));
  }
  {
    ProgressRecorder& recording = quorvel_test::StartReports();
    const std::vector<uint8_t> target = Rescale(-0.5f, source, 5, 0, 4, 3, &quorvel_test::RecordProgress);
    EXPECT_EQ(std::vector<uint8_t>(36, 0), std::vector<uint8_t>(target.begin(), target.begin() + 36));
    // Without source rows the column pass starts at step 0, so its four columns report 0 to 3.
    EXPECT_EQ(SteppedReports(0, 1, 3, 100), recording.reports);
  }
}

struct ProgressCase {
  int32_t sw, sh, tw, th;
  std::vector<Report> expected;
};

std::vector<Report> Concatenated(std::vector<Report> a, const std::vector<Report>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<ProgressCase>& ProgressCases() {
  // The last argument is source width plus height, but at least 100, and a hundredth of it,
  // rounded down, is the interval: 1120 gives 11. Steps count source rows, then target columns,
  // without restarting: the row pass ends its reports at 473, and the first multiple of 11 from
  // 480 on is 484, column 4. The last of the 800 steps is 799, so reports end at 792.
  static const std::vector<ProgressCase> cases = {
      {640, 480, 320, 240,
       Concatenated(SteppedReports(0, 11, 473, 1120), SteppedReports(484, 11, 792, 1120))},
      {100, 100, 400, 400,
       Concatenated(SteppedReports(0, 2, 98, 200), SteppedReports(100, 2, 498, 200))},
      {10, 10, 20, 20, SteppedReports(0, 1, 29, 100)},
  };
  return cases;
}

TEST_P(RescaleBytes, ReportSequences) {
  for (const ProgressCase& c : ProgressCases()) {
    const std::vector<uint8_t> source = RandomBytes(c.sw * c.sh * 3, 6);
    ProgressRecorder& recording = quorvel_test::StartReports();
    Rescale(-0.5f, source, c.sw, c.sh, c.tw, c.th, &quorvel_test::RecordProgress);
    EXPECT_EQ(c.expected, recording.reports) << c.sw << "x" << c.sh;
  }
}

TEST_P(RescaleBytes, CancelInRowPassLeavesTargetUntouched) {
  const std::vector<uint8_t> source = RandomBytes(640 * 480 * 3, 7);
  // The first report, one in the middle and the last one of the row pass.
  for (int32_t stopAt : {0, 11, 473}) {
    ProgressRecorder& recording = quorvel_test::StartReports();
    recording.stopAtStep = stopAt;
    // Any nonzero answer must stop the call, so one case uses a value whose low bit is clear.
    recording.stopAnswer = stopAt == 11 ? 0x80 : 1;
    const std::vector<uint8_t> target = Rescale(-0.5f, source, 640, 480, 320, 240, &quorvel_test::RecordProgress);
    EXPECT_EQ(std::vector<uint8_t>(target.size(), kUntouched), target);
    // The report that is answered with a stop is still recorded, and none follows it.
    EXPECT_EQ(SteppedReports(0, 11, stopAt, 1120), recording.reports);
  }
}

// After a cancel at column j, columns 0..j are complete in every row and the
// rest are as the caller left them; the same holds at every report.
TEST_P(RescaleBytes, CancelInColumnPassLeavesCompleteColumns) {
  const int32_t sw = 64, sh = 50, tw = 150, th = 70;
  const std::vector<uint8_t> source = RandomBytes(sw * sh * 3, 8);
  const std::vector<uint8_t> full = Rescale(-0.5f, source, sw, sh, tw, th);
  const int32_t stopAt = sh + 100;  // a multiple of the interval, 1
  // Allocated here rather than through Rescale, so that the callback can inspect it while the call
  // is still running.
  std::vector<uint8_t> target(full.size(), kUntouched);
  auto expectColumnsUpTo = [&](int32_t lastColumn) {
    for (int32_t r = 0; r < th; ++r) {
      for (int32_t j = 0; j < tw; ++j) {
        for (int c = 0; c < 3; ++c) {
          const size_t at = (static_cast<size_t>(r) * tw + j) * 3 + c;
          const uint8_t expected = j <= lastColumn ? full[at] : kUntouched;
          ASSERT_EQ(expected, target[at]) << "row " << r << " column " << j;
        }
      }
    }
  };
  ProgressRecorder& recording = quorvel_test::StartReports();
  recording.stopAtStep = stopAt;
  recording.onReport = [&](int32_t step) {
    // Steps below sh belong to the row pass, and -1 means no column is finished yet. From sh on,
    // column step - sh must already be written when its report arrives: step 50 requires column 0.
    if (step < sh) expectColumnsUpTo(-1);
    else expectColumnsUpTo(step - sh);
  };
  GetParam().rescale(-0.5f, source.data(), target.data(), sw, sh, tw, th, &quorvel_test::RecordProgress);
  EXPECT_EQ(SteppedReports(0, 1, stopAt, 114), recording.reports);
  // Checked again after the return: columns 0 to 100 are complete, and 101 to 149 must not have
  // been written after the stop.
  expectColumnsUpTo(stopAt - sh);
}

INSTANTIATE_TEST_SUITE_P(
    Implementations, RescaleBytes,
    ::testing::Values(ByteImplementation{"Plain", &quorvel::RescaleBytesPlain},
                      ByteImplementation{"Export", &quorvel_test::ExportedRescaleBytes}),
    [](const ::testing::TestParamInfo<ByteImplementation>& info) {
      // Becomes part of the test name, so each name must be unique and free of spaces and
      // punctuation.
      return std::string(info.param.name);
    });

}  // namespace
