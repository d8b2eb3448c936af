// Guarding the user's files: inputs are checked before any work starts, and
// nothing is overwritten without --force.
#ifndef QUORVEL_TOOLS_SUPPORT_FILE_CHECKS_H
#define QUORVEL_TOOLS_SUPPORT_FILE_CHECKS_H

#include <string>
#include <vector>

namespace quorvel_hdr {

// Fails with "cannot read PATH: no such file or no permission" when the file
// cannot be opened for reading.
void RequireReadable(const std::string& path);

// Checks every output before any work starts, so a refusal costs nothing and
// never leaves half of a run's outputs behind.
void RefuseOverwrites(const std::vector<std::string>& paths, bool force);

// Creates the missing folders the outputs go into; called once every input
// has been checked, so a run that fails early leaves no empty folder behind.
void CreateOutputFolders(const std::vector<std::string>& paths);

}  // namespace quorvel_hdr

#endif
