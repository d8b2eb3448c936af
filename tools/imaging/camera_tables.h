// The tables a merge needs: per-code weights and per-channel response
// (code -> relative linear exposure), built in or read from text files.
#ifndef QUORVEL_TOOLS_IMAGING_CAMERA_TABLES_H
#define QUORVEL_TOOLS_IMAGING_CAMERA_TABLES_H

#include <array>
#include <string>

namespace quorvel_hdr {

// Codes of an 8-bit channel: the length of a weighting table and of each
// response curve.
constexpr int kCodeCount = 256;

// Per code, one number: a weighting table, or one channel's response.
using CodeTable = std::array<float, kCodeCount>;

// response[c][code]: the relative exposure (radiance x time) that channel
// c's code stands for; the merge divides it by each frame's exposure time.
// Laid out as the merge's response tables are, channel 0 first.
using ResponseCurves = std::array<CodeTable, 3>;

struct CameraTables {
  CodeTable weights{};
  ResponseCurves response{};
};

// Response: the inverse sRGB curve for all three channels.
// Weights: a hat over the linear value E the code stands for,
// (min(E, 1 - E) / 0.5)^2: 0 at codes 0 and 255 (black or clipped says
// nothing about the radiance), 1 at half scale. Near black it falls off much
// faster than a hat over the codes themselves, because there a code is
// mostly noise and rounding: in the shortest exposure of a wide bracket a
// code of 1 can overstate the radiance a hundredfold, and even a small
// weight lets that show.
CameraTables DefaultCameraTables();

// Text tables, numbers separated by white space or commas, '#' starts a
// comment. Weights: 256 numbers. Response: 256 numbers (one curve for all
// channels) or 256 lines of three (channels 0, 1, 2 of one code per line).
void LoadWeightsFile(const std::string& path, CameraTables& tables);
void LoadResponseFile(const std::string& path, CameraTables& tables);

}  // namespace quorvel_hdr

#endif
