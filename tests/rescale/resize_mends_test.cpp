// Arguments outside the documented interface and short files: the
// behaviour the library settles for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "quorvel/rescale.h"
#include "rescale/rescale_operations.h"
#include "support/progress_recorder.h"
#include "support/test_inputs.h"
#include "support/float_compare.h"
#include "support/temp_dir.h"

namespace {

using quorvel_test::ByteResize;
using quorvel_test::ProgressRecorder;
using quorvel_test::RadianceResize;
using quorvel_test::WriteRadianceFile;

const ByteResize kByteResizes[] = {&quorvel::RescaleBytesPlain, &RunRescale_Byte};
const RadianceResize kRadianceResizes[] = {&quorvel::RescaleRadiancePlain,
                                           &RunRescale_Single};
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

struct Sizes {
  int32_t sw, sh, tw, th;
};

// Negative sizes, and sizes whose step numbers would not fit in 32 bits:
// no report, nothing written, nothing read.
const Sizes kRefusedSizes[] = {
    {-1, 4, 4, 4},   {4, -1, 4, 4},   {4, 4, -1, 4},  {4, 4, 4, -1},
    {kMax, 1, 1, 1}, {1, kMax, 1, 1}, {1, 1, kMax, 1}, {kMax - 3, 4, 1, 1},
    {4, kMax - 3, 4, 1}};

TEST(RescaleMends, RefusedSizesDoNothing) {
  quorvel_test::TempDir folder;
  const std::string path = folder.File("source.radiance");
  WriteRadianceFile(path, std::vector<float>(48, 1.0f));
  const std::vector<uint8_t> source(48, 9);
  for (const Sizes& s : kRefusedSizes) {
    for (ByteResize resize : kByteResizes) {
      std::vector<uint8_t> target(64, 0xA5);
      ProgressRecorder& recording = quorvel_test::StartReports();
      resize(-0.5f, source.data(), target.data(), s.sw, s.sh, s.tw, s.th, &quorvel_test::RecordProgress);
      EXPECT_TRUE(recording.reports.empty()) << s.sw << " " << s.sh << " " << s.tw << " " << s.th;
      EXPECT_EQ(std::vector<uint8_t>(64, 0xA5), target);
    }
    for (RadianceResize resize : kRadianceResizes) {
      std::vector<float> target(64, 3.0f);
      ProgressRecorder& recording = quorvel_test::StartReports();
      resize(-0.5f, path.c_str(), target.data(), s.sw, s.sh, s.tw, s.th, &quorvel_test::RecordProgress);
      EXPECT_TRUE(recording.reports.empty()) << s.sw << " " << s.sh << " " << s.tw << " " << s.th;
      EXPECT_EQ(std::vector<float>(64, 3.0f), target);
    }
  }
}

TEST(RescaleMends, NullPointersDoNothing) {
  quorvel_test::TempDir folder;
  const std::string path = folder.File("source.radiance");
  WriteRadianceFile(path, std::vector<float>(48, 1.0f));
  const std::vector<uint8_t> source(48, 9);
  for (ByteResize resize : kByteResizes) {
    std::vector<uint8_t> target(48, 0xA5);
    ProgressRecorder& recording = quorvel_test::StartReports();
    resize(-0.5f, nullptr, target.data(), 4, 4, 4, 4, &quorvel_test::RecordProgress);
    resize(-0.5f, source.data(), nullptr, 4, 4, 4, 4, &quorvel_test::RecordProgress);
    EXPECT_TRUE(recording.reports.empty());
    EXPECT_EQ(std::vector<uint8_t>(48, 0xA5), target);
  }
  for (RadianceResize resize : kRadianceResizes) {
    std::vector<float> target(48, 3.0f);
    ProgressRecorder& recording = quorvel_test::StartReports();
    resize(-0.5f, nullptr, target.data(), 4, 4, 4, 4, &quorvel_test::RecordProgress);
    resize(-0.5f, path.c_str(), nullptr, 4, 4, 4, 4, &quorvel_test::RecordProgress);
    EXPECT_TRUE(recording.reports.empty());
    EXPECT_EQ(std::vector<float>(48, 3.0f), target);
  }
}

TEST(RescaleMends, NullProgressRunsToTheEnd) {
  const std::vector<uint8_t> source = quorvel_test::RandomBytes(30 * 20 * 3, 21);
  for (ByteResize resize : kByteResizes) {
    std::vector<uint8_t> reported(45 * 31 * 3, 0), silent(45 * 31 * 3, 0);
    quorvel_test::StartReports();
    resize(-0.5f, source.data(), reported.data(), 30, 20, 45, 31, &quorvel_test::RecordProgress);
    resize(-0.5f, source.data(), silent.data(), 30, 20, 45, 31, nullptr);
    EXPECT_EQ(reported, silent);
  }
}

// Values the file has no complete bytes for read as 0.0: here the file stops
// two bytes into value 16 of 36.
TEST(RescaleMends, ShortFileReadsMissingValuesAsZero) {
  quorvel_test::TempDir folder;
  const std::string path = folder.File("short.radiance");
  std::vector<float> values(36);
  for (int i = 0; i < 36; ++i) values[i] = static_cast<float>(i + 1);
  {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    std::fwrite(values.data(), 1, 16 * 4 + 2, file);
    std::fclose(file);
  }
  std::vector<float> expected(36, 0.0f);
  for (int i = 0; i < 16; ++i) expected[i] = values[i];
  for (RadianceResize resize : kRadianceResizes) {
    std::vector<float> target(36, -7.0f);
    resize(-0.5f, path.c_str(), target.data(), 4, 3, 4, 3, nullptr);
    EXPECT_TRUE(quorvel_test::SameFloats(expected.data(), target.data(), 36));
  }
}

}  // namespace
