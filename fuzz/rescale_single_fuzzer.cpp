// RunRescale_Single (or its plain form, or its fast form at each vector
// level) on sizes, parameter (special ones included), radiance file contents
// and length (short, exact or long), the kind of path, callback or none and
// the cancel step chosen by the input. Finished values must be the independent reference's result over the file's
// values (0.0 where the file has no complete value); after a cancel, target
// is exactly as promised; a source that cannot be opened leaves target
// untouched with no report; the call never changes the folder.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_faults.h"
#include "fuzz_input.h"
#include "fuzz_support.h"
#include "quorvel/rescale.h"
#include "rescale/rescale.h"
#include "reference_rescale.h"
#include "rescale_checks.h"

using namespace quorvel_fuzz;

namespace {

enum class SourceKind { kFile, kMissing, kDirectory };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  StartFaults(data, size);
  FuzzInput in(data, size);
  RescaleCase c = ReadRescaleCase(in, 24);
  const std::uint8_t kindByte = in.Byte();
  const SourceKind kind = kindByte % 8 == 6   ? SourceKind::kMissing
                          : kindByte % 8 == 7 ? SourceKind::kDirectory
                                              : SourceKind::kFile;
  // The file: exactly the image, shorter (down to empty) or longer.
  const std::size_t full =
      c.misuse == RescaleMisuse::kNone
          ? static_cast<std::size_t>(c.shape.sourceWidth) * c.shape.sourceHeight * 12
          : 12;
  std::size_t fileSize = full;
  switch (in.Byte() % 4) {
    case 1: fileSize = full - static_cast<std::size_t>(in.Range(0, 65535)) % (full + 1); break;
    case 2: fileSize = full + in.Byte() % 16; break;
    default: break;
  }
  std::vector<std::uint8_t> contents(fileSize);
  in.Fill(contents.data(), fileSize);

  ClearScratchFolder();
  const std::string path = ScratchFolder() + "/source.rad";
  if (kind == SourceKind::kFile) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) Fail("cannot write the source file");
    if (fileSize > 0) std::fwrite(contents.data(), 1, fileSize, file);
    std::fclose(file);
  } else if (kind == SourceKind::kDirectory) {
    mkdir(path.c_str(), 0700);
  }

  const std::size_t targetValues = TargetValues(c);
  auto* target = static_cast<float*>(std::malloc(targetValues ? targetValues * 4 : 1));
  const float sentinel = -7.25f;  // never a result of the store rule
  for (std::size_t i = 0; i < targetValues; ++i) target[i] = sentinel;

  StartReports(c.cancelAt);
  const char* pathArg = c.nullSource ? nullptr : path.c_str();
  float* targetArg = c.nullTarget ? nullptr : target;
  const RescaleShape& s = c.shape;
  if (c.form == 0) {
    RunRescale_Single(s.a, pathArg, targetArg, s.sourceWidth, s.sourceHeight,
                      s.targetWidth, s.targetHeight, CallbackOf(c));
  } else if (c.form == 1) {
    quorvel::RescaleRadiancePlain(s.a, pathArg, targetArg, s.sourceWidth,
                                  s.sourceHeight, s.targetWidth,
                                  s.targetHeight, CallbackOf(c));
  } else {
    quorvel::RescaleRadiance(s.a, pathArg, targetArg, s.sourceWidth,
                             s.sourceHeight, s.targetWidth, s.targetHeight,
                             CallbackOf(c), FormLevel(c.form));
  }

  if (kind == SourceKind::kMissing && c.misuse == RescaleMisuse::kNone) {
    // Cannot be opened: no report, target untouched.
    Check(Reports().count == 0, "a report after a failed open");
    for (std::size_t i = 0; i < targetValues; ++i) {
      Check(std::memcmp(&target[i], &sentinel, 4) == 0,
            "target written after a failed open");
    }
    Check(!Exists(path), "the rescale created its source");
  } else {
    std::vector<float> expected;
    if (c.misuse == RescaleMisuse::kNone) {
      // A directory opens but yields no bytes.
      expected = ReferenceRescaleFile(c.shape, contents.data(),
                                     kind == SourceKind::kFile ? fileSize : 0);
    }
    if (AnyFaultFired()) {
      CheckAfterFaults(c, target, expected, sentinel);
    } else {
      CheckTarget(c, target, expected, sentinel, CheckReports(c));
    }
    // Whatever happened, every value is the caller's or one the store rule
    // gives: never negative, never NaN.
    for (std::size_t i = 0; i < targetValues; ++i) {
      Check(target[i] == sentinel || target[i] >= 0.0f,
            "a value the float store rule cannot give");
    }
    if (kind == SourceKind::kFile) {
      Check(RegularFileSize(path) == static_cast<long long>(fileSize),
            "the source file changed");
    }
  }
  CheckScratchHoldsOnly({"source.rad"});
  std::free(target);
  return 0;
}
