#include "imaging/camera_tables.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "imaging/srgb_encoding.h"
#include "support/tool_error.h"

namespace quorvel_hdr {
namespace {

std::vector<float> ReadNumbers(const std::string& path) {
  std::ifstream in(path);
  if (!in) Fail("cannot read " + path + ": no such file or no permission");
  std::vector<float> numbers;
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    const std::size_t comment = line.find('#');
    if (comment != std::string::npos) line.erase(comment);
    for (char& c : line) {
      if (c == ',') c = ' ';
    }
    const char* cursor = line.c_str();
    while (true) {
      while (*cursor == ' ' || *cursor == '\t' || *cursor == '\r') ++cursor;
      if (*cursor == '\0') break;
      char* end = nullptr;
      errno = 0;
      const double value = std::strtod(cursor, &end);
      if (end == cursor || !std::isfinite(value) || errno == ERANGE ||
          std::fabs(value) > 3.0e38) {
        Fail(path + ":" + std::to_string(lineNumber) +
             ": expected a finite number, found '" + std::string(cursor) + "'");
      }
      numbers.push_back(static_cast<float>(value));
      cursor = end;
    }
  }
  return numbers;
}

}  // namespace

CameraTables DefaultCameraTables() {
  CameraTables tables;
  for (int code = 0; code < kCodeCount; ++code) {
    const double linear = SrgbDecode(code / 255.0);
    const double hat = std::min(linear, 1.0 - linear) / 0.5;
    tables.weights[code] = static_cast<float>(hat * hat);
    for (CodeTable& curve : tables.response) curve[code] = static_cast<float>(linear);
  }
  return tables;
}

void LoadWeightsFile(const std::string& path, CameraTables& tables) {
  const std::vector<float> numbers = ReadNumbers(path);
  if (numbers.size() != kCodeCount) {
    Fail(path + " holds " + std::to_string(numbers.size()) +
         " weights; a weight table holds 256 (one per code)");
  }
  for (int code = 0; code < kCodeCount; ++code) tables.weights[code] = numbers[code];
}

void LoadResponseFile(const std::string& path, CameraTables& tables) {
  const std::vector<float> numbers = ReadNumbers(path);
  if (numbers.size() == kCodeCount) {
    for (CodeTable& curve : tables.response) {
      for (int code = 0; code < kCodeCount; ++code) curve[code] = numbers[code];
    }
    return;
  }
  if (numbers.size() == 3 * kCodeCount) {
    for (int code = 0; code < kCodeCount; ++code) {
      for (int c = 0; c < 3; ++c) tables.response[c][code] = numbers[code * 3 + c];
    }
    return;
  }
  Fail(path + " holds " + std::to_string(numbers.size()) +
       " values; a response table holds 256 (one curve) or 768 (three per code)");
}

}  // namespace quorvel_hdr
