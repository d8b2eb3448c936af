// A contact sheet: pictures side by side in a grid, each with a caption.
#ifndef QUORVEL_TOOLS_DEMO_CONTACT_SHEET_H
#define QUORVEL_TOOLS_DEMO_CONTACT_SHEET_H

#include <string>
#include <vector>

#include "imaging/image_types.h"

namespace quorvel_hdr {

struct SheetTile {
  RgbImage picture;
  std::string caption;
};

// Tiles go left to right, columns per row; every tile should have the size
// of the first. Captions are drawn with stb_easy_font below each tile.
RgbImage BuildContactSheet(const std::vector<SheetTile>& tiles, int columns);

}  // namespace quorvel_hdr

#endif
