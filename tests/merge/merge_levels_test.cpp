// The fast form of the merge at every level against the plain form: same
// records to the bit (NaN equals any NaN), same reports, same outcome of a
// cancel at every report point, on random inputs full of special values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "merge/merge.h"
#include "support/float_compare.h"
#include "support/progress_recorder.h"
#include "support/simd_levels.h"
#include "support/temp_dir.h"

namespace {

using quorvel::SimdLevel;

// The plain form, or the merge kernels of one SIMD level.
struct MergeForm {
  bool plain;
  SimdLevel level;
};
const MergeForm kPlainForm = {true, SimdLevel::kScalar};

struct RandomMerge {
  std::vector<float> weights;
  std::vector<float> responses[3];
  int32_t weightCount = 256;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<float> inverseExposures;
  std::vector<std::vector<uint8_t>> images;
};

float SpecialOrRandom(std::mt19937& rng) {
  const float specials[] = {
      std::numeric_limits<float>::quiet_NaN(),
      std::numeric_limits<float>::infinity(),
      -std::numeric_limits<float>::infinity(),
      0.0f,
      -0.0f,
      std::numeric_limits<float>::denorm_min(),
      -std::numeric_limits<float>::denorm_min(),
      1e-40f,
      std::numeric_limits<float>::min(),
      std::numeric_limits<float>::max(),
      -std::numeric_limits<float>::max(),
      1e30f};
  std::uniform_int_distribution<int> pick(0, 99);
  const int choice = pick(rng);
  if (choice < 8) return specials[choice % 12];
  if (choice < 12) return specials[8 + choice % 4];
  std::uniform_real_distribution<float> value(-0.5f, 3.0f);
  return value(rng);
}

// The sizes a random merge is drawn from.
struct SizeRange {
  int minWidth, maxWidth, minHeight, maxHeight;
};
// From a handful of pixels (a report after every one) to a few thousand
// (long blocks between reports, where the vector kernels do their work).
const SizeRange kSmallSizes = {0, 130, 0, 40};

// Mostly ordinary values, a few specials; the images are shifted copies of
// one base so that neighbour tests pass and fail in every mix.
RandomMerge MakeRandomMerge(std::mt19937& rng, int specialPercent,
                            SizeRange sizes = kSmallSizes) {
  RandomMerge merge;
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_real_distribution<float> ordinary(0.0f, 2.0f);
  auto value = [&]() {
    return percent(rng) < specialPercent ? SpecialOrRandom(rng) : ordinary(rng);
  };
  merge.weights.resize(256);
  for (float& w : merge.weights) w = percent(rng) < 20 ? 0.0f : value();
  for (auto& response : merge.responses) {
    response.resize(256);
    for (float& r : response) r = value();
  }
  std::uniform_int_distribution<int> weightCount(-2, 256);
  merge.weightCount = percent(rng) < 70 ? 256 : weightCount(rng);
  std::uniform_int_distribution<int> width(sizes.minWidth, sizes.maxWidth);
  std::uniform_int_distribution<int> height(sizes.minHeight, sizes.maxHeight);
  merge.width = width(rng);
  merge.height = percent(rng) < 20 ? height(rng) % 3 : height(rng);
  std::uniform_int_distribution<int> imageCount(0, 9);
  const int images = imageCount(rng);
  const float exposures[] = {0.125f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f, 3.0f};
  std::uniform_int_distribution<int> exposure(0, 7);
  for (int m = 0; m < images; ++m) {
    merge.inverseExposures.push_back(percent(rng) < specialPercent
                                         ? SpecialOrRandom(rng)
                                         : exposures[exposure(rng)]);
  }
  const std::size_t bytes =
      static_cast<std::size_t>(merge.width) * merge.height * 3;
  std::uniform_int_distribution<int> code(0, 255);
  std::uniform_int_distribution<int> shift(-40, 40);
  std::uniform_int_distribution<int> jitter(-3, 3);
  std::vector<int> base(bytes);
  for (int& b : base) b = code(rng);
  for (int m = 0; m < images; ++m) {
    const int offset = shift(rng);
    std::vector<uint8_t> image(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
      const int v = percent(rng) < 5 ? code(rng) : base[i] + offset + jitter(rng);
      image[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    merge.images.push_back(image);
  }
  return merge;
}

struct Outcome {
  std::vector<uint8_t> file;
  bool fileExists = false;
  std::vector<quorvel_test::Report> calls;
  std::vector<std::vector<uint8_t>> fileAtReports;
};

// `filesAtReports`: whether to keep the file's contents at every report.
Outcome RunForm(const RandomMerge& merge, MergeForm form, int32_t stopAt,
                bool filesAtReports = true) {
  quorvel_test::TempDir dir;
  Outcome outcome;
  const std::string outputPath = dir.File("out.rad");
  quorvel_test::ProgressRecorder& recorder = quorvel_test::StartReports();
  recorder.stopAtStep = stopAt;
  recorder.onReport = [&](int32_t) {
    if (filesAtReports) outcome.fileAtReports.push_back(quorvel_test::ReadWholeFile(outputPath));
  };
  const float* curves[3] = {merge.responses[0].data(),
                            merge.responses[1].data(),
                            merge.responses[2].data()};
  std::vector<const uint8_t*> images;
  for (const auto& image : merge.images) images.push_back(image.data());
  const int32_t imageCount = static_cast<int32_t>(merge.images.size());
  if (form.plain) {
    quorvel::RunMergePlain(merge.weights.data(), curves, merge.weightCount,
                           merge.width, merge.height, merge.inverseExposures.data(),
                           outputPath.c_str(), imageCount, images.data(),
                           quorvel_test::RecordProgress);
  } else {
    quorvel::RunMerge(merge.weights.data(), curves, merge.weightCount,
                      merge.width, merge.height, merge.inverseExposures.data(),
                      outputPath.c_str(), imageCount, images.data(),
                      quorvel_test::RecordProgress, form.level);
  }
  outcome.calls = recorder.reports;
  outcome.fileExists = quorvel_test::FileExists(outputPath);
  outcome.file = quorvel_test::ReadWholeFile(outputPath);
  recorder.onReport = nullptr;
  return outcome;
}

::testing::AssertionResult SameRecords(const std::vector<uint8_t>& expected,
                                       const std::vector<uint8_t>& actual) {
  if (expected.size() != actual.size()) {
    return ::testing::AssertionFailure()
           << "sizes " << expected.size() << " and " << actual.size();
  }
  std::vector<float> a(expected.size() / 4), b(actual.size() / 4);
  if (!a.empty()) {
    std::memcpy(a.data(), expected.data(), a.size() * 4);
    std::memcpy(b.data(), actual.data(), b.size() * 4);
  }
  return quorvel_test::SameFloats(a.data(), b.data(), a.size());
}

void ExpectSameOutcome(const Outcome& plain, const Outcome& fast,
                       const std::string& what) {
  EXPECT_EQ(plain.fileExists, fast.fileExists) << what;
  EXPECT_TRUE(SameRecords(plain.file, fast.file)) << what;
  EXPECT_EQ(plain.calls, fast.calls) << what;
  ASSERT_EQ(plain.fileAtReports.size(), fast.fileAtReports.size()) << what;
  for (std::size_t i = 0; i < plain.fileAtReports.size(); ++i) {
    EXPECT_TRUE(SameRecords(plain.fileAtReports[i], fast.fileAtReports[i]))
        << what << " at report " << i;
  }
}

// The merge kernels of one level (the export runs those of the best).
std::vector<MergeForm> FormsOf(SimdLevel level) {
  std::vector<MergeForm> forms = {{false, level}};
  return forms;
}

// Each case runs once per level; a level this CPU lacks shows as skipped.
class MergeLevels : public ::testing::TestWithParam<SimdLevel> {
 protected:
  void SetUp() override { QUORVEL_SKIP_UNLESS_CPU_RUNS(GetParam()); }
  std::vector<MergeForm> FastForms() const { return FormsOf(GetParam()); }
};

std::string Describe(const RandomMerge& merge, int seed, MergeForm form) {
  return "seed " + std::to_string(seed) + " form " +
         std::to_string(static_cast<int>(form.level)) + " " +
         std::to_string(merge.width) + "x" + std::to_string(merge.height) +
         " images " + std::to_string(merge.images.size()) + " weightCount " +
         std::to_string(merge.weightCount);
}

TEST_P(MergeLevels, RandomInputsMatchThePlainForm) {
  for (int seed = 0; seed < 300; ++seed) {
    std::mt19937 rng(seed);
    const RandomMerge merge = MakeRandomMerge(rng, seed % 4 == 0 ? 0 : 15);
    const Outcome plain = RunForm(merge, kPlainForm, -1);
    for (MergeForm form : FastForms()) {
      ExpectSameOutcome(plain, RunForm(merge, form, -1),
                        Describe(merge, seed, form));
    }
    if (HasFailure()) return;
  }
}

TEST_P(MergeLevels, CancelAtEveryReportPointMatchesThePlainForm) {
  std::mt19937 rng(12345);
  RandomMerge merge = MakeRandomMerge(rng, 10);
  while (merge.images.size() < 3 || merge.width * merge.height < 900 ||
         merge.width * merge.height > 1500) {
    merge = MakeRandomMerge(rng, 10);
  }
  const Outcome full = RunForm(merge, kPlainForm, -1);
  for (const auto& call : full.calls) {
    const int32_t step = call.step;
    const Outcome plain = RunForm(merge, kPlainForm, step);
    EXPECT_FALSE(plain.fileExists);
    for (MergeForm form : FastForms()) {
      ExpectSameOutcome(plain, RunForm(merge, form, step),
                        "cancel at " + std::to_string(step) + " form " +
                            std::to_string(static_cast<int>(form.level)));
    }
  }
}

// Mid-size images, hundreds to a few thousand pixels wide and tens of rows,
// with neighbour tests that pass and fail in every mix: blocks between
// report points of a few hundred pixels, so the vector loops run between
// them and end at every offset.
TEST_P(MergeLevels, MidSizeImagesMatchThePlainForm) {
  const SizeRange midSizes = {200, 3000, 10, 60};
  for (int seed = 2000; seed < 2012; ++seed) {
    std::mt19937 rng(seed);
    const RandomMerge merge = MakeRandomMerge(rng, seed % 3 == 0 ? 0 : 5, midSizes);
    const Outcome plain = RunForm(merge, kPlainForm, -1, false);
    for (MergeForm form : FastForms()) {
      ExpectSameOutcome(plain, RunForm(merge, form, -1, false), Describe(merge, seed, form));
    }
    if (HasFailure()) return;
  }
}

// Larger images with a report interval above one, so that the blocks between
// report points are long and end in every position relative to the eight
// pixels the vector kernels take at once.
TEST_P(MergeLevels, LongBlocksMatchThePlainForm) {
  const int32_t sizes[][2] = {{1000, 3}, {257, 9}, {4099, 1}, {1, 2403}};
  int seed = 1000;
  for (const auto& size : sizes) {
    std::mt19937 rng(seed++);
    RandomMerge merge = MakeRandomMerge(rng, 5);
    merge.width = size[0];
    merge.height = size[1];
    RandomMerge sized = merge;
    sized.images.clear();
    std::mt19937 codes(seed);
    for (std::size_t m = 0; m < merge.inverseExposures.size(); ++m) {
      std::vector<uint8_t> image(static_cast<std::size_t>(size[0]) * size[1] * 3);
      for (auto& b : image) b = static_cast<uint8_t>(codes() % 256);
      sized.images.push_back(image);
    }
    const Outcome plain = RunForm(sized, kPlainForm, -1);
    for (MergeForm form : FastForms()) {
      ExpectSameOutcome(plain, RunForm(sized, form, -1),
                        Describe(sized, seed, form));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, MergeLevels, quorvel_test::AllSimdLevels(),
                         quorvel_test::SimdLevelParamName());

}  // namespace
