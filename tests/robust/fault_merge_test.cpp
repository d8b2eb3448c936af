// Every allocation and every stream operation of a merge, failed one at a
// time (and from one on), with and without a cancel request: through the
// export, the plain form and the kernels of each level, since each allocates
// working memory of its own (a level the CPU lacks falls back to one it has).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "merge/merge.h"
#include "planned_call.h"
#include "support/fault_controller.h"
#include "support/progress_recorder.h"
#include "quorvel/apply_response.h"
#include "support/temp_dir.h"
#include "support/test_inputs.h"

namespace quorvel_test {
namespace {

struct Outcome {
  std::vector<Report> reports;
  std::vector<std::string> folder;  // entries left in the scratch folder
  std::vector<std::uint8_t> file;   // the output, when it exists
  std::string seam;                 // disagreement behind the seam
};

// How the merge is reached: the export, the plain form, or the merge
// kernels of one level.
struct MergeForm {
  const char* name;
  bool viaExport;
  bool plain;
  quorvel::SimdLevel level;
};

const MergeForm kForms[] = {
    {"export", true, false, quorvel::SimdLevel::kScalar},
    {"plain form", false, true, quorvel::SimdLevel::kScalar},
    {"scalar level", false, false, quorvel::SimdLevel::kScalar},
    {"sse2 level", false, false, quorvel::SimdLevel::kSse2},
    {"avx2 level", false, false, quorvel::SimdLevel::kAvx2},
};

Outcome CallRun(const MergeSeries& in, const MergeForm& form,
                std::int64_t cancelAtReport, FaultSite site,
                std::int64_t failAt, bool persistent) {
  TempDir dir;
  const std::string path = dir.File("out.rad");
  RunPlannedCall(cancelAtReport, site, failAt, persistent, [&] {
    if (form.viaExport) {
      ::Run(in.weights.data(), in.curvePointers, 256, in.width, in.height,
            in.inverseExposures.data(), path.c_str(), in.imageCount,
            in.imagePointers.data(), RecordNotedProgress);
    } else if (form.plain) {
      quorvel::RunMergePlain(in.weights.data(), in.curvePointers, 256, in.width,
                             in.height, in.inverseExposures.data(), path.c_str(),
                             in.imageCount, in.imagePointers.data(),
                             RecordNotedProgress);
    } else {
      quorvel::RunMerge(in.weights.data(), in.curvePointers, 256, in.width,
                        in.height, in.inverseExposures.data(), path.c_str(),
                        in.imageCount, in.imagePointers.data(),
                        RecordNotedProgress, form.level);
    }
  });
  Outcome out;
  out.reports = RecordedReports();
  out.folder = ListFolder(dir.path());
  out.file = ReadWholeFile(path);
  out.seam = SeamDisagreement();
  return out;
}

struct MergeCase {
  const char* name;
  std::int32_t width, height, imageCount;
};

// The larger case needs several batched writes; the small one reports after
// every pixel.
const MergeCase kMergeCases[] = {
    {"3x2, two images", 3, 2, 2},
    {"160x125, three images", 160, 125, 3},
};

const FaultSite kRunSites[] = {FaultSite::kAllocation, FaultSite::kFileOpen,
                               FaultSite::kFileWrite, FaultSite::kFileClose};

// Every fault of one form of the merge on one case.
void CheckEveryFault(const MergeForm& form, const MergeCase& c) {
  SCOPED_TRACE(std::string(form.name) + ", " + c.name);
  const MergeSeries in = MakeMergeSeries(c.width, c.height, c.imageCount, 7);
  const Outcome plain = CallRun(in, form, -1, FaultSite::kAllocation, 0, false);
  ASSERT_EQ(plain.seam, "");
  ASSERT_EQ(plain.folder, std::vector<std::string>{"out.rad"});
  ASSERT_EQ(plain.file.size(),
            static_cast<std::size_t>(c.width) * c.height * 12);
  std::int64_t hits[kFaultSiteCount];
  for (FaultSite site : kRunSites) {
    hits[static_cast<int>(site)] = FaultHits(site);
    EXPECT_GE(FaultHits(site), 1) << FaultSiteName(site);
  }
  const std::int64_t reportCount = static_cast<std::int64_t>(plain.reports.size());
  const std::int64_t cancels[] = {-1, 0, reportCount / 2};

  for (std::int64_t cancelAt : cancels) {
    const Outcome expected =
        CallRun(in, form, cancelAt, FaultSite::kAllocation, 0, false);
    for (FaultSite site : kRunSites) {
      for (std::int64_t n = 1; n <= hits[static_cast<int>(site)]; ++n) {
        for (bool persistent : {false, true}) {
          SCOPED_TRACE(std::string(FaultSiteName(site)) + " " +
                       std::to_string(n) + (persistent ? " onwards" : "") +
                       ", cancel at report " + std::to_string(cancelAt));
          const Outcome got = CallRun(in, form, cancelAt, site, n, persistent);
          EXPECT_EQ(got.seam, "");
          if (FaultsInjected() == 0) {
            // A cancel came before the planned hit: a plain cancelled run.
            EXPECT_EQ(got.reports, expected.reports);
            EXPECT_EQ(got.folder, expected.folder);
            continue;
          }
          // A failed call never leaves a file, and touches nothing else.
          EXPECT_EQ(got.folder, std::vector<std::string>{});
          if (site == FaultSite::kAllocation) {
            // Nothing more is reported once memory has run out.
            const std::int64_t before = ReportsBeforeFirstFault();
            EXPECT_EQ(got.reports, FirstReports(expected.reports, before));
          } else {
            // Stream failures change nothing the host can see but the file.
            EXPECT_EQ(got.reports, expected.reports);
          }
        }
      }
    }
  }
}

TEST(MergeFaults, EveryAllocationAndStreamOperation) {
  for (const MergeForm& form : kForms) {
    for (const MergeCase& c : kMergeCases) CheckEveryFault(form, c);
  }
}

// Null outputPath: the set-up runs, then the call returns; each allocation of
// the set-up is failed in turn.
TEST(MergeFaults, NullPathAllocations) {
  const MergeSeries in = MakeMergeSeries(4, 4, 3, 9);
  ResetFaults();
  StartReports();
  ::Run(in.weights.data(), in.curvePointers, 256, in.width, in.height,
      in.inverseExposures.data(), nullptr, in.imageCount,
      in.imagePointers.data(), RecordNotedProgress);
  const std::int64_t allocations = FaultHits(FaultSite::kAllocation);
  EXPECT_EQ(FaultHits(FaultSite::kFileOpen), 0);
  for (std::int64_t n = 1; n <= allocations; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    ResetFaults();
    PlanFault(FaultSite::kAllocation, n, false);
    StartReports();
    CountWrappedCalls(true);
    ::Run(in.weights.data(), in.curvePointers, 256, in.width, in.height,
        in.inverseExposures.data(), nullptr, in.imageCount,
        in.imagePointers.data(), RecordNotedProgress);
    CountWrappedCalls(false);
    EXPECT_EQ(SeamDisagreement(), "");
    EXPECT_TRUE(RecordedReports().empty());
    EXPECT_EQ(FaultHits(FaultSite::kFileOpen), 0);
  }
}

}  // namespace
}  // namespace quorvel_test
