#include "support/phase_timer.h"

#include <chrono>
#include <cstdio>


namespace quorvel_hdr {
namespace {

using Clock = std::chrono::steady_clock;

const Clock::time_point gProgramStart = Clock::now();
double gSeconds[static_cast<int>(Phase::kCount)] = {};
double gAlongside[static_cast<int>(Phase::kCount)] = {};
// The phase now running, kCount for none.
Phase gCurrent = Phase::kCount;
Clock::time_point gCurrentSince;

void Charge(Clock::time_point now) {
  if (gCurrent != Phase::kCount) {
    gSeconds[static_cast<int>(gCurrent)] +=
        std::chrono::duration<double>(now - gCurrentSince).count();
  }
  gCurrentSince = now;
}

}  // namespace

PhaseScope::PhaseScope(Phase phase) : phase_(phase), outer_(gCurrent) {
  Charge(Clock::now());
  gCurrent = phase_;
}

PhaseScope::~PhaseScope() {
  Charge(Clock::now());
  gCurrent = outer_;
}

void ChargeAlongside(Phase phase, double seconds) {
  gAlongside[static_cast<int>(phase)] += seconds;
}

void PrintPhaseTimes() {
  static const char* const kNames[static_cast<int>(Phase::kCount)] = {
      "scene and camera", "decode", "align", "calibrate", "library calls",
      "repair", "tone map", "fuse", "encode", "encode .exr", "box shrink"};
  const double total =
      std::chrono::duration<double>(Clock::now() - gProgramStart).count();
  double counted = 0.0;
  std::printf("Time, seconds:\n");
  for (int p = 0; p < static_cast<int>(Phase::kCount); ++p) {
    if (gSeconds[p] <= 0.0) continue;
    std::printf("  %-17s %8.3f\n", kNames[p], gSeconds[p]);
    counted += gSeconds[p];
  }
  std::printf("  %-17s %8.3f\n", "other", total > counted ? total - counted : 0.0);
  std::printf("  %-17s %8.3f\n", "total", total);
  for (int p = 0; p < static_cast<int>(Phase::kCount); ++p) {
    if (gAlongside[p] <= 0.0) continue;
    std::printf("  %-17s %8.3f  on a thread of its own, alongside the above\n", kNames[p],
                gAlongside[p]);
  }
}

}  // namespace quorvel_hdr
