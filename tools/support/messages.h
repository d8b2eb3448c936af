// What the tool says besides its results. Notes (the files read and
// written, figures, the --verbose report) go to standard output and are
// silenced by --quiet along with the progress bar; warnings and errors go to
// standard error whatever the options, since a user who asked for quiet
// still needs to hear that an input was damaged.
#ifndef QUORVEL_TOOLS_SUPPORT_MESSAGES_H
#define QUORVEL_TOOLS_SUPPORT_MESSAGES_H

#include <string>

namespace quorvel_hdr {

void SetQuiet(bool quiet);
bool Quiet();

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void Note(const char* format, ...);

// "quorvel-hdr: warning: MESSAGE" on standard error.
void Warn(const std::string& message);

}  // namespace quorvel_hdr

#endif
