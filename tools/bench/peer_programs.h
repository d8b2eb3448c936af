// What the ghost and fusion benches share: peer programs (Luminance HDR's
// luminance-hdr-cli, enfuse) run as commands for measurement only, found
// on PATH or reported as not installed; the files they are given and
// give back; and the tiles of a contact sheet.
#ifndef QUORVEL_TOOLS_BENCH_PEER_PROGRAMS_H
#define QUORVEL_TOOLS_BENCH_PEER_PROGRAMS_H

#include <functional>
#include <string>
#include <vector>

#include "imaging/image_types.h"

namespace quorvel_bench {

// A folder of its own under the system's temporary folder, named after
// prefix and the clock, removed with everything in it when this goes.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The program's path when an executable of that name lies on PATH, else ""
// (always "" on Windows, where the benches run no peer program).
std::string FindOnPath(const std::string& program);

// Runs words[0] with the rest as its arguments, each quoted for the shell,
// its output and errors appended to log; the environment's assignments
// ("NAME=value") go in front. The wall time it took, in seconds; throws
// std::runtime_error naming the log when it does not exit 0.
double RunPeer(const std::vector<std::string>& environment, const std::vector<std::string>& words,
               const std::string& log);

// An uncompressed 8-bit RGB TIFF in one strip, which every peer reads.
void WriteTiff8(const std::string& path, const quorvel_hdr::RgbImage& image);

// A PNG of any 8-bit channel count (enfuse writes RGBA) as RGB.
quorvel_hdr::RgbImage LoadPngAsRgb(const std::string& path);

// A tile of a contact sheet: the picture shrunk by a whole factor, each
// tile pixel the mean of factor x factor pixels.
quorvel_hdr::RgbImage Shrunk(const quorvel_hdr::RgbImage& picture, int factor);

}  // namespace quorvel_bench

#endif
