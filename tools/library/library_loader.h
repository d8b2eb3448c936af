// Loading Quorvel.ApplyResponse and Quorvel.Rescale at run time by name and
// looking up their exports, as a host application does.
#ifndef QUORVEL_TOOLS_LIBRARY_LIBRARY_LOADER_H
#define QUORVEL_TOOLS_LIBRARY_LIBRARY_LOADER_H

#include <string>

#include "quorvel/apply_response.h"
#include "quorvel/rescale.h"

namespace quorvel_hdr {

using RunFunction = decltype(&Run);
using RescaleByteFunction = decltype(&RunRescale_Byte);
using RescaleSingleFunction = decltype(&RunRescale_Single);

struct QuorvelExports {
  RunFunction run = nullptr;
  RescaleByteFunction rescaleByte = nullptr;
  RescaleSingleFunction rescaleSingle = nullptr;
};

// The folder searched first: libraryDir when not empty, else the variable
// QUORVEL_LIB_DIR, else the folder of the running executable. When a library
// is not there (and the folder was not named explicitly), the system's
// loader is asked for it by its SONAME (libQuorvel.Rescale.so.1): it looks
// in the program's run path, then on the system's library path. The
// libraries stay loaded until the process ends.
QuorvelExports LoadQuorvelExports(const std::string& libraryDir);

}  // namespace quorvel_hdr

#endif
