// Checks shared by the two rescale fuzz targets.
#ifndef QUORVEL_FUZZ_RESIZE_CHECKS_H
#define QUORVEL_FUZZ_RESIZE_CHECKS_H

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "common/simd.h"
#include "fuzz_faults.h"
#include "fuzz_input.h"
#include "fuzz_support.h"
#include "quorvel/quorvel_common.h"
#include "reference_rescale.h"

namespace quorvel_fuzz {

// How the input spoils the call, if at all.
enum class RescaleMisuse { kNone, kNegativeSize, kSumOverflow, kNullBuffer };

struct RescaleCase {
  RescaleShape shape;
  RescaleMisuse misuse = RescaleMisuse::kNone;
  bool nullSource = false, nullTarget = false;
  int cancelAt = -1;
  // 0: the export; 1: the plain form; 2..5: the fast form at the scalar,
  // SSE2, AVX2 or NEON level (or the best below it that the CPU runs).
  int form = 0;
  // Without a callback the fast forms run their passes interleaved.
  bool withProgress = true;
};

// Parameters whose coefficients are NaN, infinite or overflow, which random
// bits reach only rarely.
constexpr int kSpecialParameters = 8;
inline float SpecialParameter(int index) {
  const float special[kSpecialParameters] = {
      std::numeric_limits<float>::quiet_NaN(),
      std::numeric_limits<float>::infinity(),
      -std::numeric_limits<float>::infinity(),
      std::numeric_limits<float>::max(),
      -std::numeric_limits<float>::max(),
      1e30f,
      -1e30f,
      std::numeric_limits<float>::denorm_min()};
  return special[index];
}

inline RescaleCase ReadRescaleCase(FuzzInput& in, std::int32_t largestSize) {
  RescaleCase c;
  c.shape.a = in.AnyFloat();
  const std::uint8_t mode = in.Byte();
  std::int32_t* sizes[] = {&c.shape.sourceWidth, &c.shape.sourceHeight,
                           &c.shape.targetWidth, &c.shape.targetHeight};
  for (std::int32_t* size : sizes) *size = in.Range(0, largestSize);
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  switch (mode % 16) {
    case 12:  // one size negative, any value
      c.misuse = RescaleMisuse::kNegativeSize;
      *sizes[in.Byte() % 4] = -1 - static_cast<std::int32_t>(in.Bits32() & 0x7fffffff);
      break;
    case 13:  // sourceWidth + sourceHeight beyond 32 bits
      c.misuse = RescaleMisuse::kSumOverflow;
      c.shape.sourceHeight = in.Range(1, largestSize);
      c.shape.sourceWidth = kMax - in.Range(0, c.shape.sourceHeight - 1);
      break;
    case 14:  // sourceHeight + targetWidth beyond 32 bits
      c.misuse = RescaleMisuse::kSumOverflow;
      c.shape.sourceHeight = in.Range(1, largestSize);
      c.shape.targetWidth = kMax - in.Range(0, c.shape.sourceHeight - 1);
      break;
    case 15: {
      c.misuse = RescaleMisuse::kNullBuffer;
      const std::uint8_t which = in.Byte() % 3;
      c.nullSource = which != 1;
      c.nullTarget = which != 0;
      break;
    }
    default:
      break;
  }
  c.cancelAt = in.Range(-1, 2 * largestSize + 1);
  c.form = in.Byte() % 6;
  // How the call is made: bit 0 set drops the callback; the rest, when not
  // 0, replaces the parameter by a special one.
  const std::uint8_t calling = in.Byte();
  c.withProgress = (calling & 1) == 0;
  const int special = (calling >> 1) % (kSpecialParameters + 1);
  if (special > 0) c.shape.a = SpecialParameter(special - 1);
  return c;
}

// The callback the call gets.
inline ProgressCallback CallbackOf(const RescaleCase& c) {
  return c.withProgress ? RecordProgress : nullptr;
}

// Values the call may touch: the exact contract size, or none at all when
// the call is out of contract and must do nothing.
inline std::size_t TargetValues(const RescaleCase& c) {
  if (c.misuse != RescaleMisuse::kNone) return 3;
  return static_cast<std::size_t>(c.shape.targetWidth) * c.shape.targetHeight * 3;
}

// The reports made match the steps of the shape, cut at the cancel.
// Returns the step at which the call was cancelled, or -1.
inline std::int32_t CheckReports(const RescaleCase& c) {
  const ReportLog& log = Reports();
  if (c.misuse != RescaleMisuse::kNone || !c.withProgress) {
    Check(log.count == 0, "a report without a callback, or outside the contract");
    return -1;
  }
  const std::vector<std::int32_t> steps = ReferenceRescaleSteps(c.shape);
  const std::int32_t total = ReferenceRescaleTotal(c.shape);
  const bool cancelled =
      c.cancelAt >= 0 && static_cast<std::size_t>(c.cancelAt) < steps.size();
  const std::size_t expected = cancelled ? c.cancelAt + 1 : steps.size();
  Check(static_cast<std::size_t>(log.count) == expected, "number of reports");
  for (int r = 0; r < log.count; ++r) {
    Check(log.steps[r] == steps[r], "reported step");
    Check(log.totals[r] == total, "reported total");
  }
  return cancelled ? steps[c.cancelAt] : -1;
}

// `target` holds the full result `expected` where the call has finished
// columns, and `sentinel` elsewhere.
template <typename T>
void CheckTarget(const RescaleCase& c, const T* target,
                 const std::vector<T>& expected, const T& sentinel,
                 std::int32_t cancelledAtStep) {
  const std::size_t values = TargetValues(c);
  if (c.misuse != RescaleMisuse::kNone || c.nullTarget) {
    for (std::size_t i = 0; i < values; ++i) {
      Check(std::memcmp(&target[i], &sentinel, sizeof(T)) == 0,
            "a call outside the contract wrote to target");
    }
    return;
  }
  // Columns complete: all, none (cancel in the row pass) or 0..j.
  std::int64_t complete = c.shape.targetWidth;
  if (cancelledAtStep >= 0) {
    complete = cancelledAtStep < c.shape.sourceHeight
                   ? 0
                   : static_cast<std::int64_t>(cancelledAtStep) -
                         c.shape.sourceHeight + 1;
  }
  const std::size_t tw = c.shape.targetWidth;
  for (std::size_t i = 0; i < values; ++i) {
    const std::size_t column = (i / 3) % tw;
    const T& wanted = static_cast<std::int64_t>(column) < complete ? expected[i]
                                                                    : sentinel;
    Check(std::memcmp(&target[i], &wanted, sizeof(T)) == 0,
          static_cast<std::int64_t>(column) < complete
              ? "a finished value differs from the independent reference"
              : "a value the call should not have reached was written");
  }
}

// After failures at the seam (fault builds only): the reports are those of
// the shape, cut short only by a failed allocation (which stops the call) or
// a source that cannot be opened (which makes none), and every value is as
// the caller left it or the independent reference's. After a failed read the values
// are the caller's to check.
template <typename T>
void CheckAfterFaults(const RescaleCase& c, const T* target,
                      const std::vector<T>& expected, const T& sentinel) {
  const ReportLog& log = Reports();
  const std::size_t values = TargetValues(c);
  auto untouched = [&] {
    for (std::size_t i = 0; i < values; ++i) {
      Check(std::memcmp(&target[i], &sentinel, sizeof(T)) == 0,
            "target written by a call that had to stop before writing");
    }
  };
  if (c.misuse != RescaleMisuse::kNone || c.nullTarget) {
    Check(log.count == 0, "a call outside the contract made a report");
    untouched();
    return;
  }
  if (FaultFiredAt(kOpenSite)) {
    Check(log.count == 0, "a report after a failed open");
    untouched();
    return;
  }
  const std::vector<std::int32_t> steps = ReferenceRescaleSteps(c.shape);
  const std::int32_t total = ReferenceRescaleTotal(c.shape);
  std::size_t wanted = c.withProgress ? steps.size() : 0;
  if (c.cancelAt >= 0 && static_cast<std::size_t>(c.cancelAt) < wanted) {
    wanted = c.cancelAt + 1;
  }
  Check(static_cast<std::size_t>(log.count) <= wanted, "too many reports");
  if (!FaultFiredAt(kAllocationSite)) {
    Check(static_cast<std::size_t>(log.count) == wanted,
          "reports stopped without a failed allocation");
  }
  for (int r = 0; r < log.count; ++r) {
    Check(log.steps[r] == steps[r] && log.totals[r] == total, "reported step");
  }
  if (FaultFiredAt(kReadSite)) return;
  for (std::size_t i = 0; i < values; ++i) {
    Check(std::memcmp(&target[i], &sentinel, sizeof(T)) == 0 ||
              std::memcmp(&target[i], &expected[i], sizeof(T)) == 0,
          "a value that is neither the caller's nor the independent reference's");
  }
}

// The vector level a fast form is asked for, or the best below it that
// the CPU runs.
inline quorvel::SimdLevel FormLevel(int form) {
  return quorvel::UsableSimdLevel(static_cast<quorvel::SimdLevel>(form - 2));
}

}  // namespace quorvel_fuzz

#endif
