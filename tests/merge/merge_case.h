// A small merge call described as data, run through the export with the
// recording progress callback (support/progress_recorder.h).
#ifndef QUORVEL_TESTS_MERGE_MERGE_CASE_H
#define QUORVEL_TESTS_MERGE_MERGE_CASE_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel_test {

struct MergeCase {
  // 256 zero weights and responses code / 100 in every channel unless a
  // test changes them.
  MergeCase();
  std::vector<float> weights;
  std::array<std::vector<float>, 3> responses;
  int32_t weightCount = 256;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<float> inverseExposures;
  std::vector<std::vector<uint8_t>> images;

  // Adds an image whose every pixel holds the same three codes.
  void AddUniformImage(float inverseExposure, uint8_t c0, uint8_t c1,
                       uint8_t c2);
};

// Two uniform images of width x height in which only code 100 has weight
// (the second image's codes, 90, have none): the output-path tests' case,
// whose every record is known.
MergeCase SmallCase(int32_t width, int32_t height);

// Calls Run with the case and a fresh recorder; `withProgress` false passes
// a null callback.
void RunCase(const MergeCase& merge, const char* outputPath,
             bool withProgress = true);

// Same, with the recorder as the test has set it up.
void RunCaseKeepingLog(const MergeCase& merge, const char* outputPath);

// The file's contents as floats (empty when it does not exist).
std::vector<float> ReadRecords(const std::string& path);

// Size of the file at path, or -1 when there is none.
long long FileSize(const std::string& path);

}  // namespace quorvel_test

#endif
