// The steps of a merge that the merge, calibrate and demo commands take
// alike, around the library's merge: the series in the merge's order, its
// alignment and the cut to the frames' overlap, the camera's response from
// the series, and the pixels no exposure weighs.
#ifndef QUORVEL_TOOLS_WORKFLOW_MERGE_STEPS_H
#define QUORVEL_TOOLS_WORKFLOW_MERGE_STEPS_H

#include <string>
#include <vector>

#include "alignment/frame_alignment.h"
#include "calibration/calibration_samples.h"
#include "imaging/camera_tables.h"
#include "imaging/image_types.h"
#include "library/library_loader.h"
#include "pictures/exr_file.h"
#include "pictures/picture_codecs.h"
#include "repair/unweighted_pixels.h"
#include "support/exposure_time.h"
#include "support/pending_outputs.h"

namespace quorvel_hdr {

// A bracketed series in the merge's order, longest exposure first: the
// merge's consistency test compares each frame only with its neighbour in
// exposure on the way towards frame 0, so with frame 0 at one end of the
// series every other frame has one.
struct Bracket {
  std::vector<RgbImage> frames;
  std::vector<ExposureTime> times;
  std::vector<std::string> names;  // for messages: the files, say
  std::vector<double> Seconds() const;
  imaging::ExposureSeries Series() const;
  int Width() const { return frames.empty() ? 0 : frames[0].width; }
  int Height() const { return frames.empty() ? 0 : frames[0].height; }
};

// The frames, their times and names in any order, sorted longest first
// (equal times keep their order).
Bracket InMergeOrder(std::vector<RgbImage> frames, const std::vector<ExposureTime>& times,
                     const std::vector<std::string>& names);

// Where each of the frames as given goes in the merge's order: position
// MergeOrder(times)[k] of the given frames is the bracket's frame k.
std::vector<std::size_t> MergeOrder(const std::vector<ExposureTime>& times);

// Notes each frame's name and exposure time, in the bracket's order.
void NoteFrames(const Bracket& bracket);

// The least agreement beyond chance (SeriesAlignment::evidence) at which a
// frame counts as showing its neighbour's scene. Frames of one scene score
// 0.95 to 1 on the synthetic series, with noise, three curves and six stops
// between neighbours; a frame mirrored left to right scores 0.3 on the
// demo's scene (its horizon still matches), an unrelated one 0.05.
constexpr double kLeastEvidence = 0.5;

// Where the frames were found and what is left of them.
struct BracketAlignment {
  imaging::SeriesAlignment series;  // shifts and evidence, per frame of the bracket
  int left = 0, top = 0, width = 0, height = 0;  // the overlap, in the reference's pixels
};

// Aligns every frame onto the middle exposure (Ward's median threshold
// bitmaps) and cuts the bracket to the part every frame covers. Notes each
// frame's shift and evidence (report); fails, naming the frame and its
// neighbour, for a frame whose evidence is below kLeastEvidence (its shift
// would be a guess) unless told to keep such frames where they are found
// (the demo's and the benchmark's series, whose truth is known), and when
// the frames share no pixel.
BracketAlignment AlignBracket(Bracket& bracket, bool report, bool refuseUnmatched = true);

// Makes every frame show the reference frame's scene where something
// moved (ghosts/ghost_removal.h), with the tables the merge will use;
// reference is the bracket's frame, -1 to choose the best exposed over what
// moved. Notes the reference and each frame's treated area (report); writes
// the mask as a grey picture to maskPath among the pending outputs unless
// maskPath is empty.
void RemoveBracketGhosts(Bracket& bracket, const CameraTables& tables, int reference,
                         PendingOutputs& pending, const std::string& maskPath, bool report);

enum class CalibrationMethod { kDebevec, kRobertson };

// "debevec", "robertson"; false for another name.
bool CalibrationMethodNamed(const std::string& name, CalibrationMethod& method);
// The method --method names (Debevec when name is empty); a usage error of
// `command` for another name.
CalibrationMethod ParseCalibrationMethod(const std::string& command, const std::string& name);
const char* CalibrationMethodName(CalibrationMethod method);

// The camera's response, recovered from the bracket; notes what each
// channel learnt from (report). Fails, saying what it lacks, in a build
// without the solvers, and when the series cannot determine a curve.
ResponseCurves CalibrateBracket(const Bracket& bracket, CalibrationMethod method, bool report);

// A response file as --response reads it, with the plot of its three curves
// beside it as a PNG, both among the pending outputs.
void WriteResponseFiles(PendingOutputs& pending, const std::string& tablePath,
                        const std::string& plotPath, const ResponseCurves& curves,
                        const std::string& comment);

// The plot's file for a response file: its name with the extension (if any)
// replaced by .png.
std::string ResponsePlotPath(const std::string& tablePath);

// Counts the pixels of radiance (the merge of bracket with tables) that no
// exposure weighs and, when repair is asked, repairs them; notes the count
// and what was done (report).
imaging::UnweightedPixels RepairUnweighted(const Bracket& bracket, const CameraTables& tables,
                                           FloatImage& radiance, bool repair, bool report);

// The files a merge writes.
struct MergeOutputs {
  std::string radiance;       // the merge's own file
  std::string hdr;            // Radiance RGBE
  std::string exr;            // OpenEXR
  std::string preview;        // tone-mapped PNG
  std::string jpegPreview;    // the same as a JPEG
  std::string responseTable;  // a calibrated response, when there is one
  std::string responsePlot;
  std::vector<std::string> All() const;
};

// The names --outputs takes, comma-separated: radiance (PREFIX.radiance),
// hdr (PREFIX.hdr), exr (PREFIX.exr), preview (PREFIX-preview.png),
// jpeg-preview (PREFIX-preview.jpg), and all (every one but the JPEG
// preview).
constexpr const char* kMergeOutputNames = "radiance, hdr, exr, preview, jpeg-preview, all";
// What a photographer keeps of a merge: the OpenEXR file and the preview.
std::string DefaultMergeOutputs();

// The files chosen (an --outputs list) for PREFIX and, when calibrated,
// PREFIX-response.txt and PREFIX-response.png. A usage error for a name
// not in kMergeOutputNames or an empty list.
MergeOutputs MergeOutputsFor(const std::string& prefix, bool calibrated,
                             const std::string& chosen = "all");

// Merges the bracket with the library into radiancePath and reads the
// result back; then counts the pixels no exposure weighs and, when repair
// is asked, repairs them, in the file too (rewritten whole, beside it and
// renamed, when a pixel changed). Notes the count (report); found, when
// given, receives it.
FloatImage MergeBracket(const QuorvelExports& exports, const Bracket& bracket,
                        const CameraTables& tables, const std::string& radiancePath, bool repair,
                        bool report, imaging::UnweightedPixels* found = nullptr);

// The widest preview `merge` writes.
constexpr int kPreviewWidth = 1024;

// Writes the merged radiance as outputs.hdr and outputs.exr, and its preview,
// tone-mapped with the default operator and rescaled to at most
// previewWidth wide, as outputs.preview and outputs.jpegPreview (as
// writing says); the .exr and the .hdr are encoded while the preview is
// made. Each output left empty is not written. Warns when the build has no
// OpenEXR and the .hdr stands in for it, and when half floats clipped
// samples. All are among the pending outputs.
void WriteMergedPictures(PendingOutputs& pending, const QuorvelExports& exports,
                         const FloatImage& radiance, const MergeOutputs& outputs,
                         ExrPixelType exrType, int previewWidth,
                         const PictureWriting& writing = PictureWriting{});

}  // namespace quorvel_hdr

#endif
