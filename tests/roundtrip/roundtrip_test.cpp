// The radiance file that the merge writes is the file the rescale reads:
// rescaling it to its own size with a = -0.5 gives back every value exactly
// (the merge of non-negative responses with positive exposures yields
// finite, non-negative values, which the float store rule keeps).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "support/float_compare.h"
#include "quorvel/apply_response.h"
#include "quorvel/rescale.h"
#include "support/temp_dir.h"

namespace {

struct Series {
  int width;
  int height;
  std::vector<float> weights;
  std::vector<float> response[3];
  std::vector<float> inverseExposures;
  std::vector<std::vector<std::uint8_t>> images;
};

Series MakeSeries(int width, int height, int imageCount, unsigned seed) {
  Series s;
  s.width = width;
  s.height = height;
  s.weights.resize(256);
  for (int code = 0; code < 256; ++code) {
    s.weights[code] = static_cast<float>(code < 128 ? code : 255 - code);
    for (int c = 0; c < 3; ++c) {
      s.response[c].push_back(static_cast<float>(code) / (40.0f + c));
    }
  }
  std::mt19937 random(seed);
  for (int m = 0; m < imageCount; ++m) {
    s.inverseExposures.push_back(static_cast<float>(1 << m) / 4.0f);
    std::vector<std::uint8_t> image(static_cast<std::size_t>(width) * height * 3);
    for (auto& byte : image) byte = static_cast<std::uint8_t>(random());
    s.images.push_back(image);
  }
  return s;
}

void MergeToFile(const Series& s, const std::string& path) {
  const float* curves[3] = {s.response[0].data(), s.response[1].data(),
                            s.response[2].data()};
  std::vector<const std::uint8_t*> images;
  for (const auto& image : s.images) images.push_back(image.data());
  Run(s.weights.data(), curves, 256, s.width, s.height,
      s.inverseExposures.data(), path.c_str(),
      static_cast<int32_t>(images.size()), images.data(), nullptr);
}

TEST(MergeThenRescale, SameSizeReadsBackTheMergedValues) {
  quorvel_test::TempDir dir;
  const std::string path = dir.File("merged.radiance");
  const Series s = MakeSeries(37, 23, 4, 7u);
  MergeToFile(s, path);

  const std::vector<std::uint8_t> bytes = quorvel_test::ReadWholeFile(path);
  const std::size_t count = static_cast<std::size_t>(s.width) * s.height * 3;
  ASSERT_EQ(bytes.size(), count * 4);
  std::vector<float> merged(count);
  std::memcpy(merged.data(), bytes.data(), bytes.size());

  std::vector<float> rescaled(count, -1.0f);
  RunRescale_Single(-0.5f, path.c_str(), rescaled.data(), s.width, s.height,
                    s.width, s.height, nullptr);
  EXPECT_TRUE(quorvel_test::SameFloats(merged.data(), rescaled.data(), count));
}

TEST(MergeThenRescale, EnlargedFileStartsOnTheFirstMergedPixel) {
  quorvel_test::TempDir dir;
  const std::string path = dir.File("merged.radiance");
  const Series s = MakeSeries(16, 9, 3, 11u);
  MergeToFile(s, path);
  const std::vector<std::uint8_t> bytes = quorvel_test::ReadWholeFile(path);
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(16 * 9 * 12));
  float first[3];
  std::memcpy(first, bytes.data(), sizeof first);

  std::vector<float> rescaled(40 * 30 * 3, -1.0f);
  RunRescale_Single(-0.75f, path.c_str(), rescaled.data(), 16, 9, 40, 30,
                    nullptr);
  for (int c = 0; c < 3; ++c) EXPECT_SAME_FLOAT(first[c], rescaled[c]);
}

}  // namespace
