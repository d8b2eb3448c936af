#include "imaging/quantised_curve.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/srgb_encoding.h"

namespace quorvel_hdr {
namespace {

int PlainCode(QuantisedCurve::Curve curve, double v) {
  return static_cast<int>(std::lround(255.0 * curve(v)));
}

double FromBits(std::uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

std::uint64_t ToBits(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

}  // namespace

QuantisedCurve::QuantisedCurve(Curve curve) : bucketStart_(kBuckets) {
  // Non-negative doubles are ordered as their bit patterns, so bisection
  // over the patterns finds the exact first double of each code.
  threshold_[0] = 0.0;
  std::uint64_t low = 0;
  for (int code = 1; code < 256; ++code) {
    std::uint64_t high = ToBits(1.0);
    while (low < high) {
      const std::uint64_t middle = low + (high - low) / 2;
      if (PlainCode(curve, FromBits(middle)) >= code) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    threshold_[code] = FromBits(low);
  }
  threshold_[256] = HUGE_VAL;
  int code = 0;
  for (int bucket = 0; bucket < kBuckets; ++bucket) {
    const double edge = static_cast<double>(bucket) / kBuckets;
    while (edge >= threshold_[code + 1]) ++code;
    bucketStart_[static_cast<std::size_t>(bucket)] = static_cast<std::uint8_t>(code);
    // The largest v of the bucket is just below the next edge.
    const double last = std::nextafter(static_cast<double>(bucket + 1) / kBuckets, 0.0);
    if (code + 2 <= 256 && last >= threshold_[std::min(code + 2, 256)]) steepBuckets_ = true;
  }
}

const QuantisedCurve& SrgbCodes() {
  static const QuantisedCurve curve(SrgbEncode);
  return curve;
}

}  // namespace quorvel_hdr
