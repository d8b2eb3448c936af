// Images whose offsets pass 2^31 bytes, through the exports and the plain
// forms. Each case needs a few GB of memory; they carry the label "large",
// which the sanitizer runs leave out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "quorvel/rescale.h"
#include "rescale/rescale.h"
#include "support/temp_dir.h"
#include "support/test_inputs.h"

namespace {

using quorvel_test::WriteRadianceFile;

uint8_t QUORVEL_CALL NeverStop(int32_t, int32_t) { return 0; }

// Stops at the first report of the column pass, and keeps its step.
int32_t g_sourceHeight = 0;
int32_t g_stoppedAt = -1;
uint8_t QUORVEL_CALL StopInColumnPass(int32_t step, int32_t) {
  if (step < g_sourceHeight) return 0;
  g_stoppedAt = step;
  return 1;
}

constexpr int32_t kSourceWidth = 2, kTargetWidth = 65536;

// Each case holds targets of more than 2 GB, which a 32-bit process (2 GB of
// address space on 32-bit Windows) cannot have; there they say so and skip.
#define SKIP_WITHOUT_64_BIT_ADDRESSES()                                      \
  if (sizeof(void*) < 8) {                                                  \
    GTEST_SKIP() << "needs more than 2 GB in one block, beyond the address " \
                    "space of a 32-bit process";                            \
  }

// Target pixel (x, y) must be source pixel (x < 32768 ? 0 : 1, y) in the
// first `columns` columns, and `sentinel` in the others.
template <typename Element>
::testing::AssertionResult WideningCopied(const std::vector<Element>& source,
                                          const std::vector<Element>& target,
                                          int32_t height, int32_t columns,
                                          Element sentinel) {
  const int32_t sw = kSourceWidth, tw = kTargetWidth;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < tw; ++x) {
      const Element* want = &source[(static_cast<size_t>(y) * sw + (x < 32768 ? 0 : 1)) * 3];
      const Element* got = &target[(static_cast<size_t>(y) * tw + x) * 3];
      const bool ok = x < columns
                          ? want[0] == got[0] && want[1] == got[1] && want[2] == got[2]
                          : got[0] == sentinel && got[1] == sentinel && got[2] == sentinel;
      if (!ok) return ::testing::AssertionFailure() << "pixel " << x << "," << y;
    }
  }
  return ::testing::AssertionSuccess();
}

// Sources two pixels wide, widened 32768 times: the row grid has exact steps
// of 2^-15 and every position is a border one; the column pass copies rows.
// The byte image is 11,000 rows high, the radiance file 2,750: either way the
// intermediate and the target pass 2^31 bytes.
constexpr int32_t kByteRows = 11000, kRadianceRows = 2750;

std::vector<uint8_t> ByteSource() {
  std::vector<uint8_t> source(static_cast<size_t>(kSourceWidth) * kByteRows * 3);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>((i * 131) >> 3);
  return source;
}

std::vector<float> RadianceSource() {
  std::vector<float> file(static_cast<size_t>(kSourceWidth) * kRadianceRows * 3);
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<float>(i) * 0.25f;
  return file;
}

// The exports, with reports (two passes) and without (interleaved). Needs
// about 4.5 GB.
TEST(RescaleMends, OffsetsBeyond32Bits_Large) {
  SKIP_WITHOUT_64_BIT_ADDRESSES();
  const int32_t sw = kSourceWidth, tw = kTargetWidth;
  const ProgressCallback progresses[] = {&NeverStop, nullptr};
  {
    const int32_t sh = kByteRows;
    const std::vector<uint8_t> source = ByteSource();
    std::vector<uint8_t> target(static_cast<size_t>(tw) * sh * 3);
    for (ProgressCallback progress : progresses) {
      std::fill(target.begin(), target.end(), 0xA5);
      RunRescale_Byte(-0.5f, source.data(), target.data(), sw, sh, tw, sh, progress);
      EXPECT_TRUE(WideningCopied<uint8_t>(source, target, sh, tw, 0xA5));
    }
  }
  {
    const int32_t sh = kRadianceRows;
    quorvel_test::TempDir folder;
    const std::string path = folder.File("tall.radiance");
    const std::vector<float> file = RadianceSource();
    WriteRadianceFile(path, file);
    std::vector<float> target(static_cast<size_t>(tw) * sh * 3);
    for (ProgressCallback progress : progresses) {
      std::fill(target.begin(), target.end(), -1.0f);
      RunRescale_Single(-0.5f, path.c_str(), target.data(), sw, sh, tw, sh, progress);
      EXPECT_TRUE(WideningCopied(file, target, sh, tw, -1.0f));
    }
  }
}

// The plain forms, which take one sampler call per value: the row pass
// fills the whole intermediate, then a cancel at the first report of the
// column pass ends it after a few hundred columns, which already read the
// intermediate and write the target past 2^31 bytes (their last rows).
TEST(RescaleMends, PlainFormsBeyond32Bits_Large) {
  SKIP_WITHOUT_64_BIT_ADDRESSES();
  const int32_t sw = kSourceWidth, tw = kTargetWidth;
  {
    const int32_t sh = kByteRows;
    const std::vector<uint8_t> source = ByteSource();
    std::vector<uint8_t> target(static_cast<size_t>(tw) * sh * 3, 0xA5);
    g_sourceHeight = sh;
    g_stoppedAt = -1;
    quorvel::RescaleBytesPlain(-0.5f, source.data(), target.data(), sw, sh, tw, sh,
                               &StopInColumnPass);
    ASSERT_GE(g_stoppedAt, sh);
    EXPECT_TRUE(WideningCopied<uint8_t>(source, target, sh, g_stoppedAt - sh + 1, 0xA5));
  }
  {
    const int32_t sh = kRadianceRows;
    quorvel_test::TempDir folder;
    const std::string path = folder.File("tall.radiance");
    const std::vector<float> file = RadianceSource();
    WriteRadianceFile(path, file);
    std::vector<float> target(static_cast<size_t>(tw) * sh * 3, -1.0f);
    g_sourceHeight = sh;
    g_stoppedAt = -1;
    quorvel::RescaleRadiancePlain(-0.5f, path.c_str(), target.data(), sw, sh, tw, sh,
                                  &StopInColumnPass);
    ASSERT_GE(g_stoppedAt, sh);
    EXPECT_TRUE(WideningCopied(file, target, sh, g_stoppedAt - sh + 1, -1.0f));
  }
}

}  // namespace
