// An 8-bit code curve as a table: code(v) = lround(255 * curve(v)) for a
// rising curve on 0..1, without evaluating the curve per sample. Camera
// rendering and tone mapping quantise hundreds of millions of samples at
// photo sizes, and a pow per sample was most of their time.
#ifndef QUORVEL_TOOLS_IMAGING_QUANTISED_CURVE_H
#define QUORVEL_TOOLS_IMAGING_QUANTISED_CURVE_H

#include <cstdint>
#include <vector>

namespace quorvel_hdr {

class QuantisedCurve {
 public:
  using Curve = double (*)(double);

  // curve must rise (never fall) on 0..1 with curve(0) rounding to code 0
  // and curve(1) to 255.
  explicit QuantisedCurve(Curve curve);

  // The same code as std::lround(255 * curve(v)) for v in 0..1; below 0 and
  // NaN give 0, above 1 gives 255. Exact because the table holds, for every
  // code, the smallest double that reaches it, found by bisection over the
  // curve itself.
  std::uint8_t Code(double v) const {
    if (!(v > 0.0)) return 0;
    if (v >= 1.0) return 255;
    // v * kBuckets is exact (a power of two), so the bucket's lower edge
    // never lies above v and its code is a lower bound.
    int code = bucketStart_[static_cast<std::size_t>(v * kBuckets)];
    // One step without a branch covers every bucket of a gentle curve.
    code += v >= threshold_[code + 1];
    if (steepBuckets_) {
      while (v >= threshold_[code + 1]) ++code;
    }
    return static_cast<std::uint8_t>(code);
  }

 private:
  static constexpr int kBuckets = 1 << 16;
  // threshold_[k]: the smallest v with code k or above (threshold_[0] = 0,
  // threshold_[256] = infinity, which no v reaches).
  double threshold_[257];
  // Whether some bucket spans two codes or more above its lower edge.
  bool steepBuckets_ = false;
  // The code at each bucket's lower edge: fine enough that the steepest
  // curve here (sRGB's linear foot, 3300 codes per unit) moves at most one
  // code within a bucket.
  std::vector<std::uint8_t> bucketStart_;
};

// The sRGB camera's curve and every tone operator's last step, the sRGB
// encoding (srgb_encoding.h), built once on first use.
const QuantisedCurve& SrgbCodes();

}  // namespace quorvel_hdr

#endif
