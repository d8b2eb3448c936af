// Run (or one form of the merge) on sizes, tables, exposures, images, the
// kind of output path, spoilt arguments and the cancel step chosen by the
// input. Checked for every input:
// the reports follow the cadence; after a cancel no file is left; a finished
// merge leaves exactly one record per pixel, each the independent reference's value; calls outside the contract do
// nothing at all; nothing outside the output path is created or removed.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_faults.h"
#include "fuzz_input.h"
#include "fuzz_support.h"
#include "common/memory.h"
#include "merge/merge.h"
#include "quorvel/apply_response.h"
#include "reference_merge.h"

using namespace quorvel_fuzz;

namespace {

// A table of `entries` floats: a base pattern, then a few entries set to any
// float at all.
float* MakeTable(FuzzInput& in, std::size_t entries) {
  auto* table = static_cast<float*>(std::malloc(entries * sizeof(float)));
  const std::uint8_t mode = in.Byte();
  const float constant = in.AnyFloat();
  for (std::size_t i = 0; i < entries; ++i) {
    switch (mode % 4) {
      case 0: table[i] = constant; break;
      case 1: table[i] = static_cast<float>(i < 128 ? i : 255 - (i % 256)) / 128.0f; break;
      case 2: table[i] = static_cast<float>(i) / 100.0f; break;
      default: table[i] = in.AnyFloat(); break;
    }
  }
  const int overrides = in.Byte() % 8;
  for (int k = 0; k < overrides; ++k) {
    table[static_cast<std::size_t>(in.Range(0, 65535)) % entries] = in.AnyFloat();
  }
  return table;
}

// The neighbour tables the merge computes for these exposures hold only
// valid image indices, meet the ordering they promise, and are exactly the
// independent reference's.
void CheckNeighbours(const float* inverse, std::int32_t imageCount) {
  float* exposure = quorvel::ComputeExposures(inverse, imageCount);
  if (exposure == nullptr) return;  // memory failed in the fault build
  std::int32_t* lower = nullptr;
  std::int32_t* upper = nullptr;
  if (quorvel::FindExposureNeighbours(exposure, imageCount, &lower, &upper)) {
    std::vector<std::int32_t> wantedLower(imageCount), wantedUpper(imageCount);
    ReferenceNeighbours(exposure, imageCount, wantedLower.data(), wantedUpper.data());
    for (std::int32_t m = 0; m < imageCount; ++m) {
      const std::int32_t lo = lower[m], up = upper[m];
      Check(lo >= 0 && lo < imageCount && up >= 0 && up < imageCount,
            "a neighbour that is no image index");
      Check(lo == m || up == m, "two neighbours other than the image itself");
      if (up != m && !std::isnan(exposure[0])) {
        Check(exposure[m] < exposure[up] && exposure[up] < exposure[0],
              "an upper neighbour out of order");
      }
      if (lo != m && !std::isnan(exposure[m])) {
        Check(exposure[0] < exposure[lo] && exposure[lo] < exposure[m],
              "a lower neighbour out of order");
      }
      Check(lo == wantedLower[m] && up == wantedUpper[m],
            "neighbours differ from the independent reference");
    }
    if (imageCount > 0) Check(lower[0] == 0 && upper[0] == 0, "image 0 has a neighbour");
    quorvel::Release(lower);
    quorvel::Release(upper);
  }
  quorvel::Release(exposure);
}

enum class PathKind { kFile, kNull, kMissingParent, kDirectory, kSymlink };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  StartFaults(data, size);
  FuzzInput in(data, size);
  std::int32_t width = in.Range(-2, 24);
  std::int32_t height = in.Range(-2, 24);
  std::int32_t imageCount = in.Range(-1, 6);
  const std::int32_t weightCount = in.Range(-3, 300);
  const std::uint8_t spoil = in.Byte();
  const std::uint8_t pathByte = in.Byte();
  const PathKind pathKind = static_cast<PathKind>(pathByte % 8 < 4 ? 0 : pathByte % 8 - 3);
  if (spoil % 16 == 1) {  // width x height beyond 32 bits
    width = 46341 + in.Range(0, 20000);
    height = width;
  }

  const bool overflow = width > 0 && height > 0 &&
                        static_cast<std::int64_t>(width) * height > 0x7fffffff;
  const std::int64_t pixelCount =
      (width <= 0 || height <= 0 || overflow) ? 0
                                              : static_cast<std::int64_t>(width) * height;
  // Tables and images of exactly the contract's sizes.
  const std::size_t entries = weightCount > 256 ? weightCount : 256;
  float* weights = MakeTable(in, entries);
  float* curves[3];
  for (float*& curve : curves) curve = MakeTable(in, entries);
  const std::size_t images = imageCount > 0 ? imageCount : 0;
  auto* inverse = static_cast<float*>(std::malloc(images ? images * sizeof(float) : 1));
  const bool powersOfTwo = in.Byte() % 2 == 0;
  for (std::size_t m = 0; m < images; ++m) {
    inverse[m] = powersOfTwo ? 1.0f / static_cast<float>(1 << in.Range(0, 6)) : in.AnyFloat();
  }
  std::vector<std::uint8_t*> owned(images, nullptr);
  for (std::size_t m = 0; m < images; ++m) {
    owned[m] = static_cast<std::uint8_t*>(std::malloc(pixelCount ? pixelCount * 3 : 1));
    in.Fill(owned[m], pixelCount * 3);
  }
  std::vector<const std::uint8_t*> pixels(owned.begin(), owned.end());
  pixels.push_back(nullptr);  // never an image: keeps data() valid for no images

  // Spoilt pointers (the outcome is worked out below).
  const float* weightsArg = weights;
  const float* curveArgs[3] = {curves[0], curves[1], curves[2]};
  const float* const* curvesArg = curveArgs;
  const float* inverseArg = inverse;
  const std::uint8_t* const* imagesArg = pixels.data();
  ProgressCallback progress = RecordProgress;
  switch (spoil % 16) {
    case 2: weightsArg = nullptr; break;
    case 3: curvesArg = nullptr; break;
    case 4: curveArgs[in.Byte() % 3] = nullptr; break;
    case 5: inverseArg = nullptr; break;
    case 6: imagesArg = nullptr; break;
    case 7: if (images > 0) pixels[in.Byte() % images] = nullptr; break;
    case 8: progress = nullptr; break;
    default: break;
  }
  const bool anyNullImage = [&] {
    for (std::size_t m = 0; m < images; ++m) if (pixels[m] == nullptr) return true;
    return false;
  }();
  const int cancelAt = in.Range(-1, 700);
  // The export, or one form of the merge forced (every form must give the same).
  const std::uint8_t pathChoice = in.Byte() % 6;

  ClearScratchFolder();
  const std::string folder = ScratchFolder();
  std::string path = folder + "/out.rad";
  const std::string linked = folder + "/linked.rad";
  const char* pathArg = path.c_str();
  switch (pathKind) {
    case PathKind::kNull: pathArg = nullptr; break;
    case PathKind::kMissingParent: path = folder + "/missing/out.rad"; pathArg = path.c_str(); break;
    case PathKind::kDirectory: mkdir(path.c_str(), 0700); break;
    case PathKind::kSymlink:
      if (symlink(linked.c_str(), path.c_str()) != 0) Fail("cannot make a link");
      break;
    default: break;
  }

  StartReports(cancelAt);
  if (pathChoice == 0) {
    Run(weightsArg, curvesArg, weightCount, width, height, inverseArg, pathArg,
        imageCount, imagesArg, progress);
  } else if (pathChoice == 1) {
    quorvel::RunMergePlain(weightsArg, curvesArg, weightCount, width, height,
                           inverseArg, pathArg, imageCount, imagesArg, progress);
  } else {
    // A level this CPU lacks runs the best below it.
    const quorvel::SimdLevel forced[] = {quorvel::SimdLevel::kScalar, quorvel::SimdLevel::kSse2,
                                         quorvel::SimdLevel::kAvx2, quorvel::SimdLevel::kNeon};
    quorvel::RunMerge(weightsArg, curvesArg, weightCount, width, height,
                      inverseArg, pathArg, imageCount, imagesArg, progress,
                      forced[pathChoice - 2]);
  }

  // What the call had to do.
  const bool doesNothing =
      imageCount < 0 || overflow || weightsArg == nullptr ||
      curvesArg == nullptr || curveArgs[0] == nullptr ||
      curveArgs[1] == nullptr || curveArgs[2] == nullptr ||
      (imageCount > 0 && inverseArg == nullptr) ||
      (imageCount > 0 && pixelCount > 0 && (imagesArg == nullptr || anyNullImage)) ||
      pathArg == nullptr;
  // In the fault build some allocations and stream operations fail: a failed
  // allocation ends the call without further reports, and any failure
  // leaves no file behind.
  const bool failed = AnyFaultFired();
  const bool allocationFailed = FaultFiredAt(kAllocationSite);
  const ReportLog& log = Reports();
  std::int64_t expectedReports = 0;
  bool cancelled = false;
  if (!doesNothing && progress != nullptr) {
    const std::int64_t interval = pixelCount / 100 > 0 ? pixelCount / 100 : 1;
    expectedReports = (pixelCount + interval - 1) / interval;
    if (cancelAt >= 0 && cancelAt < expectedReports) {
      expectedReports = cancelAt + 1;
      cancelled = true;
    }
    Check(allocationFailed ? log.count <= expectedReports
                           : log.count == expectedReports,
          "number of reports");
    for (int r = 0; r < log.count; ++r) {
      Check(log.steps[r] == r * interval, "reported step");
      Check(log.totals[r] == imageCount, "reported total");
    }
  } else {
    Check(log.count == 0, "a report from a call that must not report");
  }

  const long long records =
      doesNothing || cancelled || failed ? -1 : pixelCount * 12;
  switch (pathKind) {
    case PathKind::kFile:
      Check(RegularFileSize(path) == records, "output file after the call");
      if (records < 0) Check(!Exists(path), "something left at the output path");
      break;
    case PathKind::kNull:
      Check(!Exists(path), "a file without an output path");
      break;
    case PathKind::kMissingParent:
      Check(!Exists(folder + "/missing"), "the missing folder appeared");
      break;
    case PathKind::kDirectory:
      Check(IsDirectory(path), "the output directory is gone");
      break;
    case PathKind::kSymlink: {
      struct stat info;
      Check(lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode),
            "the output link is gone");
      // Through the link: a complete file, an emptied one after a cancel, or
      // none at all when the call did nothing.
      const long long size = RegularFileSize(linked);
      if (doesNothing) {
        Check(size == -1, "a call that does nothing created the linked file");
      } else if (failed) {
        Check(size <= 0, "a failed merge left records in the linked file");
      } else {
        Check(size == (cancelled ? 0 : pixelCount * 12), "the linked file");
      }
      break;
    }
  }

  CheckScratchHoldsOnly({"out.rad", "linked.rad"});

  // The records of a finished merge, value by value.
  const std::string written = pathKind == PathKind::kSymlink ? linked : path;
  if (!doesNothing && !cancelled && !failed &&
      (pathKind == PathKind::kFile || pathKind == PathKind::kSymlink)) {
    const MergeArguments args{weights, curveArgs, weightCount, pixelCount,
                              inverse, imageCount, pixels.data()};
    const std::vector<float> expected = ReferenceMerge(args);
    std::FILE* file = std::fopen(written.c_str(), "rb");
    if (file == nullptr) Fail("cannot read the output back");
    std::vector<float> got(expected.size());
    const std::size_t read = std::fread(got.data(), 4, got.size(), file);
    std::fclose(file);
    Check(read == got.size(), "short output file");
    for (std::size_t i = 0; i < got.size(); ++i) {
      const bool same = (std::isnan(got[i]) && std::isnan(expected[i])) ||
                        std::memcmp(&got[i], &expected[i], 4) == 0;
      Check(same, "a record differs from the independent reference");
    }
  }

  // Last, so that failures it meets in the fault build do not count as the
  // merge's.
  if (imageCount >= 0) CheckNeighbours(inverse, imageCount);

  std::free(weights);
  for (float* curve : curves) std::free(curve);
  std::free(inverse);
  for (std::uint8_t* image : owned) std::free(image);
  return 0;
}
