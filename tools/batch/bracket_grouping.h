// A card's files grouped into brackets: consecutive captures by their EXIF
// capture times and exposure times, or, for files without them, runs of a
// given length in the order of their names.
#ifndef QUORVEL_TOOLS_BATCH_BRACKET_GROUPING_H
#define QUORVEL_TOOLS_BATCH_BRACKET_GROUPING_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel_hdr {

// One file as the grouping sees it.
struct CaptureFile {
  std::string path;
  std::optional<std::int64_t> captured;  // seconds, the camera's clock
  std::optional<double> seconds;         // the exposure time
};

// The longest pause, beyond the previous frame's own exposure, between two
// frames of one bracket. A camera's bracket follows frame on frame within a
// second; DateTimeOriginal counts whole seconds, so two more allow for the
// clock's rounding and the card's writes.
constexpr std::int64_t kBracketPauseSeconds = 2;

// Pictures (PNG, JPEG) named by paths: each file itself, each folder's
// picture files (by their extension, not descending into subfolders), in
// the order of their names. A usage error for a path that does not exist
// and when nothing is found.
std::vector<std::string> FindPictureFiles(const std::vector<std::string>& paths);

// Reads each file's capture time and exposure time (EXIF).
std::vector<CaptureFile> ReadCaptures(const std::vector<std::string>& paths);

// The brackets, each a list of paths. Files with both EXIF times, ordered by
// capture time (then name), open a new bracket where the pause from the
// previous frame exceeds its exposure plus kBracketPauseSeconds or where an
// exposure time repeats one of the bracket's (the next bracket's sequence
// begins). Files without them are grouped by framesPerName in the order of
// their names, the last group holding what is left; with framesPerName 0
// they are a usage error that names the first such file.
std::vector<std::vector<std::string>> GroupBrackets(std::vector<CaptureFile> files,
                                                    int framesPerName);

}  // namespace quorvel_hdr

#endif
