#include "workflow/exposure_checks.h"

#include "imaging/exposure_order.h"
#include "support/messages.h"
#include "support/tool_error.h"

namespace quorvel_hdr {
namespace {

// Fewer samples unclipped in both frames than this give no verdict.
constexpr std::int64_t kLeastSamples = 100;
// A longer exposure must be darker by more than this, in median codes, to
// contradict its time: noise and a moving subject shift the medians of
// frames of nearly one brightness by a few codes, while times in the wrong
// order (a stop apart or more) put them tens of codes the wrong way.
constexpr int kContradictingMargin = 8;

void Object(const std::string& problem, TimesSource source, bool trust) {
  const std::string from = source == TimesSource::kExif ? "the EXIF times" : "--times";
  if (trust) {
    Warn(problem + "; going on anyway, as --trust-times asks");
    return;
  }
  Fail(problem + "; check " + from + ", or give --trust-times to go on anyway");
}

std::string Named(const Bracket& bracket, std::size_t m) {
  return bracket.names[m] + " (" + Describe(bracket.times[m]) + ")";
}

}  // namespace

void RequireTimesAgree(const Bracket& bracket, TimesSource source, bool trust) {
  const std::size_t count = bracket.frames.size();
  if (count == 1) {
    Object("one frame, " + Named(bracket, 0) + ", is no bracket: its time cannot be checked "
           "against another frame's, and nothing beyond its own codes can be merged",
           source, trust);
    return;
  }
  // Longest first, so neighbours in the bracket are neighbours in time.
  for (std::size_t m = 0; m + 1 < count; ++m) {
    const std::size_t longer = m, shorter = m + 1;
    if (bracket.times[longer].seconds == bracket.times[shorter].seconds) {
      Object(bracket.names[longer] + " and " + bracket.names[shorter] + " have the same "
             "exposure time, " + Describe(bracket.times[longer]) + "; a bracket needs a "
             "different time for each frame", source, trust);
      continue;
    }
    const imaging::BrightnessComparison comparison = imaging::CompareBrightness(
        bracket.frames[longer].View(), bracket.frames[shorter].View());
    if (comparison.samples < kLeastSamples) continue;
    if (comparison.firstMedian + kContradictingMargin < comparison.secondMedian) {
      Object("the exposure times contradict the frames: " + Named(bracket, longer) +
             " is the longer exposure, but darker than " + Named(bracket, shorter) +
             " (median codes " + std::to_string(comparison.firstMedian) + " against " +
             std::to_string(comparison.secondMedian) + " over the " +
             std::to_string(comparison.samples) + " samples neither clipped)", source, trust);
    }
  }
}

}  // namespace quorvel_hdr
