// RunRescale_Byte (or its plain form, or its fast form at each vector level)
// on sizes, parameter (special ones included), pixels, callback or none and
// cancel step chosen by the input. Every finished byte must be the
// independent reference's two-pass result (and so a valid result of the store rule); after a cancel,
// target is exactly as promised; calls outside the contract do nothing.
#include <cstdlib>
#include <cstring>

#include "fuzz_faults.h"
#include "fuzz_input.h"
#include "fuzz_support.h"
#include "quorvel/rescale.h"
#include "rescale/rescale.h"
#include "reference_rescale.h"
#include "rescale_checks.h"

using namespace quorvel_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  StartFaults(data, size);
  FuzzInput in(data, size);
  const RescaleCase c = ReadRescaleCase(in, 40);
  // Buffers of exactly the contract's sizes, so any overrun is caught.
  const std::size_t sourceBytes =
      c.misuse == RescaleMisuse::kNone
          ? static_cast<std::size_t>(c.shape.sourceWidth) * c.shape.sourceHeight * 3
          : 3;
  auto* source = static_cast<std::uint8_t*>(std::malloc(sourceBytes ? sourceBytes : 1));
  in.Fill(source, sourceBytes);
  const std::size_t targetBytes = TargetValues(c);
  auto* target = static_cast<std::uint8_t*>(std::malloc(targetBytes ? targetBytes : 1));
  const std::uint8_t sentinel = 0xA5;
  std::memset(target, sentinel, targetBytes);

  StartReports(c.cancelAt);
  const std::uint8_t* sourceArg = c.nullSource ? nullptr : source;
  std::uint8_t* targetArg = c.nullTarget ? nullptr : target;
  const RescaleShape& s = c.shape;
  if (c.form == 0) {
    RunRescale_Byte(s.a, sourceArg, targetArg, s.sourceWidth, s.sourceHeight,
                    s.targetWidth, s.targetHeight, CallbackOf(c));
  } else if (c.form == 1) {
    quorvel::RescaleBytesPlain(s.a, sourceArg, targetArg, s.sourceWidth,
                               s.sourceHeight, s.targetWidth, s.targetHeight,
                               CallbackOf(c));
  } else {
    quorvel::RescaleBytes(s.a, sourceArg, targetArg, s.sourceWidth,
                          s.sourceHeight, s.targetWidth, s.targetHeight,
                          CallbackOf(c), FormLevel(c.form));
  }
  std::vector<std::uint8_t> expected;
  if (c.misuse == RescaleMisuse::kNone) expected = ReferenceRescaleBytes(c.shape, source);
  if (AnyFaultFired()) {
    CheckAfterFaults(c, target, expected, sentinel);
  } else {
    CheckTarget(c, target, expected, sentinel, CheckReports(c));
  }
  std::free(source);
  std::free(target);
  return 0;
}
