// Steps that several subcommands take alike.
#ifndef QUORVEL_TOOLS_COMMANDS_COMMAND_STEPS_H
#define QUORVEL_TOOLS_COMMANDS_COMMAND_STEPS_H

namespace quorvel_hdr {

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
