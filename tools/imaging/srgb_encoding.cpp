/*
 * Converts between linear and sRGB-encoded values with a two-piece curve: a straight line near
 * black and a power law above it.
 */
#include "imaging/srgb_encoding.h"

#include <cmath>

namespace quorvel_hdr {

double SrgbEncode(double linear) {
  // Written negated so that NaN, which fails every comparison, returns here too.
  if (!(linear > 0.0)) return 0.0;
  if (linear >= 1.0) return 1.0;
  return linear <= 0.0031308 ? 12.92 * linear
                             : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

double SrgbDecode(double encoded) {
  if (!(encoded > 0.0)) return 0.0;
  if (encoded >= 1.0) return 1.0;
  return encoded <= 0.04045 ? encoded / 12.92
                            : std::pow((encoded + 0.055) / 1.055, 2.4);
}

}  // namespace quorvel_hdr
