// quorvel-hdr: merge bracketed exposures into radiance and resize pictures
// with the Quorvel libraries, loaded at run time.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "support/progress_bar.h"
#include "support/tool_error.h"

namespace {

const char kUsage[] =
    "usage: quorvel-hdr [demo] [--out DIR] [--size WxH] [--cubic A]\n"
    "       quorvel-hdr merge [--times T1,T2,...] [--weights FILE] [--response FILE]\n"
    "                         [-o PREFIX] IMAGE...\n"
    "       quorvel-hdr resize INPUT OUTPUT (--size WxH | --width W | --height H |\n"
    "                          --scale F) [--cubic A] [--source-size WxH]\n"
    "every subcommand also takes --force (overwrite outputs), --verbose (print\n"
    "the time spent decoding, in the library calls, tone mapping and encoding)\n"
    "and --lib-dir DIR (folder of the Quorvel libraries; default:\n"
    "QUORVEL_LIB_DIR, else beside this program). QUORVEL_HDR_THREADS=N sets the\n"
    "threads for the host's own work (default: every CPU it may use). Ctrl-C\n"
    "cancels; exit codes: 0 done, 1 failed, 2 bad command line, 130 cancelled.\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace quorvel_hdr;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string command = "demo";
  if (!args.empty() && !args[0].empty() && args[0][0] != '-') {
    command = args[0];
    args.erase(args.begin());
  }
  if (command == "help" || (!args.empty() && (args[0] == "--help" || args[0] == "-h"))) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  InstallInterruptHandler();
  try {
    if (command == "demo") return RunDemoCommand(args);
    if (command == "merge") return RunMergeCommand(args);
    if (command == "resize") return RunResizeCommand(args);
    FailUsage("unknown subcommand '" + command + "'");
  } catch (const ToolError& error) {
    std::fprintf(stderr, "quorvel-hdr: %s\n", error.what());
    if (error.exitCode == kExitUsage) {
      std::fputs("run 'quorvel-hdr help' for usage\n", stderr);
    }
    return error.exitCode;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quorvel-hdr: %s\n", error.what());
    return kExitFailure;
  }
}
