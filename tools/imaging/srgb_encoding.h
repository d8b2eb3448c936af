// The sRGB transfer curve, and 8-bit sRGB codes from linear values by table.
#ifndef QUORVEL_TOOLS_IMAGING_SRGB_ENCODING_H
#define QUORVEL_TOOLS_IMAGING_SRGB_ENCODING_H

#include <cstdint>
#include <vector>

namespace quorvel_hdr {
namespace imaging {

// The curve and its inverse on 0..1 (clamped outside, NaN gives 0).
double SrgbEncode(double linear);
double SrgbDecode(double encoded);

// The nearest 8-bit code of SrgbEncode(v) for linear v: 0 below 0 and for
// NaN, 255 from 1 up. One table built on first use; a lookup and a compare
// or two per sample instead of a pow, which at photo sizes was most of an
// encoder's time.
std::uint8_t SrgbCode(float linear);

}  // namespace imaging
}  // namespace quorvel_hdr

#endif
