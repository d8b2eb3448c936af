// Response tables as text, in the layout the tool's --response option
// reads: '#' comment lines, then 256 lines of three numbers, the response
// of channels 0, 1 and 2 at codes 0 to 255.
#ifndef QUORVEL_TOOLS_CALIBRATION_RESPONSE_FILE_H
#define QUORVEL_TOOLS_CALIBRATION_RESPONSE_FILE_H

#include <string>

#include "imaging/camera_tables.h"
#include "imaging/image_types.h"

namespace quorvel_hdr {
namespace imaging {

// The file's text. Each line of `comment` becomes a '#' line at the top.
// Every value is written with 9 significant digits, which reads back as the
// same float.
std::string FormatResponseTable(const ResponseCurves& curves, const std::string& comment);

// Writes that text to path, creating or replacing the file; throws
// std::runtime_error naming the file when it cannot be written in full.
void WriteResponseFile(const std::string& path, const ResponseCurves& curves,
                       const std::string& comment);

}  // namespace imaging
}  // namespace quorvel_hdr

#endif
