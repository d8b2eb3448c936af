// Each export once on each of its ways out: normal end, cancel in each pass,
// a path that cannot be opened, a null path. Small enough for memcheck,
// which CI runs it under to show that every way out releases everything.
#include <cstdio>
#include <string>
#include <vector>

#include "support/progress_recorder.h"
#include "quorvel/apply_response.h"
#include "quorvel/rescale.h"
#include "support/temp_dir.h"
#include "support/test_inputs.h"

using namespace quorvel_test;

namespace {

int g_failures = 0;

void Expect(bool condition, const std::string& what) {
  if (!condition) {
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    ++g_failures;
  }
}

void MergeWaysOut(const TempDir& dir) {
  const MergeSeries in = MakeMergeSeries(6, 5, 3, 1);
  auto merge = [&](const char* path, std::int64_t cancelAt) {
    StartReports(cancelAt);
    ::Run(in.weights.data(), in.curvePointers, 256, in.width, in.height,
        in.inverseExposures.data(), path, in.imageCount,
        in.imagePointers.data(), RecordProgress);
    return RecordedReports().size();
  };
  const std::string out = dir.File("merged.rad");
  Expect(merge(out.c_str(), -1) == 30, "merge: a report per pixel");
  Expect(ReadWholeFile(out).size() == 30 * 12, "merge: complete file");
  Expect(merge(out.c_str(), 0) == 1 && !FileExists(out), "merge: cancel at 0");
  Expect(merge(out.c_str(), 17) == 18 && !FileExists(out), "merge: cancel later");
  const std::string unopenable = dir.File("missing/merged.rad");
  Expect(merge(unopenable.c_str(), -1) == 30, "merge: failed open runs on");
  Expect(merge(unopenable.c_str(), 4) == 5, "merge: failed open, cancel");
  Expect(merge(nullptr, -1) == 0, "merge: null path");
}

void ByteWaysOut() {
  const auto source = MakePackedImage(9, 7, 2);
  std::vector<std::uint8_t> target(5 * 11 * 3);
  auto rescale = [&](std::int64_t cancelAt) {
    StartReports(cancelAt);
    RunRescale_Byte(-0.5f, source.data(), target.data(), 9, 7, 5, 11,
                    RecordProgress);
    return RecordedReports().size();
  };
  Expect(rescale(-1) == 12, "byte: every row and column reported");
  Expect(rescale(3) == 4, "byte: cancel in the row pass");
  Expect(rescale(9) == 10, "byte: cancel in the column pass");
}

void SingleWaysOut(const TempDir& dir) {
  const auto values = MakeRadiance(9, 7, 3);
  const std::string path = dir.File("source.rad");
  WriteWholeFile(path, values.data(), values.size() * sizeof(float));
  std::vector<float> target(5 * 11 * 3);
  auto rescale = [&](const char* from, std::int64_t cancelAt) {
    StartReports(cancelAt);
    RunRescale_Single(-0.5f, from, target.data(), 9, 7, 5, 11, RecordProgress);
    return RecordedReports().size();
  };
  Expect(rescale(path.c_str(), -1) == 12, "single: every row and column");
  Expect(rescale(path.c_str(), 3) == 4, "single: cancel in the row pass");
  Expect(rescale(path.c_str(), 9) == 10, "single: cancel in the column pass");
  Expect(rescale(dir.File("none.rad").c_str(), -1) == 0, "single: failed open");
  Expect(rescale(nullptr, -1) == 0, "single: null path");
}

}  // namespace

int main() {
  {
    TempDir dir;
    MergeWaysOut(dir);
    ByteWaysOut();
    SingleWaysOut(dir);
  }
  if (g_failures == 0) std::printf("every way out behaved\n");
  return g_failures == 0 ? 0 : 1;
}
