// The host's side of each library call: arguments laid out as the exports
// want them, the progress bar, Ctrl-C and the checks a library leaves to its
// host (its failures are silent).
#ifndef QUORVEL_TOOLS_LIBRARY_HOST_CALLS_H
#define QUORVEL_TOOLS_LIBRARY_HOST_CALLS_H

#include <string>
#include <vector>

#include "imaging/camera_tables.h"
#include "imaging/image_types.h"
#include "library/library_loader.h"

namespace quorvel_hdr {

// Merges the exposures (all of one size, times in seconds) into the radiance
// file at outputPath. The merge writes a scratch file beside the output and
// renames it only once complete, so a cancelled or failed merge leaves
// neither a partial file nor a damaged old one. Throws on cancel or failure.
void MergeToRadianceFile(const QuorvelExports& exports,
                         const std::vector<RgbImage>& exposures,
                         const std::vector<double>& seconds,
                         const CameraTables& tables,
                         const std::string& outputPath);

RgbImage RescaleRgb8(const QuorvelExports& exports, const RgbImage& source,
                    int targetWidth, int targetHeight, float cubicParameter,
                    const std::string& label);

// The radiance file must hold exactly sourceWidth x sourceHeight pixels.
FloatImage RescaleRadianceFile(const QuorvelExports& exports,
                              const std::string& path, int sourceWidth,
                              int sourceHeight, int targetWidth,
                              int targetHeight, float cubicParameter,
                              const std::string& label);

}  // namespace quorvel_hdr

#endif
