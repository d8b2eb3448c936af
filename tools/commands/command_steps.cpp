#include "commands/command_steps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "pictures/picture_codecs.h"
#include "support/phase_timer.h"
#include "support/tool_error.h"
#include "support/worker_threads.h"

namespace quorvel_hdr {

int DerivedSide(double exact) {
  if (!(exact <= 1e9)) FailUsage("resize: the result would be far too large");
  return std::max(1, static_cast<int>(std::lround(exact)));
}

void FitSize(int sourceWidth, int sourceHeight, int& width, int& height) {
  if (width == 0 && sourceHeight > 0) {
    width = DerivedSide(static_cast<double>(height) * sourceWidth / sourceHeight);
  } else if (height == 0 && sourceWidth > 0) {
    height = DerivedSide(static_cast<double>(width) * sourceHeight / sourceWidth);
  }
}

void PrintVerboseReport() {
  std::printf("%s; %d threads for the host's own work\n", PictureCodecNames().c_str(),
              WorkerCount());
  PrintPhaseTimes();
}

}  // namespace quorvel_hdr
