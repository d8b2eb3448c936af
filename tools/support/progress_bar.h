// The progress bar that the libraries' callbacks drive, and Ctrl-C.
//
// The callback type carries no user pointer, so the state of the running
// task lives here, one task at a time. The libraries pass their own totals,
// which are not the number of steps (a merge passes its image count, a
// resize max(100, width + height)); the host therefore counts against the
// number of steps it knows each call makes.
#ifndef QUORVEL_TOOLS_SUPPORT_PROGRESS_BAR_H
#define QUORVEL_TOOLS_SUPPORT_PROGRESS_BAR_H

#include <cstdint>
#include <string>

namespace quorvel_hdr {

// Ctrl-C during a library call sets a flag that the next callback returns
// as a cancel request; a second Ctrl-C, or one during the tool's own work,
// removes the scratch files of the outputs (pending_outputs.h) and ends
// the process at once with exit code 130.
void InstallInterruptHandler();

// Test seam: after this many callbacks the host interrupts itself, through
// the same handler as a real Ctrl-C. 0 never does.
void InterruptAfterReports(std::int64_t reports);

bool InterruptRequested();

// Starts a task of stepCount steps (numbered 0 .. stepCount-1). On a terminal
// the bar redraws in place; otherwise one plain line goes out per quarter.
// An empty label shows nothing (small steps of a larger task), nor does any
// under --quiet, though Ctrl-C still cancels.
void BeginProgress(const std::string& label, std::int64_t stepCount);

// The callback handed to the libraries: step is the unit just completed.
std::uint8_t ReportProgress(std::int32_t step, std::int32_t total);

// Ends the task: shows 100 % when it completed, says so when Ctrl-C
// cancelled it, and otherwise (a failure) leaves the message to the caller.
void EndProgress(bool completed);

}  // namespace quorvel_hdr

#endif
