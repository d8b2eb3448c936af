// Arguments outside the contract: a call that would read through a null
// pointer or size its work negatively does nothing at all.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "merge_case.h"
#include "support/progress_recorder.h"
#include "quorvel/apply_response.h"
#include "support/temp_dir.h"

namespace {

using quorvel_test::FileSize;
using quorvel_test::MergeCase;
using quorvel_test::Recorder;
using quorvel_test::RecordProgress;
using quorvel_test::TempDir;

// The ten arguments of Run, each of which a case may replace.
struct Arguments {
  const float* weights;
  const float* const* responseCurves;
  int32_t weightCount;
  int32_t width;
  int32_t height;
  const float* inverseExposures;
  int32_t imageCount;
  const uint8_t* const* images;
};

// A case changes a fresh copy of the valid arguments, so changes do not add up from row to row. An
// expectedSize of 0 means that the call was accepted as an image without pixels and emptied the
// old file, while -2 means that it was refused before the file was opened for writing.
struct ArgumentCase {
  const char* name;
  std::function<void(Arguments&)> change;
  long long expectedSize;  // -2: the old file stays untouched
  std::size_t expectedCalls;
};

// The unchanged call covers 4 x 3 = 12 pixels, hence 144 bytes and, at interval 1, 12 reports. The
// rows then separate refused calls from calls that are merely empty.
TEST(RunArguments, OutsideTheContractTable) {
  MergeCase merge;
  merge.width = 4;
  merge.height = 3;
  merge.weights[100] = 1.0f;
  merge.AddUniformImage(1.0f, 100, 100, 100);
  merge.AddUniformImage(0.5f, 100, 100, 100);
  // These tables point into the vectors owned by merge, so merge must outlive them and take no
  // further images after this point.
  const float* curves[3] = {merge.responses[0].data(),
                            merge.responses[1].data(),
                            merge.responses[2].data()};
  // The hole sits behind a valid first entry, so checking the first pointer alone would not find
  // it.
  const float* curvesWithHole[3] = {curves[0], nullptr, curves[2]};
  const uint8_t* images[2] = {merge.images[0].data(), merge.images[1].data()};
  const uint8_t* imagesWithHole[2] = {images[0], nullptr};

  const std::vector<ArgumentCase> cases = {
      {"as given", nullptr, 12 * 12, 12},
      {"negative imageCount", [](Arguments& a) { a.imageCount = -1; }, -2, 0},
      {"most negative imageCount",
       [](Arguments& a) { a.imageCount = std::numeric_limits<int32_t>::min(); },
       -2, 0},
      {"negative imageCount with null tables",
       [](Arguments& a) {
         a.imageCount = -5;
         a.weights = nullptr;
         a.images = nullptr;
       },
       -2, 0},
      {"negative width, huge height",
       [](Arguments& a) {
         // One negative side means no pixels, however large the other side is, so the file is
         // emptied and the call is not refused.
         a.width = -1;
         a.height = std::numeric_limits<int32_t>::max();
       },
       0, 0},
      {"product past 32 bits",
       [](Arguments& a) {
         // 65536 * 32768 is 2147483648, one more than an int32_t can hold.
         a.width = 65536;
         a.height = 32768;
       },
       -2, 0},
      {"largest product that fits with null images: nothing",
       [&](Arguments& a) {
         // 46340 squared is 2147395600 and still fits in 31 bits, so the size is acceptable and
         // the null images are what gets the call refused. That also spares the test from writing
         // such a file.
         a.width = 46340;
         a.height = 46340;
         a.images = nullptr;
       },
       -2, 0},
      {"null weights", [](Arguments& a) { a.weights = nullptr; }, -2, 0},
      {"null weights, no pixels",
       [](Arguments& a) {
         // Null weights are refused even when there is nothing to merge, unlike null images, which
         // are accepted when the image has no pixels.
         a.weights = nullptr;
         a.width = 0;
       },
       -2, 0},
      {"null responseCurves",
       [](Arguments& a) { a.responseCurves = nullptr; }, -2, 0},
      {"null response table",
       [&](Arguments& a) { a.responseCurves = curvesWithHole; }, -2, 0},
      {"null inverseExposures",
       [](Arguments& a) { a.inverseExposures = nullptr; }, -2, 0},
      {"null inverseExposures without images",
       [](Arguments& a) {
         // With no images there is no exposure to read, so the null pointer is accepted and all 12
         // records are still written.
         a.inverseExposures = nullptr;
         a.imageCount = 0;
         a.images = nullptr;
       },
       12 * 12, 12},
      {"null images", [](Arguments& a) { a.images = nullptr; }, -2, 0},
      {"null image", [&](Arguments& a) { a.images = imagesWithHole; }, -2, 0},
      {"null images without pixels",
       [](Arguments& a) {
         a.images = nullptr;
         a.height = 0;
       },
       0, 0},
      {"null image without pixels",
       [&](Arguments& a) {
         a.images = imagesWithHole;
         a.width = -4;
       },
       0, 0},
  };
  for (const ArgumentCase& c : cases) {
    Arguments a = {merge.weights.data(), curves, 256, merge.width,
                   merge.height, merge.inverseExposures.data(), 2, images};
    // The first row has no change function, and calling an empty std::function would throw.
    if (c.change) c.change(a);
    TempDir dir;
    const std::string path = dir.File("out.rad");
    // The old length of 100 differs from both 0 and 144, so an untouched file cannot pass for an
    // emptied or a rewritten one.
    const std::vector<uint8_t> old(100, 5);
    quorvel_test::WriteWholeFile(path, old.data(), old.size());
    quorvel_test::StartReports();
    ::Run(a.weights, a.responseCurves, a.weightCount, a.width, a.height,
        a.inverseExposures, path.c_str(), a.imageCount, a.images,
        RecordProgress);
    // Comparing the whole contents also catches a file that was rewritten at the same length.
    if (c.expectedSize == -2) {
      EXPECT_EQ(quorvel_test::ReadWholeFile(path), old) << c.name;
    } else {
      EXPECT_EQ(FileSize(path), c.expectedSize) << c.name;
    }
    EXPECT_EQ(Recorder().reports.size(), c.expectedCalls) << c.name;
  }
}

}  // namespace
