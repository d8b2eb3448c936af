#include "srgb_encoding.h"

#include <cmath>

namespace quorvel_hdr {
namespace imaging {
namespace {

// Buckets over 0..1 of linear value: fine enough that even the curve's
// steep linear foot (3300 codes per unit) moves at most one code within a
// bucket, so one compare finishes every lookup.
constexpr int kBuckets = 1 << 14;

struct SrgbTable {
  // threshold[k]: the linear value from which the code is k or more, the
  // midpoint between codes k - 1 and k pulled back through the curve.
  float threshold[257];
  std::uint8_t bucketStart[kBuckets];
  SrgbTable() {
    threshold[0] = 0.0f;
    for (int k = 1; k < 256; ++k) {
      threshold[k] = static_cast<float>(SrgbDecode((k - 0.5) / 255.0));
    }
    threshold[256] = HUGE_VALF;
    int code = 0;
    for (int b = 0; b < kBuckets; ++b) {
      const float edge = static_cast<float>(b) / kBuckets;
      while (edge >= threshold[code + 1]) ++code;
      bucketStart[b] = static_cast<std::uint8_t>(code);
    }
  }
};

const SrgbTable& Table() {
  static const SrgbTable table;
  return table;
}

}  // namespace

double SrgbEncode(double linear) {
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

std::uint8_t SrgbCode(float linear) {
  if (!(linear > 0.0f)) return 0;
  if (linear >= 1.0f) return 255;
  const SrgbTable& table = Table();
  // linear * kBuckets is exact (a power of two), so the bucket's lower edge
  // never lies above linear.
  int code = table.bucketStart[static_cast<int>(linear * kBuckets)];
  while (linear >= table.threshold[code + 1]) ++code;
  return static_cast<std::uint8_t>(code);
}

}  // namespace imaging
}  // namespace quorvel_hdr
