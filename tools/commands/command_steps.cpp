#include "commands/command_steps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "pictures/picture_codecs.h"
#include "pictures/picture_files.h"
#include "support/messages.h"
#include "support/phase_timer.h"
#include "support/tool_error.h"
#include "support/worker_threads.h"

namespace quorvel_hdr {

std::vector<RgbImage> LoadPictures(const std::vector<std::string>& files, bool lenient) {
  std::vector<RgbImage> images(files.size());
  std::vector<std::string> damage(files.size());
  std::vector<std::exception_ptr> failures(files.size());
  const DamagedPictures damaged = lenient ? DamagedPictures::kRead : DamagedPictures::kRefuse;
  PhaseScope phase(Phase::kDecode);
  ParallelFor(static_cast<std::int64_t>(files.size()), 1,
              [&](std::int64_t begin, std::int64_t end) {
                for (std::int64_t i = begin; i < end; ++i) {
                  try {
                    images[i] = LoadRgb8(files[i], damaged, &damage[i]);
                  } catch (...) {
                    failures[i] = std::current_exception();
                  }
                }
              });
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (failures[i]) std::rethrow_exception(failures[i]);
    if (!damage[i].empty()) Warn(files[i] + " is damaged (" + damage[i] + "); " +
                                 "read as far as it goes, as --lenient asks");
  }
  return images;
}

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
