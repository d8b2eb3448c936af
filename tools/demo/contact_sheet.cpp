#include "demo/contact_sheet.h"

#include <algorithm>
#include <cstring>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_easy_font.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace quorvel_hdr {
namespace {

constexpr int kGap = 6;
constexpr int kCaptionScale = 2;
constexpr int kCaptionHeight = 9 * kCaptionScale;
constexpr std::uint8_t kBackground = 32;

void FillRect(RgbImage& image, int x0, int y0, int x1, int y1, std::uint8_t value) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, image.width);
  y1 = std::min(y1, image.height);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      std::uint8_t* pixel = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 3];
      pixel[0] = pixel[1] = pixel[2] = value;
    }
  }
}

// stb_easy_font hands back axis-aligned quads of 4 vertices of 16 bytes
// (x, y, z as floats, then a colour); filling each quad draws the text.
void DrawCaption(RgbImage& image, int left, int top, const std::string& text) {
  std::vector<char> characters(text.begin(), text.end());
  characters.push_back('\0');
  std::vector<char> vertices(characters.size() * 300 + 1024);
  const int quads = stb_easy_font_print(0.0f, 0.0f, characters.data(), nullptr,
                                        vertices.data(),
                                        static_cast<int>(vertices.size()));
  for (int q = 0; q < quads; ++q) {
    float corner0[2], corner2[2];
    std::memcpy(corner0, &vertices[(q * 4 + 0) * 16], sizeof corner0);
    std::memcpy(corner2, &vertices[(q * 4 + 2) * 16], sizeof corner2);
    FillRect(image, left + static_cast<int>(corner0[0] * kCaptionScale),
             top + static_cast<int>(corner0[1] * kCaptionScale),
             left + static_cast<int>(corner2[0] * kCaptionScale),
             top + static_cast<int>(corner2[1] * kCaptionScale), 235);
  }
}

}  // namespace

RgbImage BuildContactSheet(const std::vector<SheetTile>& tiles, int columns) {
  if (tiles.empty() || columns <= 0) return RgbImage{};
  const int tileWidth = tiles[0].picture.width;
  const int tileHeight = tiles[0].picture.height;
  const int rows = (static_cast<int>(tiles.size()) + columns - 1) / columns;
  const int cellHeight = tileHeight + kCaptionHeight + kGap;
  RgbImage sheet = MakeRgbImage(kGap + columns * (tileWidth + kGap),
                                kGap + rows * cellHeight);
  std::fill(sheet.pixels.begin(), sheet.pixels.end(), kBackground);
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const int left = kGap + static_cast<int>(i % columns) * (tileWidth + kGap);
    const int top = kGap + static_cast<int>(i / columns) * cellHeight;
    const RgbImage& picture = tiles[i].picture;
    const int copyWidth = std::min(picture.width, tileWidth);
    const int copyHeight = std::min(picture.height, tileHeight);
    for (int y = 0; y < copyHeight; ++y) {
      std::memcpy(&sheet.pixels[(static_cast<std::size_t>(top + y) * sheet.width + left) * 3],
                  &picture.pixels[static_cast<std::size_t>(y) * picture.width * 3],
                  static_cast<std::size_t>(copyWidth) * 3);
    }
    DrawCaption(sheet, left + 2, top + tileHeight + 3, tiles[i].caption);
  }
  return sheet;
}

}  // namespace quorvel_hdr
