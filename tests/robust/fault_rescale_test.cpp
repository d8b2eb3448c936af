// Every allocation of both rescales, and every stream operation of the
// radiance file rescale, failed one at a time (and from one on), with and
// without a cancel request, in every form, with a callback and without one
// (the fast forms then interleave their passes, with buffers of their own).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "planned_call.h"
#include "support/fault_controller.h"
#include "support/progress_recorder.h"
#include "common/simd.h"
#include "quorvel/rescale.h"
#include "rescale/rescale.h"
#include "support/float_compare.h"
#include "support/simd_levels.h"
#include "support/temp_dir.h"
#include "support/test_inputs.h"

namespace quorvel_test {
namespace {

struct RescaleCase {
  const char* name;
  std::int32_t sourceWidth, sourceHeight, targetWidth, targetHeight;
};

// Both enlarge and reduce; progressTotal is 100, so every step is reported.
const RescaleCase kRescaleCases[] = {
    {"7x5 to 9x4", 7, 5, 9, 4},
    {"6x6 to 3x2", 6, 6, 3, 2},
};

// Which code runs a call: the export, the plain form, or the fast form at a
// vector level (each level the CPU offers, since every one of them ships);
// `silent` calls pass no callback.
struct Form {
  const char* name;
  bool plain;
  bool fast;
  quorvel::SimdLevel level;
  bool silent;
};

std::vector<Form> Forms() {
  std::vector<Form> forms = {
      {"export", false, false, quorvel::SimdLevel::kScalar, false},
      {"export without callback", false, false, quorvel::SimdLevel::kScalar, true},
      {"plain form", true, false, quorvel::SimdLevel::kScalar, false}};
  for (quorvel::SimdLevel level : LevelsThisCpuRuns()) {
    forms.push_back({SimdLevelName(level), false, true, level, false});
    forms.push_back({SimdLevelName(level), false, true, level, true});
  }
  return forms;
}

std::string FormName(const Form& form) {
  if (!form.fast) return form.name;
  return std::string(form.name) + " level" + (form.silent ? " without callback" : "");
}

ProgressCallback CallbackOf(const Form& form) {
  return form.silent ? nullptr : RecordNotedProgress;
}

// Values of the target buffer; none for a refused size.
std::size_t TargetValues(const RescaleCase& c) {
  if (c.targetWidth <= 0 || c.targetHeight <= 0) return 0;
  return static_cast<std::size_t>(c.targetWidth) * c.targetHeight * 3;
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

Outcome<std::uint8_t> CallByte(const Form& form, const RescaleCase& c,
                               const std::vector<std::uint8_t>& source,
                               std::int64_t cancelAt, FaultSite site,
                               std::int64_t failAt, bool persistent) {
  Outcome<std::uint8_t> out;
  out.target.assign(TargetValues(c),
                    kByteSentinel);
  RunPlannedCall(cancelAt, site, failAt, persistent, [&] {
    if (form.plain) {
      quorvel::RescaleBytesPlain(-0.5f, source.data(), out.target.data(),
                                 c.sourceWidth, c.sourceHeight, c.targetWidth,
                                 c.targetHeight, CallbackOf(form));
    } else if (form.fast) {
      quorvel::RescaleBytes(-0.5f, source.data(), out.target.data(),
                            c.sourceWidth, c.sourceHeight, c.targetWidth,
                            c.targetHeight, CallbackOf(form), form.level);
    } else {
      RunRescale_Byte(-0.5f, source.data(), out.target.data(), c.sourceWidth,
                      c.sourceHeight, c.targetWidth, c.targetHeight,
                      CallbackOf(form));
    }
  });
  out.reports = RecordedReports();
  out.seam = SeamDisagreement();
  return out;
}

Outcome<float> CallSingle(const Form& form, const RescaleCase& c,
                          const std::string& folder,
                          const std::string& path, std::int64_t cancelAt,
                          FaultSite site, std::int64_t failAt,
                          bool persistent, std::int64_t shortReadAt = -1) {
  Outcome<float> out;
  out.target.assign(TargetValues(c),
                    kFloatSentinel);
  RunPlannedCall(cancelAt, site, failAt, persistent, shortReadAt, [&] {
    if (form.plain) {
      quorvel::RescaleRadiancePlain(-0.75f, path.c_str(), out.target.data(),
                                    c.sourceWidth, c.sourceHeight, c.targetWidth,
                                    c.targetHeight, CallbackOf(form));
    } else if (form.fast) {
      quorvel::RescaleRadiance(-0.75f, path.c_str(), out.target.data(),
                               c.sourceWidth, c.sourceHeight, c.targetWidth,
                               c.targetHeight, CallbackOf(form), form.level);
    } else {
      RunRescale_Single(-0.75f, path.c_str(), out.target.data(), c.sourceWidth,
                        c.sourceHeight, c.targetWidth, c.targetHeight,
                        CallbackOf(form));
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
std::vector<std::int64_t> CancelPoints(const RescaleCase& c) {
  return {-1, 1, c.sourceHeight + 1};
}

std::string Describe(FaultSite site, std::int64_t n, bool persistent,
                     std::int64_t cancelAt) {
  return std::string(FaultSiteName(site)) + " " + std::to_string(n) +
         (persistent ? " onwards" : "") + ", cancel at report " +
         std::to_string(cancelAt);
}

TEST(RescaleFaults, EveryAllocationOfTheByteRescale) {
  for (const Form& form : Forms())
  for (const RescaleCase& c : kRescaleCases) {
    SCOPED_TRACE(std::string(c.name) + ", " + FormName(form));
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

TEST(RescaleFaults, EveryAllocationAndStreamOperationOfTheFileRescale) {
  const FaultSite sites[] = {FaultSite::kAllocation, FaultSite::kFileOpen,
                             FaultSite::kFileRead, FaultSite::kFileClose};
  for (const Form& form : Forms())
  for (const RescaleCase& c : kRescaleCases) {
    SCOPED_TRACE(std::string(c.name) + ", " + FormName(form));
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
                                        quorvel::SimdLevel::kScalar, false};
                // A call without a callback cannot be cancelled.
                const auto cut =
                    CallSingle(plainForm, c, cutDir.path(), cutPath,
                               form.silent ? -1 : cancelAt, FaultSite::kAllocation, 0, false);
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

// A read that delivers less than it asked for, in the middle of a file (a
// regular file never does that before its end, so only the seam can show
// it): the first short read ends the file, whatever later reads would
// give. Every form gives, to the bit, the plain form's result for the file
// cut at that byte. The file spans several of the fast reader's reads.
TEST(RescaleFaults, AShortReadEndsTheFile) {
  const RescaleCase c = {"700x420 to 333x211", 700, 420, 333, 211};
  TempDir dir;
  const std::string path = dir.File("in.rad");
  const auto values = MakeRadiance(c.sourceWidth, c.sourceHeight, 35);
  const std::int64_t fileBytes = static_cast<std::int64_t>(values.size() * sizeof(float));
  WriteWholeFile(path, values.data(), values.size() * sizeof(float));
  const std::int64_t rowBytes = std::int64_t{12} * c.sourceWidth;
  const std::int64_t cuts[] = {0, 3, 4, 12 * 5 + 2, rowBytes * 40 + 7, (1 << 20) - 1,
                               (1 << 20) + 1, fileBytes / 2 + 5, fileBytes - 1};
  const Form plainForm = {"plain form", true, false, quorvel::SimdLevel::kScalar, false};
  for (std::int64_t cut : cuts) {
    SCOPED_TRACE("short read at byte " + std::to_string(cut));
    TempDir cutDir;
    const std::string cutPath = cutDir.File("cut.rad");
    WriteWholeFile(cutPath, values.data(), static_cast<std::size_t>(cut));
    const auto expected =
        CallSingle(plainForm, c, cutDir.path(), cutPath, -1, FaultSite::kAllocation, 0, false);
    for (const Form& form : Forms()) {
      SCOPED_TRACE(FormName(form));
      const auto got = CallSingle(form, c, dir.path(), path, -1, FaultSite::kAllocation, 0,
                                  false, cut);
      EXPECT_EQ(got.seam, "");
      // Nothing is read after the short read.
      EXPECT_EQ(got.bytesRead, cut);
      if (!form.silent) {
        EXPECT_EQ(got.reports, expected.reports);
      }
      EXPECT_TRUE(SameFloats(expected.target.data(), got.target.data(), got.target.size()));
    }
  }
}

// A rescale of some size, so that its buffers are large ones: every
// allocation failed in turn, and for the file rescale the open too. Every
// allocation comes before the column pass writes anything.
TEST(RescaleFaults, EveryAllocationOfALargerRescale) {
  const RescaleCase c = {"320x300 to 330x310", 320, 300, 330, 310};
  const auto source = MakePackedImage(c.sourceWidth, c.sourceHeight, 31);
  TempDir dir;
  const std::string path = dir.File("in.rad");
  const auto values = MakeRadiance(c.sourceWidth, c.sourceHeight, 32);
  WriteWholeFile(path, values.data(), values.size() * sizeof(float));
  for (const Form& form : Forms()) {
    SCOPED_TRACE(FormName(form));
    const auto bytes = CallByte(form, c, source, -1, FaultSite::kAllocation, 0, false);
    const std::int64_t byteAllocations = FaultHits(FaultSite::kAllocation);
    const auto floats =
        CallSingle(form, c, dir.path(), path, -1, FaultSite::kAllocation, 0, false);
    const std::int64_t floatAllocations = FaultHits(FaultSite::kAllocation);
    ASSERT_EQ(bytes.seam, "");
    ASSERT_EQ(floats.seam, "");
    ASSERT_GE(byteAllocations, 1);
    ASSERT_GE(floatAllocations, 1);
    const std::vector<std::uint8_t> untouchedBytes(bytes.target.size(), kByteSentinel);
    for (std::int64_t n = 1; n <= byteAllocations; ++n) {
      SCOPED_TRACE("byte rescale, allocation " + std::to_string(n));
      const auto got = CallByte(form, c, source, -1, FaultSite::kAllocation, n, false);
      EXPECT_EQ(got.seam, "");
      EXPECT_EQ(got.reports, FirstReports(bytes.reports, ReportsBeforeFirstFault()));
      EXPECT_EQ(got.target, untouchedBytes);
    }
    const std::vector<float> untouchedFloats(floats.target.size(), kFloatSentinel);
    for (std::int64_t n = 1; n <= floatAllocations; ++n) {
      SCOPED_TRACE("file rescale, allocation " + std::to_string(n));
      const auto got =
          CallSingle(form, c, dir.path(), path, -1, FaultSite::kAllocation, n, false);
      EXPECT_EQ(got.seam, "");
      EXPECT_EQ(got.reports, FirstReports(floats.reports, ReportsBeforeFirstFault()));
      EXPECT_TRUE(SameFloats(untouchedFloats.data(), got.target.data(), got.target.size()));
    }
    const auto unopened =
        CallSingle(form, c, dir.path(), path, -1, FaultSite::kFileOpen, 1, false);
    EXPECT_EQ(unopened.seam, "");
    EXPECT_TRUE(unopened.reports.empty());
    EXPECT_EQ(FaultHits(FaultSite::kFileClose), 0);
    EXPECT_TRUE(SameFloats(untouchedFloats.data(), unopened.target.data(),
                           unopened.target.size()));
  }
}

// Refused arguments neither allocate nor open anything.
TEST(RescaleFaults, RefusedArgumentsTouchNothing) {
  TempDir dir;
  const std::string path = dir.File("in.rad");
  const auto values = MakeRadiance(4, 4, 33);
  WriteWholeFile(path, values.data(), values.size() * sizeof(float));
  const auto source = MakePackedImage(4, 4, 34);
  const RescaleCase refused[] = {{"negative sourceHeight", 4, -4, 4, 4},
                                {"negative targetHeight", 4, 4, 4, -4},
                                {"sizes past 2^31", 2147483647, 1, 4, 4}};
  for (const Form& form : Forms()) {
    for (const RescaleCase& c : refused) {
      SCOPED_TRACE(FormName(form) + ", " + c.name);
      CallByte(form, c, source, -1, FaultSite::kAllocation, 0, false);
      EXPECT_EQ(FaultHits(FaultSite::kAllocation), 0);
      CallSingle(form, c, dir.path(), path, -1, FaultSite::kAllocation, 0, false);
      EXPECT_EQ(FaultHits(FaultSite::kAllocation), 0);
      EXPECT_EQ(FaultHits(FaultSite::kFileOpen), 0);
    }
  }
}

}  // namespace
}  // namespace quorvel_test
