// The exposure times are believed only when the frames agree with them:
// they are the one input a merge cannot check by itself, and a wrong one
// gives a plausible picture with wrong radiance (times reversed: a 26 %
// median error, without a word).
#ifndef QUORVEL_TOOLS_WORKFLOW_EXPOSURE_CHECKS_H
#define QUORVEL_TOOLS_WORKFLOW_EXPOSURE_CHECKS_H

#include <string>

#include "workflow/merge_steps.h"

namespace quorvel_hdr {

// Where the times came from, for the messages.
enum class TimesSource { kCommandLine, kExif };

// Refuses (exit 1), naming the frames and the evidence: a single frame, two
// frames with one time, and times whose order contradicts the frames' own
// brightness (the median of the codes both of two neighbouring frames left
// unclipped must rise with the time). trust turns each refusal into a
// warning (--trust-times).
void RequireTimesAgree(const Bracket& bracket, TimesSource source, bool trust);

}  // namespace quorvel_hdr

#endif
