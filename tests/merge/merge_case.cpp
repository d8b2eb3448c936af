#include "merge_case.h"

#include <sys/stat.h>

#include <cstring>

#include "quorvel/apply_response.h"
#include "support/progress_recorder.h"
#include "support/temp_dir.h"

namespace quorvel_test {

MergeCase::MergeCase() : weights(256, 0.0f) {
  for (auto& response : responses) {
    response.resize(256);
    for (int code = 0; code < 256; ++code) {
      response[code] = static_cast<float>(code) / 100.0f;
    }
  }
}

void MergeCase::AddUniformImage(float inverseExposure, uint8_t c0, uint8_t c1,
                                uint8_t c2) {
  inverseExposures.push_back(inverseExposure);
  std::vector<uint8_t> image;
  const std::size_t pixels =
      width > 0 && height > 0 ? static_cast<std::size_t>(width) * height : 0;
  for (std::size_t p = 0; p < pixels; ++p) {
    image.push_back(c0);
    image.push_back(c1);
    image.push_back(c2);
  }
  images.push_back(image);
}

static void CallRun(const MergeCase& merge, const char* outputPath,
                    ProgressCallback progress) {
  const float* curves[3] = {merge.responses[0].data(),
                            merge.responses[1].data(),
                            merge.responses[2].data()};
  std::vector<const uint8_t*> images;
  for (const auto& image : merge.images) images.push_back(image.data());
  Run(merge.weights.data(), curves, merge.weightCount, merge.width,
      merge.height, merge.inverseExposures.data(), outputPath,
      static_cast<int32_t>(merge.images.size()), images.data(), progress);
}

void RunCaseKeepingLog(const MergeCase& merge, const char* outputPath) {
  CallRun(merge, outputPath, RecordProgress);
}

void RunCase(const MergeCase& merge, const char* outputPath,
             bool withProgress) {
  StartReports();
  CallRun(merge, outputPath, withProgress ? RecordProgress : nullptr);
}

std::vector<float> ReadRecords(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  std::vector<float> values(bytes.size() / 4);
  if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * 4);
  return values;
}

MergeCase SmallCase(int32_t width, int32_t height) {
  MergeCase merge;
  merge.width = width;
  merge.height = height;
  merge.weights[100] = 1.0f;
  merge.AddUniformImage(1.0f, 100, 100, 100);
  merge.AddUniformImage(0.5f, 90, 90, 90);
  return merge;
}

long long FileSize(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return -1;
  return static_cast<long long>(info.st_size);
}

}  // namespace quorvel_test
