/*
 * Builds the fixed list of benchmark workloads and derives two size figures from a workload.
 * Rescale and Merge each fill a record and spell its sizes out in the name; Quick goes through the
 * same two helpers, so a reduced workload's name always agrees with its fields. AllWorkloads pairs
 * full and quick entries by position.
 */
#include "workloads.h"

#include <algorithm>

namespace quorvel_bench {

namespace {

Workload Rescale(const char* id, WorkloadKind kind, int32_t sw, int32_t sh,
                int32_t tw, int32_t th) {
  // Every kind other than kRescaleBytes is labelled radiance here, so merges have to go through
  // Merge.
  const char* what = kind == WorkloadKind::kRescaleBytes ? "8bit" : "radiance";
  std::string name = std::string(id) + "_" + what + "_" + std::to_string(sw) +
                     "x" + std::to_string(sh) + "_to_" + std::to_string(tw) +
                     "x" + std::to_string(th);
  // The fields are filled by position and must follow the order in Workload; the 0 is imageCount.
  return Workload{name, kind, sw, sh, tw, th, 0, false};
}

Workload Merge(const char* id, int32_t count, int32_t w, int32_t h) {
  std::string name = std::string(id) + "_merge_" + std::to_string(count) + "x" +
                     std::to_string(w) + "x" + std::to_string(h);
  return Workload{name, WorkloadKind::kMerge, w, h, 0, 0, count, false};
}

Workload Quick(Workload full, int32_t sw, int32_t sh, int32_t tw, int32_t th) {
  Workload quick = full;
  // Keep the id (W1 ..) so that a quick figure is easy to pair with its full
  // workload, then the reduced sizes.
  std::string id = full.name.substr(0, full.name.find('_'));
  if (full.kind == WorkloadKind::kMerge) {
    // A merge keeps its exposure count and ignores tw and th: W6 becomes
    // "quick/W6_merge_5x1200x800".
    quick = Merge(id.c_str(), full.imageCount, sw, sh);
  } else {
    quick = Rescale(id.c_str(), full.kind, sw, sh, tw, th);
  }
  quick.name = "quick/" + quick.name;
  quick.quick = true;
  return quick;
}

}  // namespace

std::vector<Workload> AllWorkloads() {
  const WorkloadKind bytes = WorkloadKind::kRescaleBytes;
  const WorkloadKind file = WorkloadKind::kRescaleRadianceFile;
  std::vector<Workload> full = {
      Rescale("W1", bytes, 6000, 4000, 1500, 1000),
      Rescale("W2", bytes, 1920, 1080, 3840, 2160),
      Rescale("W3", bytes, 1024, 768, 1600, 1200),
      Rescale("W4", file, 6000, 4000, 1500, 1000),
      Rescale("W5", file, 1920, 1080, 3840, 2160),
      Merge("W6", 5, 6000, 4000),
      Merge("W7", 9, 3000, 2000),
      // 100 megapixels, each side halved: far beyond the caches, a source
      // of 288 MB (bytes) or 1.15 GB (radiance file).
      Rescale("W8", bytes, 12000, 8000, 6000, 4000),
      Rescale("W9", file, 12000, 8000, 6000, 4000),
  };
  std::vector<Workload> all = full;
  // The indices refer to positions in full, so inserting a workload above shifts which one each of
  // these lines reduces.
  all.push_back(Quick(full[0], 1200, 800, 300, 200));
  all.push_back(Quick(full[1], 384, 216, 768, 432));
  all.push_back(Quick(full[2], 256, 192, 400, 300));
  all.push_back(Quick(full[3], 1200, 800, 300, 200));
  all.push_back(Quick(full[4], 384, 216, 768, 432));
  all.push_back(Quick(full[5], 1200, 800, 0, 0));
  all.push_back(Quick(full[6], 600, 400, 0, 0));
  all.push_back(Quick(full[7], 2400, 1600, 1200, 800));
  all.push_back(Quick(full[8], 2400, 1600, 1200, 800));
  return all;
}

double CountedPixels(const Workload& workload) {
  double source = double(workload.sourceWidth) * workload.sourceHeight;
  if (workload.kind == WorkloadKind::kMerge) return source;
  double target = double(workload.targetWidth) * workload.targetHeight;
  // W1 counts its source, 24,000,000 pixels against 1,500,000; W2 counts its target, 8,294,400
  // against 2,073,600.
  return std::max(source, target);
}

double IntermediateBytes(const Workload& workload) {
  if (workload.kind == WorkloadKind::kMerge) return -1.0;
  double bytesPerSample = workload.kind == WorkloadKind::kRescaleBytes ? 1.0 : 4.0;
  // W1 gives 4000 * 1500 * 3 = 18,000,000 bytes, and W4, with the same sizes in floats,
  // 72,000,000.
  return double(workload.sourceHeight) * workload.targetWidth * 3.0 *
         bytesPerSample;
}

}  // namespace quorvel_bench
