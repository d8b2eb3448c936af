// A small merge call described as data, run through the export, with a
// progress callback that records every report and can ask to stop.
#ifndef QUORVEL_TESTS_MERGE_MERGE_CASE_H
#define QUORVEL_TESTS_MERGE_MERGE_CASE_H

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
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

// What the progress callback saw, and when it asks to stop.
struct ProgressLog {
  std::vector<std::pair<int32_t, int32_t>> calls;
  int32_t stopAtStep = -1;  // -1: never
  uint8_t stopAnswer = 1;
  std::function<void(int32_t step)> onReport;  // runs before answering
};

// The log the callback below writes to; reset by RunCase.
ProgressLog& Progress();
uint8_t RecordProgress(int32_t step, int32_t total);

// Calls Run with the case; `withProgress` false passes a null callback.
void RunCase(const MergeCase& merge, const char* outputPath,
             bool withProgress = true);

// Same, keeping the log's stop settings and hook.
void RunCaseKeepingLog(const MergeCase& merge, const char* outputPath);

// The file's contents as floats (empty when it does not exist).
std::vector<float> ReadRecords(const std::string& path);

// Size of the file at path, or -1 when there is none.
long long FileSize(const std::string& path);

}  // namespace quorvel_test

#endif
