#include "workflow/picture_steps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "pictures/exif_exposure.h"
#include "pictures/picture_codecs.h"
#include "pictures/exr_file.h"
#include "pictures/picture_files.h"
#include "pictures/picture_signatures.h"
#include "pictures/radiance_file.h"
#include "support/messages.h"
#include "support/file_checks.h"
#include "support/phase_timer.h"
#include "support/tool_error.h"
#include "support/worker_threads.h"

namespace quorvel_hdr {

std::vector<RgbImage> LoadPictures(const std::vector<std::string>& files, bool lenient) {
  std::vector<RgbImage> images(files.size());
  std::vector<std::string> damage(files.size());
  std::vector<std::exception_ptr> failures(files.size());
  const DamagedPictures damaged = lenient ? DamagedPictures::kRead : DamagedPictures::kRefuse;
  PhaseScope phase(Phase::kDecode);
  ParallelFor(static_cast<std::int64_t>(files.size()), 1,
              [&](std::int64_t begin, std::int64_t end) {
                for (std::int64_t i = begin; i < end; ++i) {
                  try {
                    images[i] = LoadRgb8(files[i], damaged, &damage[i]);
                  } catch (...) {
                    failures[i] = std::current_exception();
                  }
                }
              });
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (failures[i]) std::rethrow_exception(failures[i]);
    if (!damage[i].empty()) Warn(files[i] + " is damaged (" + damage[i] + "); " +
                                 "read as far as it goes, as --lenient asks");
  }
  return images;
}

std::vector<ExposureTime> ExposureTimesFromExif(const std::vector<std::string>& files) {
  std::vector<ExposureTime> times;
  for (const std::string& file : files) {
    const std::optional<ExposureTime> time = ReadExifExposureTime(file);
    if (!time) Fail(file + " has no EXIF exposure time; give the times with --times");
    times.push_back(*time);
  }
  return times;
}

void RequireOneSize(const std::vector<RgbImage>& images, const std::vector<std::string>& files) {
  for (std::size_t i = 0; i < images.size(); ++i) {
    const RgbImage& first = images.front();
    if (images[i].width != first.width || images[i].height != first.height) {
      Fail(files[i] + " is " + std::to_string(images[i].width) + "x" +
           std::to_string(images[i].height) + " but " + files.front() + " is " +
           std::to_string(first.width) + "x" + std::to_string(first.height) +
           "; every exposure must have the same size");
    }
  }
}

PictureKind KindOf(const std::string& path) {
  const std::string extension = ExtensionOf(path);
  if (extension == ".png" || extension == ".jpg" || extension == ".jpeg") {
    return PictureKind::kRgb8;
  }
  if (extension == ".hdr") return PictureKind::kHdr;
  if (extension == ".exr") return PictureKind::kExr;
  if (extension == ".radiance") return PictureKind::kRadiance;
  return PictureKind::kUnknown;
}

FloatImage LoadRadiance(const std::string& path, PictureKind kind, int width, int height,
                        bool lenient) {
  PhaseScope phase(Phase::kDecode);
  if (kind == PictureKind::kRadiance) return ReadRadianceFile(path, width, height);
  if (kind != PictureKind::kHdr && kind != PictureKind::kExr) {
    Fail("cannot read " + path + " as radiance: name an .hdr, .exr or .radiance file");
  }
  // The name says radiance; the first bytes say which reader.
  const std::vector<std::uint8_t> signature = ReadSignature(path);
  const PictureFormat format = SniffPictureFormat(signature);
  if (format == PictureFormat::kExr) {
    if (!ExrReadable()) {
      Fail("cannot read " + path + ": it is an OpenEXR file, and this quorvel-hdr was built "
           "without OpenEXR");
    }
    return ReadExr(path, WorkerCount());
  }
  if (format != PictureFormat::kHdr) {
    Fail("cannot read " + path + ": it is not a Radiance .hdr or OpenEXR file; it appears to "
         "be " + WhatItAppearsToBe(signature.data(), signature.size()));
  }
  std::string damage;
  FloatImage image =
      LoadHdr(path, lenient ? DamagedPictures::kRead : DamagedPictures::kRefuse, &damage);
  if (!damage.empty()) {
    Warn(path + " is damaged (" + damage + "); read as far as it goes, as --lenient asks");
  }
  return image;
}

ExrWriteReport WriteExrPicture(const std::string& path, const FloatImage& radiance,
                               ExrPixelType type) {
  ExrWriteOptions options;
  options.pixelType = type;
  options.threads = WorkerCount();
  return WriteExr(path, radiance.pixels.data(), radiance.width, radiance.height, options);
}

void WarnAboutClampedSamples(const std::string& path, const ExrWriteReport& report) {
  if (report.clampedSamples == 0) return;
  Warn(path + ": " + std::to_string(report.clampedSamples) +
       " samples lie beyond the range of half floats (65504) and were written as the "
       "largest half; --exr-float keeps them");
}

int DerivedSide(double exact) {
  if (!(exact <= 1e9)) FailUsage("resize: the result would be far too large");
  return std::max(1, static_cast<int>(std::lround(exact)));
}

void FitSize(int sourceWidth, int sourceHeight, int& width, int& height) {
  if (width == 0 && sourceHeight > 0) {
    width = DerivedSide(static_cast<double>(height) * sourceWidth / sourceHeight);
  } else if (height == 0 && sourceWidth > 0) {
    height = DerivedSide(static_cast<double>(width) * sourceHeight / sourceWidth);
  }
}

void PrintVerboseReport() {
  std::printf("%s; %d threads for the host's own work\n", PictureCodecNames().c_str(),
              WorkerCount());
  PrintPhaseTimes();
}

PictureWriting WritingFor(int jpegQuality, const std::string& referenceFile) {
  PictureWriting writing;
  writing.jpegQuality = jpegQuality;
  if (!referenceFile.empty()) writing.captureTime = CaptureTimeOf(referenceFile);
  return writing;
}

}  // namespace quorvel_hdr
