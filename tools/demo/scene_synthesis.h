// The demo's built-in sample: a synthetic scene of known radiance.
#ifndef QUORVEL_TOOLS_DEMO_SCENE_SYNTHESIS_H
#define QUORVEL_TOOLS_DEMO_SCENE_SYNTHESIS_H

#include "imaging/image_types.h"

namespace quorvel_hdr {

// A sunlit courtyard: sky gradient with a sun disc and its glow, colour
// patches in sunlight, a doorway in deep shadow holding a checkerboard and a
// small lamp. About 18 stops from the darkest square to the sun.
FloatImage SynthesiseScene(int width, int height);

// Someone crossing the scene, as the ghosts' tests and benchmark shoot it:
// a rectangle from (left, top), width x height (cut to the scene), of a
// dark blue coat's radiance painted over a copy of the scene.
struct Walker {
  int left = 0, top = 0, width = 0, height = 0;
};
FloatImage WithWalker(const FloatImage& scene, const Walker& walker);

}  // namespace quorvel_hdr

#endif
