// quorvel-hdr: merge bracketed exposures into radiance, calibrate, tone-map
// and resize pictures with the Quorvel libraries, loaded at run time. This file dispatches: the
// help, the version and the command named first.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "support/pending_outputs.h"
#include "support/progress_bar.h"
#include "support/tool_error.h"

// The build gives both from the project's version and its LICENSE.
#ifndef QUORVEL_HDR_VERSION
#define QUORVEL_HDR_VERSION "unknown"
#endif
#ifndef QUORVEL_HDR_COPYRIGHT
#define QUORVEL_HDR_COPYRIGHT "Copyright (c) the Quorvel developers"
#endif

namespace {

using quorvel_hdr::Command;

const Command* const kCommands[] = {&quorvel_hdr::kDemoCommand, &quorvel_hdr::kMergeCommand,
                                    &quorvel_hdr::kCalibrateCommand,
                                    &quorvel_hdr::kFuseCommand,
                                    &quorvel_hdr::kTonemapCommand,
                                    &quorvel_hdr::kResizeCommand,
                                    &quorvel_hdr::kBatchCommand};

const char kOverviewStart[] =
    "Usage: quorvel-hdr COMMAND [OPTION]... [FILE]...\n"
    "Merge bracketed exposures into high-dynamic-range pictures or fuse them\n"
    "straight into one to look at, recover a camera's response, tone-map and\n"
    "resize pictures with the Quorvel libraries, which quorvel-hdr loads at run\n"
    "time.\n"
    "\n"
    "Commands:\n";

const char kHelpSummary[] = "show the options of a command: quorvel-hdr help COMMAND";

const char kCommonOptions[] =
    "Options of every command:\n"
    "  -f, --force        overwrite existing outputs (else they are refused)\n"
    "  -q, --quiet        print nothing but warnings and errors: no notes, no\n"
    "                     progress\n"
    "  -v, --verbose      also print the picture libraries, the thread count and\n"
    "                     where the time went\n"
    "      --lenient      read a damaged PNG, JPEG or Radiance .hdr input (cut\n"
    "                     short, checksums wrong) as far as it goes, with a\n"
    "                     warning, instead of refusing it\n"
    "      --lib-dir DIR  the folder of the Quorvel libraries (default:\n"
    "                     QUORVEL_LIB_DIR, else beside this program, else the\n"
    "                     system's library path)\n"
    "  -h, --help         show this help and exit\n";

const char kOverviewEnd[] =
    "      --version      show the version and exit\n"
    "\n"
    "Environment:\n"
    "  QUORVEL_LIB_DIR      the folder of the Quorvel libraries (see --lib-dir)\n"
    "  QUORVEL_HDR_THREADS  threads for the tool's own work (default: every CPU\n"
    "                       it may use)\n"
    "\n"
    "Missing output folders are created; nothing is overwritten without\n"
    "--force. Every output is written under a scratch name beside it and renamed\n"
    "into place when whole: an error, a full disk or Ctrl-C leaves no partial\n"
    "file, and an earlier file of that name as it was. Only PNG, JPEG, Radiance\n"
    ".hdr, OpenEXR and radiance files are read, recognised by their first bytes.\n"
    "\n"
    "Exit status:\n"
    "  0    done\n"
    "  1    failed: an unreadable, damaged or mismatched input, a failed write,\n"
    "       something this build lacks (OpenEXR, Eigen 3)\n"
    "  2    a mistake on the command line\n"
    "  130  cancelled with Ctrl-C\n"
    "\n"
    "Run 'quorvel-hdr help COMMAND' for the options of a command.\n";

void PrintOverview(std::FILE* stream) {
  std::fputs(kOverviewStart, stream);
  for (const Command* command : kCommands) {
    // Two spaces at least after the longest name: help2man reads a line as
    // an entry of the manual page's list only then.
    std::fprintf(stream, "  %-10s %s\n", command->name, command->summary);
  }
  std::fprintf(stream, "  %-10s %s\n\n", "help", kHelpSummary);
  std::fputs(kCommonOptions, stream);
  std::fputs(kOverviewEnd, stream);
}

void PrintCommandUsage(const Command& command) {
  std::fputs(command.usage, stdout);
  std::fputs("\n", stdout);
  std::fputs(kCommonOptions, stdout);
}

// What this build can do of what a build may lack (see tools/CMakeLists.txt).
const char kAbilities[] =
    "\nThis build:\n"
    // The tool's own EXIF reader: every build has it.
    "  EXIF exposure times: read (JPEG APP1, PNG eXIf)\n"
    "  EXIF orientation: honoured (JPEG APP1, PNG eXIf)\n"
#if QUORVEL_HDR_HAVE_EXR
    "  OpenEXR (.exr): read and written\n"
#else
    "  OpenEXR (.exr): written (the tool's own writer, ZIP); not read\n"
#endif
#if QUORVEL_HDR_HAVE_CALIBRATION
    "  response calibration: yes (Eigen 3)\n"
#else
    "  response calibration: none; calibrate and merge --calibrate refuse\n"
#endif
#if QUORVEL_HDR_HAVE_SPNG
    "  PNG through libspng\n"
#else
    "  PNG through stb\n"
#endif
#if QUORVEL_HDR_HAVE_TURBOJPEG
    "  JPEG through TurboJPEG\n"
#else
    "  JPEG through stb\n"
#endif
    ;

void PrintVersion() {
  std::fputs("quorvel-hdr (Quorvel) " QUORVEL_HDR_VERSION "\n" QUORVEL_HDR_COPYRIGHT "\n"
             "License MIT: the LICENSE file that comes with Quorvel. This is free\n"
             "software: you are free to change and redistribute it. There is NO\n"
             "WARRANTY, to the extent permitted by law.\n",
             stdout);
  std::fputs(kAbilities, stdout);
}

const Command* FindCommand(const std::string& name) {
  for (const Command* command : kCommands) {
    if (name == command->name) return command;
  }
  return nullptr;
}

bool AsksForHelp(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

bool AsksForVersion(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--version") return true;
  }
  return false;
}

// Everything but running a command: the help and the version. Returns the
// exit code, or -1 when the command is to run.
int Answer(const std::string& name, const std::vector<std::string>& args,
           const Command*& command) {
  using quorvel_hdr::FailUsage;
  if (name == "--help" || name == "-h") {
    PrintOverview(stdout);
    return 0;
  }
  if (name == "--version") {
    PrintVersion();
    return 0;
  }
  if (!name.empty() && name[0] == '-') {
    FailUsage("name the command first: quorvel-hdr COMMAND [OPTION]...");
  }
  if (name == "help") {
    if (args.empty()) {
      PrintOverview(stdout);
      return 0;
    }
    const Command* asked = FindCommand(args[0]);
    if (asked == nullptr) FailUsage("help: no command named '" + args[0] + "'");
    if (args.size() > 1) FailUsage("help: name one command");
    PrintCommandUsage(*asked);
    return 0;
  }
  command = FindCommand(name);
  if (command == nullptr) FailUsage("unknown command '" + name + "'");
  if (AsksForHelp(args)) {
    PrintCommandUsage(*command);
    return 0;
  }
  if (AsksForVersion(args)) {
    PrintVersion();
    return 0;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quorvel_hdr;
  if (argc < 2) {
    // No command: the demo once ran here and wrote pictures into the
    // working folder unasked.
    PrintOverview(stderr);
    return kExitUsage;
  }
  const std::string name = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  const Command* command = nullptr;
  try {
    const int answered = Answer(name, args, command);
    if (answered >= 0) return answered;
    InstallInterruptHandler();
    return command->run(args);
  } catch (const ToolError& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "quorvel-hdr: %s\n", InUsersNames(error.what()).c_str());
    if (error.exitCode == kExitUsage) {
      if (command != nullptr) {
        std::fprintf(stderr, "run 'quorvel-hdr help %s' for its usage\n", command->name);
      } else {
        std::fputs("run 'quorvel-hdr --help' for usage\n", stderr);
      }
    }
    return error.exitCode;
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "quorvel-hdr: %s\n", InUsersNames(error.what()).c_str());
    return kExitFailure;
  }
}
