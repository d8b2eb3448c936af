// A build without Eigen 3, whose least squares both solvers use: the
// calibration then stops with a word on what the build lacks and what to
// do instead.
#include <stdexcept>

#include "calibration/calibrated_response.h"
#include "calibration/response_debevec.h"
#include "calibration/response_robertson.h"

namespace quorvel_hdr {
namespace imaging {

bool CalibrationAvailable() { return false; }

CalibratedResponse CalibrateDebevec(const ExposureSeries&, const DebevecOptions&, int) {
  throw std::runtime_error(kNoCalibrationMessage);
}

CalibratedResponse CalibrateRobertson(const ExposureSeries&, const RobertsonOptions&, int) {
  throw std::runtime_error(kNoCalibrationMessage);
}

}  // namespace imaging
}  // namespace quorvel_hdr
