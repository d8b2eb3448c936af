#include "support/messages.h"

#include <cstdarg>
#include <cstdio>

namespace quorvel_hdr {
namespace {

bool gQuiet = false;

}  // namespace

void SetQuiet(bool quiet) { gQuiet = quiet; }

bool Quiet() { return gQuiet; }

void Note(const char* format, ...) {
  if (gQuiet) return;
  std::va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stdout, format, arguments);
  va_end(arguments);
  // A note is a step done: shown before the next step's progress bar.
  std::fflush(stdout);
}

void Warn(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "quorvel-hdr: warning: %s\n", message.c_str());
  std::fflush(stderr);
}

}  // namespace quorvel_hdr
