// The sRGB transfer curve: the default camera response, the demo camera's
// curve and every tone operator's last step. Its 8-bit codes by table are
// SrgbCodes() (quantised_curve.h).
#ifndef QUORVEL_TOOLS_IMAGING_SRGB_ENCODING_H
#define QUORVEL_TOOLS_IMAGING_SRGB_ENCODING_H

namespace quorvel_hdr {

// The curve and its inverse on 0..1 (clamped outside, NaN gives 0).
double SrgbEncode(double linear);
double SrgbDecode(double encoded);

}  // namespace quorvel_hdr

#endif
