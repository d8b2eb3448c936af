// Steps that several subcommands take alike.
#ifndef QUORVEL_TOOLS_COMMANDS_COMMAND_STEPS_H
#define QUORVEL_TOOLS_COMMANDS_COMMAND_STEPS_H

#include <string>
#include <vector>

#include "imaging/image_types.h"

namespace quorvel_hdr {

// Decodes the PNG or JPEG files side by side. The failures and damage are
// then gone through in the order of the files, so an error names the same
// file, for the same reason, as a plain loop would, and the warnings come
// in order. A damaged file is an error unless lenient, which reads it as
// far as it goes and warns.
std::vector<RgbImage> LoadPictures(const std::vector<std::string>& files, bool lenient);

// A target size: at most one of width and height may be 0 and is then
// derived from the source's aspect ratio.
void FitSize(int sourceWidth, int sourceHeight, int& width, int& height);

// A side worked out from a scale or an aspect ratio, at least 1; a usage
// error when it would be absurdly large.
int DerivedSide(double exact);

// --verbose: the picture libraries and thread count in use, then where the
// time went.
void PrintVerboseReport();

}  // namespace quorvel_hdr

#endif
