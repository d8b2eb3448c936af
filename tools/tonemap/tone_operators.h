// Tone-mapping operators from the literature: radiance (float RGB, any
// scale) to an 8-bit sRGB picture. Each works on luminance and keeps every
// pixel's colour ratios: channel c out = channel c in x Ld / Lw, clamped
// to 0..1 and encoded with the sRGB curve to the nearest code.
//
// Inputs that are no radiance: NaN and negative samples count as 0, and
// infinite ones as the largest finite sample of the picture; a picture of
// zeros is black. Luminance is Rec. 709's 0.2126 R + 0.7152 G + 0.0722 B,
// and a picture's log average is taken over its pixels of positive
// luminance, so every operator gives the same picture for a radiance
// multiplied by any factor (up to rounding). All are deterministic for
// every thread count.
#ifndef QUORVEL_TOOLS_TONEMAP_TONE_OPERATORS_H
#define QUORVEL_TOOLS_TONEMAP_TONE_OPERATORS_H

#include <string>

#include "imaging/image_types.h"

namespace quorvel_hdr {
namespace imaging {

// Reinhard, Stark, Shirley and Ferwerda, "Photographic tone reproduction
// for digital images" (SIGGRAPH 2002), the global operator:
// L = key / Lavg x Lw, Ld = L (1 + L / Lwhite^2) / (1 + L).
struct ReinhardGlobalOptions {
  double key = 0.18;   // a: where the log average lands
  double white = 0.0;  // Lwhite, in units of L; 0 or less: the largest L of the picture
};
RgbImage ToneMapReinhardGlobal(const RgbFloatsView& radiance, const ReinhardGlobalOptions& options,
                               int threads);

// The same paper's local operator, automatic dodging and burning: per
// pixel, the largest of `scales` scales s = 1, 1.6, 1.6^2, ... at which the
// centre-surround difference V = (V1(s) - V2(s)) / (2^sharpening key / s^2
// + V1(s)) stays below `threshold`, where V1 and V2 are L blurred by the
// paper's Gaussians of widths 0.35 s and 0.56 s; then Ld = L / (1 + V1).
// Scenes of many stops keep local contrast in their shadows and
// highlights alike.
struct ReinhardLocalOptions {
  double key = 0.18;       // a
  double sharpening = 8.0; // phi
  double threshold = 0.05; // epsilon
  int scales = 8;
};
RgbImage ToneMapReinhardLocal(const RgbFloatsView& radiance, const ReinhardLocalOptions& options,
                              int threads);

// Drago, Myszkowski, Annen and Chiba, "Adaptive logarithmic mapping for
// displaying high contrast scenes" (Eurographics 2003): with Lw scaled so
// its log average is 2^exposure and Lmax its largest value,
// Ld = (maxDisplay / 100) / log10(1 + Lmax) x ln(1 + Lw) /
//      ln(2 + 8 (Lw / Lmax)^(ln bias / ln 0.5)).
struct DragoOptions {
  // b, above 0 and at most 1: higher darkens the shadows and midtones
  // (at 1, Ld = scale x ln(1 + Lw) / ln 10), lower lifts them.
  double bias = 0.85;
  double maxDisplay = 100.0;       // Ldmax, cd/m^2; 100 maps Lmax to white
  // In stops, as on a camera: the log average raised by 2^exposure before
  // the curve. Lmax still maps to Ldmax, so a higher exposure lifts the
  // shadows and midtones and pulls the highlights together. At 0 (the
  // paper's mapping) a doorway 10 stops below a sunlit sky comes out near
  // code 15 of 255; at 2 near 34, with the sky and the sun's disc kept.
  double exposure = 2.0;
  // The picture's log average and largest luminance, as MeasureLuminance
  // gives them (tone_luminance.h); both 0: measured from the picture
  // itself. Taken from one picture and given for others, they map several
  // pictures of one scene alike (a merge beside its truth, say).
  double logAverage = 0.0;
  double largest = 0.0;
};
RgbImage ToneMapDrago(const RgbFloatsView& radiance, const DragoOptions& options, int threads);

// Durand and Dorsey, "Fast bilateral filtering for the display of
// high-dynamic-range images" (SIGGRAPH 2002): the log10 intensity
// (20 R + 40 G + B) / 61 split by a bilateral filter into a base layer and
// detail; the base is compressed to `contrast` (the ratio from its darkest
// to its brightest value) and the detail kept, the brightest base at 1.
// The filter is the bilateral grid of Paris and Durand (2006) with its cells
// spatialSigma x rangeSigma: linear in the pixels.
struct DurandOptions {
  double spatialSigma = 0.02;  // of the picture's longer side
  double rangeSigma = 0.4;     // in log10 units
  // The paper's 5 ran the sun's disc into its glow: on a smooth glow round
  // a small bright disc every pixel the range admits lies on the glow's
  // darker side, so the base sinks below the rim and the detail, kept
  // whole, lifts the rim to the disc's white. At 8 the base is compressed
  // less, the disc's edge steps down as under a global curve, and a
  // doorway 10 stops below the sky still reads at mid-grey. (A smaller
  // spatial sigma mends the disc too, but leaves every square of a
  // checkerboard shaded from its middle to its edges.)
  double contrast = 8.0;
  // The colour ratios raised to this power, 0 to 1 (tone_luminance.h):
  // compressing the base by many stops while the ratios stay whole
  // oversaturates every colour the sun lights, and a sunlit blue clips in
  // blue. At 0.8 it keeps inside the display and the colours stay near
  // the global operators'; 0.6 already greys the sky.
  double saturation = 0.8;
};
RgbImage ToneMapDurand(const RgbFloatsView& radiance, const DurandOptions& options, int threads);

enum class ToneOperator { kReinhardGlobal, kReinhardLocal, kDrago, kDurand };

// The merge's preview: Drago et al. with its defaults. A global curve,
// so fast at photo sizes and free of halos, that still keeps an 18-stop
// scene's shadows and its sun apart.
constexpr ToneOperator kDefaultToneOperator = ToneOperator::kDrago;

// Each operator with its defaults.
RgbImage ToneMapWith(ToneOperator op, const RgbFloatsView& radiance, int threads);

// "reinhard", "reinhard-local", "drago", "durand"; false for another name.
bool ToneOperatorNamed(const std::string& name, ToneOperator& op);
const char* ToneOperatorName(ToneOperator op);

}  // namespace imaging
}  // namespace quorvel_hdr

#endif
