// Where a run's time goes, for --verbose: the wall time of each phase on the
// main thread, summed over the run.
#ifndef QUORVEL_TOOLS_SUPPORT_PHASE_TIMER_H
#define QUORVEL_TOOLS_SUPPORT_PHASE_TIMER_H

namespace quorvel_hdr {

enum class Phase {
  kSynthesis,     // the demo's scene and camera
  kDecode,        // reading pictures and radiance files
  kAlign,         // the frames' shifts, and the cut to their overlap
  kCalibrate,     // the camera's response from the series
  kLibraryCalls,  // the merge and the rescales, progress included
  kRepair,        // counting and repairing the pixels no exposure weighs
  kToneMap,
  kFuse,          // exposure fusion: the weights, the pyramids, the blend
  kEncode,        // writing pictures and radiance files but OpenEXR
  kEncodeExr,     // writing OpenEXR files
  kShrink,        // the box shrink ahead of a reduction beyond 2x
  kCount
};

// Counts the time from construction to destruction against phase. Phases
// may nest: the inner one's time is taken out of the outer one's.
class PhaseScope {
 public:
  explicit PhaseScope(Phase phase);
  ~PhaseScope();
  PhaseScope(const PhaseScope&) = delete;
  PhaseScope& operator=(const PhaseScope&) = delete;

 private:
  Phase phase_;
  Phase outer_;
};

// Work of phase done on a thread of its own alongside the main thread's
// phases (BackgroundTask); listed apart, as it is not part of the total.
void ChargeAlongside(Phase phase, double seconds);

// Prints one line per phase that took any time, then the rest of the run
// ("other": argument checks, accuracy figures, contact sheet) and the total
// since the program started, in seconds.
void PrintPhaseTimes();

}  // namespace quorvel_hdr

#endif
