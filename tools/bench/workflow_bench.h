// The two modes of workflow_bench: the accuracy tables (printed once, not
// timed) and the Google Benchmark cases of each step's speed.
#ifndef QUORVEL_TOOLS_BENCH_WORKFLOW_BENCH_H
#define QUORVEL_TOOLS_BENCH_WORKFLOW_BENCH_H

#include <string>

#include "imaging/camera_tables.h"
#include "imaging/image_types.h"
#include "library/library_loader.h"
#include "workflow/merge_steps.h"

namespace quorvel_bench {

// The sizes measured: the full one is a 24-megapixel camera's; the quick
// one lets CI run every case in seconds.
constexpr int kFullWidth = 6000, kFullHeight = 4000;
constexpr int kQuickWidth = 768, kQuickHeight = 512;

// The libraries, loaded once: from QUORVEL_LIB_DIR when it is set, else
// from the build's copies beside quorvel-hdr.
const quorvel_hdr::QuorvelExports& Exports();

// The host's merge as `quorvel-hdr merge` does it: the library's merge into
// radiancePath, read back, and the pixels no exposure weighs repaired.
quorvel_hdr::FloatImage HostMerge(const quorvel_hdr::Bracket& bracket,
                                  const quorvel_hdr::CameraTables& tables,
                                  const std::string& radiancePath);

// Prints the accuracy tables; 0 when every figure could be measured.
// calibrationWidth x calibrationHeight for the calibrations, alignWidth x
// alignHeight for the alignment.
int RunAccuracy(int calibrationWidth, int calibrationHeight, int alignWidth, int alignHeight,
                int alignTrials);

// Prints the tone-map table (tone_sheet.cpp) and writes its contact sheet
// to path (none for an empty path); 0 when done.
int RunToneSheet(const std::string& path);

// Registers every speed case at width x height under the name prefix.
void RegisterWorkflowBenchmarks(const std::string& prefix, int width, int height);

}  // namespace quorvel_bench

#endif
