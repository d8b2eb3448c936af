// Arguments outside the documented interface, short files and images whose
// offsets pass 2^31: the behaviour the library settles for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "quorvel/rescale.h"
#include "rescale/rescale.h"
#include "rescale_test_support.h"
#include "support/float_compare.h"
#include "support/temp_dir.h"

namespace {

using rescale_test::ByteResize;
using rescale_test::ProgressRecording;
using rescale_test::RadianceResize;
using rescale_test::WriteRadianceFile;

// The tests loop over both forms, except the large one, so the plain code and the export must
// settle each case alike.
const ByteResize kByteResizes[] = {&quorvel::RescaleBytesPlain, &RunRescale_Byte};
const RadianceResize kRadianceResizes[] = {&quorvel::RescaleRadiancePlain,
                                           &RunRescale_Single};
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// In the order in which a resize takes its sizes. In the table below, kMax - 3 + 4 is 2^31, the
// first sum that no longer fits, and kMax + 1 reaches the same value.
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
  // A complete 4 x 4 x 3 file, so that a call that does nothing cannot be put down to a source
  // that fails to open.
  WriteRadianceFile(path, std::vector<float>(48, 1.0f));
  const std::vector<uint8_t> source(48, 9);
  for (const Sizes& s : kRefusedSizes) {
    for (ByteResize resize : kByteResizes) {
      std::vector<uint8_t> target(64, 0xA5);
      ProgressRecording recording;
      resize(-0.5f, source.data(), target.data(), s.sw, s.sh, s.tw, s.th, recording.Callback());
      EXPECT_TRUE(recording.reports.empty()) << s.sw << " " << s.sh << " " << s.tw << " " << s.th;
      EXPECT_EQ(std::vector<uint8_t>(64, 0xA5), target);
    }
    for (RadianceResize resize : kRadianceResizes) {
      std::vector<float> target(64, 3.0f);
      ProgressRecording recording;
      resize(-0.5f, path.c_str(), target.data(), s.sw, s.sh, s.tw, s.th, recording.Callback());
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
    ProgressRecording recording;
    resize(-0.5f, nullptr, target.data(), 4, 4, 4, 4, recording.Callback());
    // Shares the record and the target with the call before. This call is not given the buffer, so
    // the check of its contents speaks for the first call and the empty record for both.
    resize(-0.5f, source.data(), nullptr, 4, 4, 4, 4, recording.Callback());
    EXPECT_TRUE(recording.reports.empty());
    EXPECT_EQ(std::vector<uint8_t>(48, 0xA5), target);
  }
  for (RadianceResize resize : kRadianceResizes) {
    std::vector<float> target(48, 3.0f);
    ProgressRecording recording;
    resize(-0.5f, nullptr, target.data(), 4, 4, 4, 4, recording.Callback());
    resize(-0.5f, path.c_str(), nullptr, 4, 4, 4, 4, recording.Callback());
    EXPECT_TRUE(recording.reports.empty());
    EXPECT_EQ(std::vector<float>(48, 3.0f), target);
  }
}

TEST(RescaleMends, NullProgressRunsToTheEnd) {
  const std::vector<uint8_t> source = rescale_test::RandomBytes(30 * 20 * 3, 21);
  for (ByteResize resize : kByteResizes) {
    std::vector<uint8_t> reported(45 * 31 * 3, 0), silent(45 * 31 * 3, 0);
    ProgressRecording recording;
    resize(-0.5f, source.data(), reported.data(), 30, 20, 45, 31, recording.Callback());
    // Without a callback the passes are interleaved instead of run one after the other, as the
    // large test below notes, so this compares two ways through the resize, not only the absence
    // of reports.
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
  // Starts at 1.0, so that no value in the file can be mistaken for a missing one read as 0.0.
  for (int i = 0; i < 36; ++i) values[i] = static_cast<float>(i + 1);
  {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    // An element size of 1 makes the count a byte count: 66 bytes are 16 whole floats and half of
    // the next.
    std::fwrite(values.data(), 1, 16 * 4 + 2, file);
    std::fclose(file);
  }
  std::vector<float> expected(36, 0.0f);
  for (int i = 0; i < 16; ++i) expected[i] = values[i];
  for (RadianceResize resize : kRadianceResizes) {
    std::vector<float> target(36, -7.0f);
    // With equal sizes the rescale hands back the file's own values, so the target shows directly
    // which were read.
    resize(-0.5f, path.c_str(), target.data(), 4, 3, 4, 3, nullptr);
    EXPECT_TRUE(quorvel_test::SameFloats(expected.data(), target.data(), 36));
  }
}

// Not null, so the reporting path is taken, yet it needs no recording.
uint8_t NeverStop(int32_t, int32_t) { return 0; }

// Target pixel (x, y) must be source pixel (x < 32768 ? 0 : 1, y).
template <typename Element>
::testing::AssertionResult WideningCopied(const std::vector<Element>& source,
                                          const std::vector<Element>& target,
                                          int32_t sw, int32_t tw, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < tw; ++x) {
      // The step is 2 / 65536 = 2^-15, so column 32767 is still below position 1 and column 32768
      // is exactly on it. The casts matter: y * tw * 3 passes 2^31 in the byte case.
      const Element* want = &source[(static_cast<size_t>(y) * sw + (x < 32768 ? 0 : 1)) * 3];
      const Element* got = &target[(static_cast<size_t>(y) * tw + x) * 3];
      if (want[0] != got[0] || want[1] != got[1] || want[2] != got[2]) {
        return ::testing::AssertionFailure() << "pixel " << x << "," << y;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The intermediate and the target pass 2^31 bytes, with reports (two
// passes) and without (interleaved). The row grid has exact steps of 2^-15
// and every position is a border one; the column pass copies rows. Needs
// about 4.5 GB; left out of sanitizer runs by its name.
TEST(RescaleMends, OffsetsBeyond32Bits_Large) {
  const int32_t sw = 2, tw = 65536;
  const ProgressCallback progresses[] = {&NeverStop, nullptr};
  {
    // 65536 * 11000 * 3 = 2,162,688,000 bytes, a little over 2^31 = 2,147,483,648.
    const int32_t sh = 11000;
    std::vector<uint8_t> source(static_cast<size_t>(sw) * sh * 3);
    // The two pixels of a row differ by about 49 in each channel (3 * 131 / 8), so a copy from the
    // wrong one shows.
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>((i * 131) >> 3);
    std::vector<uint8_t> target(static_cast<size_t>(tw) * sh * 3);
    for (ProgressCallback progress : progresses) {
      // Wipes the result of the first run, on which the second could otherwise pass.
      std::fill(target.begin(), target.end(), 0xA5);
      RunRescale_Byte(-0.5f, source.data(), target.data(), sw, sh, tw, sh, progress);
      EXPECT_TRUE(WideningCopied(source, target, sw, tw, sh));
    }
  }
  {
    // Four bytes to a float, so a quarter of the rows gives the same byte size, while the element
    // count stays below 2^31. The byte buffers above are already freed here, which keeps the peak
    // down.
    const int32_t sh = 2750;
    quorvel_test::TempDir folder;
    const std::string path = folder.File("tall.radiance");
    std::vector<float> file(static_cast<size_t>(sw) * sh * 3);
    // Exact in float, different for each element and not negative, so none is turned into 0.0.
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<float>(i) * 0.25f;
    WriteRadianceFile(path, file);
    std::vector<float> target(static_cast<size_t>(tw) * sh * 3);
    for (ProgressCallback progress : progresses) {
      std::fill(target.begin(), target.end(), -1.0f);
      RunRescale_Single(-0.5f, path.c_str(), target.data(), sw, sh, tw, sh, progress);
      EXPECT_TRUE(WideningCopied(file, target, sw, tw, sh));
    }
  }
}

}  // namespace
