/*
 * Turns progress reports into lists that tests can compare, and makes input bytes and files. The
 * callback is a plain function pointer without a context argument, so it reaches the current
 * ProgressRecording through g_recording, which the constructor sets and the destructor clears. A
 * recording must therefore be alive for as long as a resize reports to it.
 */
#include "rescale_test_support.h"

#include <cstdio>
#include <random>
#include <stdexcept>

namespace rescale_test {

static ProgressRecording* g_recording = nullptr;

static uint8_t RecordReport(int32_t step, int32_t total) {
  ProgressRecording* recording = g_recording;
  recording->reports.push_back({step, total});
  if (recording->onReport) recording->onReport(step);
  if (recording->stopAtStep >= 0 && step == recording->stopAtStep) {
    return recording->stopAnswer;
  }
  return 0;
}

ProgressRecording::ProgressRecording() { g_recording = this; }
ProgressRecording::~ProgressRecording() { g_recording = nullptr; }
ProgressCallback ProgressRecording::Callback() { return &RecordReport; }

std::vector<Report> SteppedReports(int32_t start, int32_t stride, int32_t last,
                                   int32_t total) {
  std::vector<Report> reports;
  // `stride` must be positive, or the loop would not end.
  for (int32_t step = start; step <= last; step += stride) {
    reports.push_back({step, total});
  }
  return reports;
}

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(generator() & 0xFF);
  return bytes;
}

void WriteRadianceFile(const std::string& path,
                       const std::vector<float>& values) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  // With no values the file is still created, empty, so that it can be opened.
  if (!values.empty()) std::fwrite(values.data(), sizeof(float), values.size(), file);
  std::fclose(file);
}

}  // namespace rescale_test
