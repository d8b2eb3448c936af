// A picture of three response curves, for a person to judge a calibration
// at a glance: the code across, the log of the response up (one grey line
// per stop, one every 32 codes), channel 0 red, 1 green, 2 blue. No text:
// the caller says what the axes are where it shows the picture.
#ifndef QUORVEL_TOOLS_CALIBRATION_RESPONSE_PLOT_H
#define QUORVEL_TOOLS_CALIBRATION_RESPONSE_PLOT_H

#include "imaging/camera_tables.h"
#include "imaging/image_types.h"

namespace quorvel_hdr {
namespace imaging {

// width and height at least 32 (smaller is taken as 32). The vertical axis
// spans the whole stops that hold every curve's codes 1 to 255 (code 0 of a
// calibrated curve is an extrapolation); values that are not positive and
// finite are left out.
RgbImage RenderResponsePlot(const ResponseCurves& curves, int width, int height);

}  // namespace imaging
}  // namespace quorvel_hdr

#endif
