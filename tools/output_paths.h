// Guarding the user's files: nothing is overwritten without --force.
#ifndef QUORVEL_TOOLS_OUTPUT_PATHS_H
#define QUORVEL_TOOLS_OUTPUT_PATHS_H

#include <string>
#include <vector>

namespace quorvel_hdr {

// Checks every output before any work starts, so a refusal costs nothing and
// never leaves half of a run's outputs behind.
void RefuseOverwrites(const std::vector<std::string>& paths, bool force);

// Creates the folders the outputs go into; called once every input has been
// checked, so a run that fails early leaves no empty folder behind.
void CreateOutputFolders(const std::vector<std::string>& paths);

}  // namespace quorvel_hdr

#endif
