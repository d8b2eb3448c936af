// Pictures and radiance files read and written as every command and the
// merge's pipeline do: side by side, with damage, sizes and EXIF checked.
#ifndef QUORVEL_TOOLS_WORKFLOW_PICTURE_STEPS_H
#define QUORVEL_TOOLS_WORKFLOW_PICTURE_STEPS_H

#include <string>
#include <vector>

#include "imaging/image_types.h"
#include "pictures/exr_file.h"
#include "pictures/picture_codecs.h"
#include "support/exposure_time.h"

namespace quorvel_hdr {

// The cubic kernel's parameter a where none is given: Keys' choice, whose
// kernel reproduces quadratics.
constexpr float kDefaultCubic = -0.5f;

// Decodes the PNG or JPEG files side by side. The failures and damage are
// then gone through in the order of the files, so an error names the same
// file, for the same reason, as a plain loop would, and the warnings come
// in order. A damaged file is an error unless lenient, which reads it as
// far as it goes and warns.
std::vector<RgbImage> LoadPictures(const std::vector<std::string>& files, bool lenient);

// Each file's EXIF exposure time; fails for a file that has none.
std::vector<ExposureTime> ExposureTimesFromExif(const std::vector<std::string>& files);

// Fails, naming the files, unless every picture has the size of the first.
void RequireOneSize(const std::vector<RgbImage>& images, const std::vector<std::string>& files);

// What a file holds, by its extension: an 8-bit picture (.png, .jpg,
// .jpeg) or radiance (.hdr, .exr, .radiance).
enum class PictureKind { kRgb8, kHdr, kExr, kRadiance, kUnknown };
PictureKind KindOf(const std::string& path);

// Radiance from an .hdr, an .exr or a radiance file; a radiance file does
// not store its size, so it must be width x height. An .hdr or .exr is
// read by what its first bytes say it is; an .hdr cut short or damaged is
// an error unless lenient, which reads its whole rows and warns.
FloatImage LoadRadiance(const std::string& path, PictureKind kind, int width, int height,
                        bool lenient);

// Writes radiance as an OpenEXR file (PIZ, on the worker threads) and
// returns what the writer reports; WarnAboutClampedSamples says, once the
// file is written, what half floats could not hold.
ExrWriteReport WriteExrPicture(const std::string& path, const FloatImage& radiance,
                               ExrPixelType type);
void WarnAboutClampedSamples(const std::string& path, const ExrWriteReport& report);

// A target size: at most one of width and height may be 0 and is then
// derived from the source's aspect ratio.
void FitSize(int sourceWidth, int sourceHeight, int& width, int& height);

// A side worked out from a scale or an aspect ratio, at least 1; a usage
// error when it would be absurdly large.
int DerivedSide(double exact);

// How a command writes its JPEG or PNG: the quality --jpeg-quality gave
// (the default without it) and the capture time of the frame named by
// referenceFile ("" for none, or a file without one).
PictureWriting WritingFor(int jpegQuality, const std::string& referenceFile);

// --verbose: the picture libraries and thread count in use, then where the
// time went.
void PrintVerboseReport();

}  // namespace quorvel_hdr

#endif
