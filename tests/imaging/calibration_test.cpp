// Response calibration on series of known truth: both methods recover the
// camera's curve, their sample choice avoids what would mislead them, and
// the result reads back through the tool's own --response reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibration/calibration_samples.h"
#include "calibration/response_debevec.h"
#include "calibration/response_file.h"
#include "calibration/response_plot.h"
#include "calibration/response_robertson.h"
#include "imaging/srgb_encoding.h"
#include "support/temp_dir.h"
#include "synthetic_series.h"

namespace quorvel_test {
namespace {

using namespace quorvel_hdr;
using namespace quorvel_hdr::imaging;

struct Bracket {
  std::vector<RgbImage> frames;
  std::vector<double> seconds;
  ExposureSeries Series() const { return SeriesOf(frames, seconds); }
};

Bracket Shoot(const FloatImage& scene, const CameraCurve& camera, const std::vector<double>& seconds,
              double noise) {
  Bracket bracket;
  bracket.seconds = seconds;
  for (std::size_t m = 0; m < seconds.size(); ++m) {
    bracket.frames.push_back(Photograph(scene, Shot{seconds[m], 0, 0}, scene.width, scene.height,
                                        camera, noise, 1000 + m));
  }
  return bracket;
}

struct CurveError {
  double rms = 0.0, worst = 0.0;  // stops, after the best common factor
};

// Channel c against the camera's own curve over codes first..last.
CurveError ErrorAgainst(const CodeTable& curve, const CameraCurve& camera, int first, int last) {
  std::vector<double> differences;
  for (int z = first; z <= last; ++z) {
    differences.push_back(std::log2(static_cast<double>(curve[z])) -
                          std::log2(TrueExposure(camera, z)));
  }
  double mean = 0.0;
  for (double d : differences) mean += d;
  mean /= differences.size();
  CurveError error;
  for (double d : differences) {
    error.rms += (d - mean) * (d - mean);
    error.worst = std::max(error.worst, std::fabs(d - mean));
  }
  error.rms = std::sqrt(error.rms / differences.size());
  return error;
}

enum class Method { kDebevec, kRobertson };

CalibratedResponse Calibrate(Method method, const ExposureSeries& series, int threads) {
  return method == Method::kDebevec ? CalibrateDebevec(series, DebevecOptions{}, threads)
                                    : CalibrateRobertson(series, RobertsonOptions{}, threads);
}

const char* NameOf(Method method) { return method == Method::kDebevec ? "Debevec" : "Robertson"; }

TEST(CalibrationTest, RecoversTheCamerasCurve) {
  const FloatImage scene = PatchScene(256, 256, 8, 12.0, 7);
  const std::vector<double> srgbTimes = {1.0 / 64, 1.0 / 16, 0.25, 1.0, 4.0};
  const std::vector<double> filmTimes = {1.0 / 16, 0.25, 1.0, 4.0, 16.0};
  const struct {
    const char* camera;
    CameraCurve curve;
    const std::vector<double>* times;
    double noise;
    double rms, worst;  // stops
  } cases[] = {
      {"sRGB", SrgbCamera(), &srgbTimes, 0.0, 0.05, 0.2},
      {"sRGB", SrgbCamera(), &srgbTimes, 0.01, 0.05, 0.2},
      {"film", FilmCamera(), &filmTimes, 0.0, 0.05, 0.2},
      {"film", FilmCamera(), &filmTimes, 0.01, 0.05, 0.2},
  };
  for (const auto& test : cases) {
    const Bracket bracket = Shoot(scene, test.curve, *test.times, test.noise);
    for (Method method : {Method::kDebevec, Method::kRobertson}) {
      SCOPED_TRACE(std::string(test.camera) + " noise " + std::to_string(test.noise) + " " +
                   NameOf(method));
      const CalibratedResponse response = Calibrate(method, bracket.Series(), 4);
      for (int c = 0; c < 3; ++c) {
        const CurveError error = ErrorAgainst(response.curves[c], test.curve, 8, 247);
        EXPECT_LT(error.rms, test.rms) << "channel " << c;
        EXPECT_LT(error.worst, test.worst) << "channel " << c;
      }
    }
  }
}

// The tables the merge reads: positive, finite, never falling, and every
// channel exactly at the anchor; an sRGB camera gives about the sRGB curve
// itself, on its scale.
TEST(CalibrationTest, CurvesAreTablesTheMergeCanUse) {
  const FloatImage scene = PatchScene(192, 192, 8, 12.0, 11);
  const Bracket bracket = Shoot(scene, SrgbCamera(), {1.0 / 64, 1.0 / 16, 0.25, 1.0, 4.0}, 0.01);
  for (Method method : {Method::kDebevec, Method::kRobertson}) {
    SCOPED_TRACE(NameOf(method));
    const CalibratedResponse response = Calibrate(method, bracket.Series(), 2);
    for (int c = 0; c < 3; ++c) {
      const CodeTable& curve = response.curves[c];
      EXPECT_EQ(curve[128], static_cast<float>(SrgbDecode(128 / 255.0)));
      for (int z = 0; z < kCodeCount; ++z) {
        ASSERT_TRUE(curve[z] > 0.0f && std::isfinite(curve[z])) << "code " << z;
        if (z > 0) {
          EXPECT_GE(curve[z], curve[z - 1]) << "code " << z;
        }
      }
      // Looser in the toe, where few radiances fall in each code, and in
      // the shoulder, where the camera's hard clip at 255 bends the curve
      // more than the smoothness term lets it follow.
      for (int z = 16; z <= 240; z += 16) {
        EXPECT_NEAR(std::log2(curve[z] / SrgbDecode(z / 255.0)), 0.0,
                    z < 32 || z >= 224 ? 0.2 : 0.1)
            << "code " << z;
      }
    }
  }
}

// Frames in any order, any thread count: the same curves to the bit.
TEST(CalibrationTest, SameCurvesForEveryThreadCountAndFrameOrder) {
  const FloatImage scene = PatchScene(160, 128, 8, 10.0, 3);
  const Bracket bracket = Shoot(scene, FilmCamera(), {0.25, 1.0, 4.0, 1.0 / 16}, 0.01);
  Bracket reversed;
  for (std::size_t m = bracket.frames.size(); m-- > 0;) {
    reversed.frames.push_back(bracket.frames[m]);
    reversed.seconds.push_back(bracket.seconds[m]);
  }
  for (Method method : {Method::kDebevec, Method::kRobertson}) {
    SCOPED_TRACE(NameOf(method));
    const CalibratedResponse one = Calibrate(method, bracket.Series(), 1);
    for (int threads : {2, 3, 16}) {
      EXPECT_EQ(Calibrate(method, bracket.Series(), threads).curves, one.curves) << threads;
    }
    const CalibratedResponse other = Calibrate(method, reversed.Series(), 4);
    for (int c = 0; c < 3; ++c) {
      for (int z = 8; z < 248; ++z) {
        EXPECT_NEAR(other.curves[c][z] / one.curves[c][z], 1.0, 1e-6) << c << " " << z;
      }
    }
  }
}

TEST(CalibrationTest, SamplesAvoidEdgesMotionAndClippingAndSpreadOverTheCodes) {
  // Left half patches, right half a fine checkerboard no pixel of which is
  // flat; one patch in the middle frame moved (a falling code).
  FloatImage scene = PatchScene(256, 128, 16, 10.0, 5);
  for (int y = 0; y < 128; ++y) {
    for (int x = 128; x < 256; ++x) {
      for (int c = 0; c < 3; ++c) {
        scene.pixels[(y * 256 + x) * 3 + c] = (x + y) % 2 ? 0.5f : 0.01f;
      }
    }
  }
  Bracket bracket = Shoot(scene, SrgbCamera(), {1.0 / 16, 0.25, 1.0}, 0.0);
  for (int y = 16; y < 32; ++y) {
    for (int x = 16; x < 32; ++x) {
      for (int c = 0; c < 3; ++c) bracket.frames[1].pixels[(y * 256 + x) * 3 + c] = 1;
    }
  }
  SamplingOptions options;
  options.samplesPerChannel = 1500;
  const CalibrationSamples samples = ChooseCalibrationSamples(bracket.Series(), options, 3);
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(samples.flatnessTolerance[c], options.flatnessTolerance);
    EXPECT_GT(samples.pixels[c].size(), 500u);
    EXPECT_LE(samples.pixels[c].size(), 1500u);
    std::set<int> codes;
    for (std::int64_t pixel : samples.pixels[c]) {
      const int x = static_cast<int>(pixel % 256), y = static_cast<int>(pixel / 256);
      ASSERT_LT(x, 127) << "a sample on the checkerboard or its edge";
      ASSERT_FALSE(x >= 15 && x < 33 && y >= 15 && y < 33) << "a sample of the moved patch";
      int unclipped = 0;
      for (const RgbImage& frame : bracket.frames) {
        const int code = frame.pixels[static_cast<std::size_t>(pixel) * 3 + c];
        unclipped += code > 0 && code < 255;
        codes.insert(code / 16);
      }
      EXPECT_GE(unclipped, 2);
    }
    EXPECT_EQ(codes.size(), 16u) << "every sixteenth of the code range is sampled";
  }
}

TEST(CalibrationTest, RefusesWhatCannotBeCalibrated) {
  const FloatImage scene = PatchScene(64, 64, 8, 8.0, 1);
  const Bracket good = Shoot(scene, SrgbCamera(), {0.25, 1.0}, 0.0);
  RgbImage small = good.frames[0];
  small.width = 32;
  const RgbImage flat{64, 64, quorvel_hdr::PixelVector<std::uint8_t>(64 * 64 * 3, 128)};
  // The frames live in the table; the series views them.
  const struct {
    const char* name;
    std::vector<RgbImage> frames;
    std::vector<double> seconds;
    bool invalidArgument;
  } cases[] = {
      {"one frame", {good.frames[0]}, {1.0}, true},
      {"times for other frames", good.frames, {1.0}, true},
      {"a zero time", good.frames, {0.0, 1.0}, true},
      {"a NaN time", good.frames, {std::nan(""), 1.0}, true},
      {"sizes that differ", {good.frames[0], small}, {0.25, 1.0}, true},
      {"nothing but one code", {flat, flat}, {0.25, 1.0}, false},
  };
  for (const auto& test : cases) {
    const ExposureSeries series = SeriesOf(test.frames, test.seconds);
    for (Method method : {Method::kDebevec, Method::kRobertson}) {
      SCOPED_TRACE(std::string(test.name) + " " + NameOf(method));
      if (test.invalidArgument) {
        EXPECT_THROW(Calibrate(method, series, 2), std::invalid_argument);
      } else {
        EXPECT_THROW(Calibrate(method, series, 2), std::runtime_error);
      }
    }
  }
  DebevecOptions negative;
  negative.weights[7] = -1.0f;
  EXPECT_THROW(CalibrateDebevec(good.Series(), negative, 1), std::invalid_argument);
  DebevecOptions anchor;
  anchor.gauge.anchorCode = 255;
  EXPECT_THROW(CalibrateDebevec(good.Series(), anchor, 1), std::invalid_argument);
}

// The text reads back as the same floats, in the layout of three per line.
TEST(CalibrationTest, ResponseFileHoldsEveryFloatExactly) {
  ResponseCurves curves{};
  for (int c = 0; c < 3; ++c) {
    for (int z = 0; z < kCodeCount; ++z) {
      curves[c][z] = std::nextafter(static_cast<float>(std::exp2((z - 128) / 16.0 + c)), 1e30f);
    }
  }
  curves[2][255] = 3.4028235e38f;
  curves[0][0] = 1.17549435e-38f;
  const std::string text = FormatResponseTable(curves, "calibrated by a test\nsecond line");
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "# calibrated by a test");
  std::getline(in, line);
  EXPECT_EQ(line, "# second line");
  int code = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream numbers(line);
    float values[3];
    ASSERT_TRUE(numbers >> values[0] >> values[1] >> values[2]) << line;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(values[c], curves[c][code]) << c << " " << code;
    ++code;
  }
  EXPECT_EQ(code, 256);

  TempDir folder;
  const std::string path = folder.File("response.txt");
  WriteResponseFile(path, curves, "x");
  std::ifstream file(path, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, FormatResponseTable(curves, "x"));
  EXPECT_THROW(WriteResponseFile(folder.File("no/such/folder/r.txt"), curves, ""),
               std::runtime_error);
}

TEST(CalibrationTest, PlotDrawsEachCurveWhereItLies) {
  // Straight lines in log: channel c at (z / 255) * 8 stops, shifted by c.
  ResponseCurves curves{};
  for (int c = 0; c < 3; ++c) {
    for (int z = 0; z < kCodeCount; ++z) curves[c][z] = static_cast<float>(std::exp2(8.0 * z / 255.0 + c));
  }
  curves[1][200] = std::nanf("");
  const RgbImage plot = RenderResponsePlot(curves, 300, 200);
  ASSERT_EQ(plot.width, 300);
  ASSERT_EQ(plot.height, 200);
  ASSERT_EQ(plot.pixels.size(), 300u * 200u * 3u);
  const auto at = [&plot](int x, int y) { return &plot.pixels[(y * 300 + x) * 3]; };
  EXPECT_EQ(at(0, 0)[0], 255);  // the margin stays white
  // Stops 0 (code 1) to 10 (channel 2 at code 255): channel 0 runs from
  // the bottom left to 8/10 of the height on the right.
  int red = 0;
  for (int x = 20; x < 280; x += 20) {
    const double code = (x - 8) * 255.0 / (300 - 1 - 16);
    const double stops = 8.0 * code / 255.0;
    const int y = static_cast<int>(std::lround(191 - 183 * stops / 10.0));
    bool found = false;
    for (int dy = -2; dy <= 2; ++dy) {
      const std::uint8_t* pixel = at(x, y + dy);
      found = found || (pixel[0] > 200 && pixel[1] < 60 && pixel[2] < 60);
    }
    red += found;
  }
  EXPECT_EQ(red, 13);
  int blue = 0;
  for (std::size_t i = 0; i < plot.pixels.size(); i += 3) {
    blue += plot.pixels[i + 2] > 200 && plot.pixels[i] < 60;
  }
  EXPECT_GT(blue, 500);
  EXPECT_EQ(RenderResponsePlot(curves, 1, 1).width, 32);
}

}  // namespace
}  // namespace quorvel_test
