// Guarding the user's files: nothing is overwritten without --force.
#ifndef QUORVEL_TOOLS_OUTPUT_PATHS_H
#define QUORVEL_TOOLS_OUTPUT_PATHS_H

#include <string>
#include <vector>

namespace quorvel_hdr {

// Checks every output before any work starts, so a refusal costs nothing and
// never leaves half of a run's outputs behind; creates missing folders.
void PrepareOutputs(const std::vector<std::string>& paths, bool force);

}  // namespace quorvel_hdr

#endif
