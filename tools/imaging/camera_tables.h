// The tables a merge needs: per-code weights and per-channel response
// (code -> relative linear exposure), built in or read from text files.
#ifndef QUORVEL_TOOLS_IMAGING_CAMERA_TABLES_H
#define QUORVEL_TOOLS_IMAGING_CAMERA_TABLES_H

#include <array>
#include <string>

namespace quorvel_hdr {

constexpr int kCodeCount = 256;
using CodeTable = std::array<float, kCodeCount>;

struct CameraTables {
  CodeTable weights{};
  std::array<CodeTable, 3> response{};
};

// sRGB transfer curve and its inverse on 0..1.
double SrgbEncode(double linear);
double SrgbDecode(double encoded);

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
