// Every allocation of both resizes, and every stream operation of the
// radiance file resize, failed one at a time (and from one on), with and
// without a cancel request.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "planned_call.h"
#include "support/fault_controller.h"
#include "progress_log.h"
#include "common/simd.h"
#include "quorvel/rescale.h"
#include "rescale/rescale.h"
#include "support/float_compare.h"
#include "support/temp_dir.h"
#include "test_inputs.h"

namespace quorvel_test {
namespace {

struct ResizeCase {
  const char* name;
  std::int32_t sourceWidth, sourceHeight, targetWidth, targetHeight;
};

// Both enlarge and reduce; progressTotal is 100, so every step is reported.
const ResizeCase kResizeCases[] = {
    {"7x5 to 9x4", 7, 5, 9, 4},
    {"6x6 to 3x2", 6, 6, 3, 2},
};

// Which code runs a call: the export, the plain form, or the fast form at a
// vector level (each level the CPU offers, since every one of them ships).
struct Form {
  const char* name;
  bool plain;
  bool fast;
  quorvel::SimdLevel level;
};

std::vector<Form> Forms() {
  std::vector<Form> forms = {{"export", false, false, quorvel::SimdLevel::kScalar},
                             {"plain form", true, false, quorvel::SimdLevel::kScalar},
                             {"scalar level", false, true, quorvel::SimdLevel::kScalar}};
  const quorvel::SimdLevel best = quorvel::DetectSimdLevel();
  if (best >= quorvel::SimdLevel::kSse2)
    forms.push_back({"SSE2 level", false, true, quorvel::SimdLevel::kSse2});
  if (best >= quorvel::SimdLevel::kAvx2)
    forms.push_back({"AVX2 level", false, true, quorvel::SimdLevel::kAvx2});
  return forms;
}

constexpr std::uint8_t kByteSentinel = 0xA5;
constexpr float kFloatSentinel = -7.25f;  // never a result of the store rule

template <typename T>
struct Outcome {
  std::vector<Report> reports;
  std::vector<T> target;
  std::string seam;
  std::vector<std::string> folder;
  std::int64_t bytesRead = 0;  // from the source file, over the call
};

Outcome<std::uint8_t> CallByte(const Form& form, const ResizeCase& c,
                               const std::vector<std::uint8_t>& source,
                               std::int64_t cancelAt, FaultSite site,
                               std::int64_t failAt, bool persistent) {
  Outcome<std::uint8_t> out;
  out.target.assign(static_cast<std::size_t>(c.targetWidth) * c.targetHeight * 3,
                    kByteSentinel);
  RunPlannedCall(cancelAt, site, failAt, persistent, [&] {
    if (form.plain) {
      quorvel::RescaleBytesPlain(-0.5f, source.data(), out.target.data(),
                                 c.sourceWidth, c.sourceHeight, c.targetWidth,
                                 c.targetHeight, RecordNotedProgress);
    } else if (form.fast) {
      quorvel::RescaleBytes(-0.5f, source.data(), out.target.data(),
                            c.sourceWidth, c.sourceHeight, c.targetWidth,
                            c.targetHeight, RecordNotedProgress, form.level);
    } else {
      RunRescale_Byte(-0.5f, source.data(), out.target.data(), c.sourceWidth,
                      c.sourceHeight, c.targetWidth, c.targetHeight,
                      RecordNotedProgress);
    }
  });
  out.reports = RecordedReports();
  out.seam = SeamDisagreement();
  return out;
}

Outcome<float> CallSingle(const Form& form, const ResizeCase& c,
                          const std::string& folder,
                          const std::string& path, std::int64_t cancelAt,
                          FaultSite site, std::int64_t failAt,
                          bool persistent) {
  Outcome<float> out;
  out.target.assign(static_cast<std::size_t>(c.targetWidth) * c.targetHeight * 3,
                    kFloatSentinel);
  RunPlannedCall(cancelAt, site, failAt, persistent, [&] {
    if (form.plain) {
      quorvel::RescaleRadiancePlain(-0.75f, path.c_str(), out.target.data(),
                                    c.sourceWidth, c.sourceHeight, c.targetWidth,
                                    c.targetHeight, RecordNotedProgress);
    } else if (form.fast) {
      quorvel::RescaleRadiance(-0.75f, path.c_str(), out.target.data(),
                               c.sourceWidth, c.sourceHeight, c.targetWidth,
                               c.targetHeight, RecordNotedProgress, form.level);
    } else {
      RunRescale_Single(-0.75f, path.c_str(), out.target.data(), c.sourceWidth,
                        c.sourceHeight, c.targetWidth, c.targetHeight,
                        RecordNotedProgress);
    }
  });
  out.reports = RecordedReports();
  out.seam = SeamDisagreement();
  out.folder = ListFolder(folder);
  out.bytesRead = CountedCalls().bytesRead;
  return out;
}

// The cancels worth combining with faults: none, in the row pass and in the
// column pass.
std::vector<std::int64_t> CancelPoints(const ResizeCase& c) {
  return {-1, 1, c.sourceHeight + 1};
}

std::string Describe(FaultSite site, std::int64_t n, bool persistent,
                     std::int64_t cancelAt) {
  return std::string(FaultSiteName(site)) + " " + std::to_string(n) +
         (persistent ? " onwards" : "") + ", cancel at report " +
         std::to_string(cancelAt);
}

TEST(RescaleFaults, EveryAllocationOfTheByteResize) {
  for (const Form& form : Forms())
  for (const ResizeCase& c : kResizeCases) {
    SCOPED_TRACE(std::string(c.name) + ", " + form.name);
    const auto source = MakePackedImage(c.sourceWidth, c.sourceHeight, 3);
    const auto plain = CallByte(form, c, source, -1, FaultSite::kAllocation, 0, false);
    ASSERT_EQ(plain.seam, "");
    const std::int64_t allocations = FaultHits(FaultSite::kAllocation);
    EXPECT_GE(allocations, 1);
    for (FaultSite site : {FaultSite::kFileOpen, FaultSite::kFileRead,
                           FaultSite::kFileWrite, FaultSite::kFileClose}) {
      EXPECT_EQ(FaultHits(site), 0) << FaultSiteName(site);
    }
    const std::vector<std::uint8_t> untouched(plain.target.size(), kByteSentinel);
    for (std::int64_t cancelAt : CancelPoints(c)) {
      const auto expected =
          CallByte(form, c, source, cancelAt, FaultSite::kAllocation, 0, false);
      for (std::int64_t n = 1; n <= allocations; ++n) {
        for (bool persistent : {false, true}) {
          SCOPED_TRACE(Describe(FaultSite::kAllocation, n, persistent, cancelAt));
          const auto got = CallByte(form, c, source, cancelAt,
                                    FaultSite::kAllocation, n, persistent);
          EXPECT_EQ(got.seam, "");
          if (FaultsInjected() == 0) {
            EXPECT_EQ(got.reports, expected.reports);
            EXPECT_EQ(got.target, expected.target);
            continue;
          }
          EXPECT_EQ(got.reports, FirstReports(expected.reports, ReportsBeforeFirstFault()));
          // Before the column pass has completed a column, target is as the
          // caller left it.
          if (LastStepBeforeFirstFault() < c.sourceHeight) {
            EXPECT_EQ(got.target, untouched);
          }
        }
      }
    }
  }
}

bool FollowsFloatStoreRule(const std::vector<float>& values) {
  for (float value : values) {
    if (value == kFloatSentinel) continue;
    if (!(value >= 0.0f)) return false;  // negative or NaN
  }
  return true;
}

TEST(RescaleFaults, EveryAllocationAndStreamOperationOfTheFileResize) {
  const FaultSite sites[] = {FaultSite::kAllocation, FaultSite::kFileOpen,
                             FaultSite::kFileRead, FaultSite::kFileClose};
  for (const Form& form : Forms())
  for (const ResizeCase& c : kResizeCases) {
    SCOPED_TRACE(std::string(c.name) + ", " + form.name);
    TempDir dir;
    const std::string path = dir.File("in.rad");
    const auto values = MakeRadiance(c.sourceWidth, c.sourceHeight, 5);
    WriteWholeFile(path, values.data(), values.size() * sizeof(float));
    const auto plain =
        CallSingle(form, c, dir.path(), path, -1, FaultSite::kAllocation, 0, false);
    ASSERT_EQ(plain.seam, "");
    std::int64_t hits[kFaultSiteCount];
    for (FaultSite site : sites) {
      hits[static_cast<int>(site)] = FaultHits(site);
      EXPECT_GE(FaultHits(site), 1) << FaultSiteName(site);
    }
    EXPECT_EQ(FaultHits(FaultSite::kFileWrite), 0);
    const std::vector<float> untouched(plain.target.size(), kFloatSentinel);
    for (std::int64_t cancelAt : CancelPoints(c)) {
      const auto expected = CallSingle(form, c, dir.path(), path, cancelAt,
                                       FaultSite::kAllocation, 0, false);
      for (FaultSite site : sites) {
        for (std::int64_t n = 1; n <= hits[static_cast<int>(site)]; ++n) {
          for (bool persistent : {false, true}) {
            SCOPED_TRACE(Describe(site, n, persistent, cancelAt));
            const auto got =
                CallSingle(form, c, dir.path(), path, cancelAt, site, n, persistent);
            EXPECT_EQ(got.seam, "");
            // The source is only read.
            EXPECT_EQ(got.folder, std::vector<std::string>{"in.rad"});
            EXPECT_TRUE(FollowsFloatStoreRule(got.target));
            if (FaultsInjected() == 0) {
              EXPECT_EQ(got.reports, expected.reports);
              EXPECT_TRUE(SameFloats(expected.target.data(), got.target.data(),
                                     got.target.size()));
              continue;
            }
            switch (site) {
              case FaultSite::kAllocation:
                EXPECT_EQ(got.reports,
                          FirstReports(expected.reports, ReportsBeforeFirstFault()));
                if (LastStepBeforeFirstFault() < c.sourceHeight) {
                  EXPECT_TRUE(SameFloats(untouched.data(), got.target.data(),
                                         got.target.size()));
                }
                break;
              case FaultSite::kFileOpen:
                // A file that cannot be opened: no report, target untouched.
                EXPECT_TRUE(got.reports.empty());
                EXPECT_TRUE(SameFloats(untouched.data(), got.target.data(),
                                       got.target.size()));
                break;
              case FaultSite::kFileRead: {
                // The first failed read ends the file: the call goes on as
                // usual and gives, to the bit, what the plain form gives for
                // the file cut after the bytes read before the failure
                // (nothing is read after it).
                EXPECT_EQ(got.reports, expected.reports);
                TempDir cutDir;
                const std::string cutPath = cutDir.File("cut.rad");
                WriteWholeFile(cutPath, values.data(),
                               static_cast<std::size_t>(got.bytesRead));
                const Form plainForm = {"plain form", true, false,
                                        quorvel::SimdLevel::kScalar};
                const auto cut = CallSingle(plainForm, c, cutDir.path(), cutPath,
                                            cancelAt, FaultSite::kAllocation, 0, false);
                EXPECT_LT(got.bytesRead,
                          static_cast<std::int64_t>(values.size() * sizeof(float)));
                EXPECT_TRUE(SameFloats(cut.target.data(), got.target.data(),
                                       got.target.size()));
                break;
              }
              default:
                // The close comes after all the work.
                EXPECT_EQ(got.reports, expected.reports);
                EXPECT_TRUE(SameFloats(expected.target.data(),
                                       got.target.data(), got.target.size()));
                break;
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quorvel_test
