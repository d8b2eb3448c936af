// quorvel-hdr running itself: a command of its own as a child process,
// its messages caught in a file, waited for without blocking.
#ifndef QUORVEL_TOOLS_BATCH_CHILD_PROCESS_H
#define QUORVEL_TOOLS_BATCH_CHILD_PROCESS_H

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel_hdr {

// This program's own file, to start it again.
std::string ThisProgram();

struct ChildProcess {
  std::intptr_t id = 0;  // 0: not running
  std::string log;       // its standard output and error, when caught
};

// Starts program with args (args[0] is the program's name for itself),
// its standard output and error going to log (a file it creates; on
// Windows they stay the parent's). Fails when the process cannot start.
ChildProcess StartChild(const std::string& program, const std::vector<std::string>& args,
                        const std::string& log);

// Whether the child has ended; exitCode then holds its exit code (128 + the
// signal for one a signal ended) and the child is reaped.
bool ChildEnded(ChildProcess& child, int& exitCode);

// Asks the child to stop as a Ctrl-C would (on Windows the console's
// Ctrl-C has reached it already).
void InterruptChild(const ChildProcess& child);

}  // namespace quorvel_hdr

#endif
