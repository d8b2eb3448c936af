// A calibrated response written to a file is what the tool's --response
// reads: the same floats, channel by channel, through its own reader.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "calibration/response_file.h"
#include "imaging/camera_tables.h"
#include "support/temp_dir.h"

namespace quorvel_test {
namespace {

TEST(ResponseFileReaderTest, TheToolReadsTheSameFloats) {
  quorvel_hdr::ResponseCurves curves{};
  for (int c = 0; c < 3; ++c) {
    for (int z = 0; z < 256; ++z) {
      curves[c][z] = static_cast<float>(std::exp2((z - 128) / 17.0 - 0.3 * c)) * (1.0f + 1e-7f * z);
    }
  }
  TempDir folder;
  const std::string path = folder.File("response.txt");
  quorvel_hdr::imaging::WriteResponseFile(path, curves, "Debevec, 3 frames\n# odd comment");
  quorvel_hdr::CameraTables tables = quorvel_hdr::DefaultCameraTables();
  quorvel_hdr::LoadResponseFile(path, tables);
  EXPECT_EQ(tables.response, curves);
}

}  // namespace
}  // namespace quorvel_test
