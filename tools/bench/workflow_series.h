// The series both sides of the workflow benchmark work on: the demo's scene
// of known radiance, photographed by the demo's camera at its six exposures
// (16 s to 1/2048 s), held still or shaken by hand.
#ifndef QUORVEL_TOOLS_BENCH_WORKFLOW_SERIES_H
#define QUORVEL_TOOLS_BENCH_WORKFLOW_SERIES_H

#include <cstdint>
#include <string>
#include <vector>

#include "alignment/frame_alignment.h"
#include "demo/camera_simulation.h"
#include "imaging/image_types.h"
#include "workflow/merge_steps.h"

namespace quorvel_bench {

// The shakes the alignment is measured on: whole pixels, up to this far in
// each direction, as a hand holding the camera moves it.
constexpr int kMaxShake = 32;

struct SyntheticSeries {
  quorvel_hdr::Bracket bracket;   // in the merge's order, longest exposure first
  quorvel_hdr::FloatImage truth;  // what the reference frame sees
  // Per frame of the bracket: where its content lies against the
  // reference, as the alignment should find it ((0, 0) unshaken).
  std::vector<quorvel_hdr::imaging::FrameShift> trueShifts;
};

// width x height frames; shake 0 holds the camera still, else every frame
// but the middle exposure moves by a shift of up to `shake` drawn from
// shakeSeed, and turned by turnDegrees (odd frames one way, even ones the
// other; trueShifts then hold the whole-pixel shifts alone). The noise is
// the same for every shake seed.
SyntheticSeries MakeSeries(int width, int height, quorvel_hdr::DemoCamera camera, int shake,
                           std::uint64_t shakeSeed, double turnDegrees = 0.0);


// A folder of its own under the system's temporary folder for the files a
// merge writes, removed by RemoveScratchFolder.
std::string MakeScratchFolder();
void RemoveScratchFolder(const std::string& folder);

}  // namespace quorvel_bench

#endif
