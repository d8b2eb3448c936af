// quorvel-hdr batch: a day's brackets, grouped from the files and merged
// (or fused) one command each.
#include "batch/batch_run.h"
#include "batch/bracket_grouping.h"
#include "commands/commands.h"
#include "support/command_line.h"
#include "support/tool_error.h"
#include "workflow/merge_steps.h"

namespace quorvel_hdr {
namespace {

int RunBatchCommand(const std::vector<std::string>& args) {
  BatchSettings settings;
  CommonOptions common;
  std::vector<std::string> paths;
  int frames = 0;
  std::size_t i = 0;
  for (; i < args.size() && args[i] != "--"; ++i) {
    if (TakeCommonOption(args, i, common)) continue;
    if (args[i] == "--out" || args[i] == "-o") {
      settings.outputDir = TakeValue(args, i);
    } else if (args[i] == "--frames") {
      frames = ParsePositiveInt(TakeValue(args, i), "batch: --frames");
    } else if (args[i] == "--jobs" || args[i] == "-j") {
      settings.jobs = ParsePositiveInt(TakeValue(args, i), "batch: --jobs");
    } else if (args[i] == "--memory") {
      settings.memoryMegabytes = ParsePositiveInt(TakeValue(args, i), "batch: --memory");
    } else if (args[i] == "--fuse") {
      settings.action = BatchAction::kFuse;
    } else if (args[i] == "--list") {
      settings.list = true;
    } else if (!args[i].empty() && args[i][0] == '-') {
      FailUsage("batch: unknown option '" + args[i] +
                "' (options for each merge or fuse go after --)");
    } else {
      paths.push_back(args[i]);
    }
  }
  for (++i; i < args.size(); ++i) {
    if (args[i] == "-o" || args[i] == "--out" || args[i] == "--force" || args[i] == "-f") {
      FailUsage("batch: " + args[i] + " is the batch's own option; give it before --");
    }
    settings.commandOptions.push_back(args[i]);
  }
  ApplyCommonOptions(common);
  if (paths.empty()) FailUsage("batch: name the folders or files of the brackets");
  if (settings.outputDir.empty()) FailUsage("batch: give the output folder with -o DIR");
  settings.force = common.force;
  if (!common.libraryDir.empty()) settings.commonOptions = {"--lib-dir", common.libraryDir};
  if (common.lenient) settings.commonOptions.push_back("--lenient");
  if (common.verbose) settings.commonOptions.push_back("--verbose");
  // The outputs each merge writes, by the merge's own rule: its --outputs
  // when the batch passes one on, else what a merge writes by default.
  std::string chosen = DefaultMergeOutputs();
  bool calibrated = false;
  for (std::size_t k = 0; k < settings.commandOptions.size(); ++k) {
    const std::string& option = settings.commandOptions[k];
    if (option == "--outputs" && k + 1 < settings.commandOptions.size()) {
      chosen = settings.commandOptions[k + 1];
    }
    if (option == "--calibrate") calibrated = true;
  }
  settings.mergeOutputs = [chosen, calibrated](const std::string& prefix) {
    return MergeOutputsFor(prefix, calibrated, chosen).All();
  };
  const auto brackets = GroupBrackets(ReadCaptures(FindPictureFiles(paths)), frames);
  return RunBatch(brackets, settings);
}

}  // namespace

extern const Command kBatchCommand = {
    "batch", "merge or fuse many brackets, grouped from their files",
    "Usage: quorvel-hdr batch [OPTION]... DIR|FILE... -o OUTDIR [-- MERGE-OPTION...]\n"
    "Group the PNG and JPEG files of the folders and files named into brackets\n"
    "and merge each (or fuse it, --fuse) as 'quorvel-hdr merge' does, several\n"
    "at once. Files whose EXIF gives a capture time and an exposure time are\n"
    "ordered by capture time; a bracket ends where the pause to the next frame\n"
    "exceeds the frame's exposure by more than 2 s, or where an exposure time\n"
    "repeats one of the bracket's. Other files are grouped by --frames in the\n"
    "order of their names. Each bracket's outputs are named after its first\n"
    "file: OUTDIR/NAME.radiance, .hdr, .exr, -preview.png (fuse: OUTDIR/NAME.png).\n"
    "A bracket with any of its outputs already there is skipped unless --force,\n"
    "so a batch that was stopped resumes where it stopped. A bracket that fails\n"
    "is reported and the others go on; the summary lists every bracket.\n"
    "\n"
    "Options:\n"
    "  -o, --out OUTDIR  the folder of the outputs (made if missing)\n"
    "      --frames N    group files without EXIF times by name, N to a bracket\n"
    "      --fuse        fuse each bracket (quorvel-hdr fuse) instead of merging\n"
    "  -j, --jobs N      run at most N brackets at once (default 2); each gets\n"
    "                    its share of the CPUs\n"
    "      --memory MB   start a bracket only while the estimates of those\n"
    "                    running, its own included, stay within MB megabytes\n"
    "                    (default 4096); a bracket larger than MB runs alone\n"
    "      --list        show the brackets and their outputs, run nothing\n"
    "  --                what follows goes to every merge or fuse (--times,\n"
    "                    --align, --calibrate, ...)\n"
    "\n"
    "Progress: one line per bracket started and ended with the count done, then\n"
    "a table of bracket, frames, output, time and status. Exit status 1 when a\n"
    "bracket failed. Ctrl-C stops the running brackets, whose outputs are then\n"
    "left as they were, and exits 130.\n",
    RunBatchCommand};

}  // namespace quorvel_hdr
