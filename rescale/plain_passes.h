// The two passes the plain resizes share, with everything in them but the
// loading of a source row: templates over the element type and its store
// rule, so that both resizes run the very same arithmetic in the very same
// order.
#ifndef QUORVEL_RESCALE_PLAIN_PASSES_H
#define QUORVEL_RESCALE_PLAIN_PASSES_H

#include <cstdint>

#include "common/image_layout.h"
#include "common/progress.h"
#include "quorvel/quorvel_common.h"
#include "rescale/cubic_sampler.h"
#include "rescale/line_arrays.h"
#include "rescale/rescale_setup.h"

namespace quorvel {

// Samples the three lines (`length` values each) at `count` positions, the
// first 0.0 and each next one the one before plus `step`, and stores the
// value of output n, channel c at out[n * stride + c].
template <typename Element, Element (*Store)(float)>
inline void SampleLinesPlain(float* const lines[kChannels], int32_t length,
                             float step, const RescaleSetup& setup,
                             float cubicParameter, Element* out, int64_t count,
                             int64_t stride) {
  float position = 0.0f;
  for (int64_t n = 0; n < count; ++n) {
    Element* pixel = out + n * stride;
    for (int c = 0; c < kChannels; ++c) {
      const float v = SampleCubic(lines[c], position, length,
                                  setup.coefficients, cubicParameter);
      pixel[c] = Store(v);
    }
    position = position + step;
  }
}

// The column pass: column j of the intermediate image (sourceHeight rows of
// targetWidth pixels, kPixelStride elements each) into column j of the
// target, reporting step sourceHeight + j; stops when the callback asks to.
// `lines` hold sourceHeight values each.
template <typename Element, Element (*Store)(float), int kPixelStride>
inline void ColumnPassPlain(const Element* intermediate, Element* target,
                            float* const lines[kChannels],
                            int32_t sourceHeight, const RescaleSetup& setup,
                            float cubicParameter, ProgressCallback progress) {
  const int64_t sh = setup.sourceHeight;
  const int64_t tw = setup.targetWidth;
  const int64_t th = setup.targetHeight;
  for (int64_t j = 0; j < tw; ++j) {
    for (int64_t k = 0; k < sh; ++k) {
      const Element* pixel = intermediate + (k * tw + j) * kPixelStride;
      for (int c = 0; c < kChannels; ++c) {
        lines[c][k] = static_cast<float>(pixel[c]);
      }
    }
    SampleLinesPlain<Element, Store>(lines, sourceHeight, setup.stepY, setup,
                                     cubicParameter, target + j * kPixelStride,
                                     th, tw * kPixelStride);
    const int64_t step = sh + j;
    if (IsReportStep(step, setup.progressInterval) &&
        ProgressAsksToStop(progress, static_cast<int32_t>(step),
                           setup.progressTotal)) {
      return;
    }
  }
}

// Both passes. `lines` come allocated at sourceWidth values each; row i of
// the source is put into them by loadRow(i, lines), resampled into row i of
// the intermediate image and reported as step i; then the lines are
// allocated again at sourceHeight values for the column pass. Stops when
// the callback asks to. The lines are given back on every way out; the
// intermediate image stays the caller's.
template <typename Element, Element (*Store)(float), int kPixelStride,
          typename LoadRow>
inline void BothPassesPlain(LoadRow loadRow, Element* intermediate,
                            Element* target, float* lines[kChannels],
                            int32_t sourceWidth, int32_t sourceHeight,
                            const RescaleSetup& setup, float cubicParameter,
                            ProgressCallback progress) {
  const int64_t sh = setup.sourceHeight;
  const int64_t tw = setup.targetWidth;
  for (int64_t i = 0; i < sh; ++i) {
    loadRow(i, lines);
    Element* out = intermediate + i * tw * kPixelStride;
    SampleLinesPlain<Element, Store>(lines, sourceWidth, setup.stepX, setup,
                                     cubicParameter, out, tw, kPixelStride);
    if (IsReportStep(i, setup.progressInterval) &&
        ProgressAsksToStop(progress, static_cast<int32_t>(i),
                           setup.progressTotal)) {
      ReleaseLines(lines);
      return;
    }
  }

  ReleaseLines(lines);
  if (!AllocateLines(lines, sh)) return;
  ColumnPassPlain<Element, Store, kPixelStride>(intermediate, target, lines,
                                                sourceHeight, setup,
                                                cubicParameter, progress);
  ReleaseLines(lines);
}

}  // namespace quorvel

#endif
