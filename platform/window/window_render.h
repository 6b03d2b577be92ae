// The window's picture of the text screen, made without a window: the 40 x
// 25 cells with their glyphs and colours, the cursor block and the border,
// as 0xRRGGBB pixels. The SDL side only uploads what this produces, so every
// pixel can be checked in a test.
#pragma once

#include <span>
#include <vector>

#include "platform/text_screen.h"
#include "platform/widths.h"

namespace tavro::platform {

// A character set as the adapter holds it: glyph c at byte rows * c, one
// byte per scan line, bit 7 the leftmost dot. Codes past the end are blank.
struct GlyphSet {
  std::span<const u8> glyphs;
  int rows = 16;
};

// Where the pixels of the picture go. A dot of a glyph is dot_width x 1
// pixels at scale 1: the 40-column text mode shows each dot twice as wide as
// the 80-column one, which keeps the C64 glyphs square on a 16-line cell.
struct WindowGeometry {
  static constexpr int kBorderCells = 4;  // border on every side, in cells (32 dots, as the C64's)

  int scale = 1;
  int dot_width = 2;
  int cell_height = 16;  // scan lines per cell

  int cell_width_px() const { return 8 * dot_width * scale; }
  int cell_height_px() const { return cell_height * scale; }
  int border_x() const { return kBorderCells * cell_width_px(); }
  int border_y() const { return kBorderCells * cell_height_px(); }
  int width() const { return 2 * border_x() + TextScreen::kColumns * cell_width_px(); }
  int height() const { return 2 * border_y() + TextScreen::kRows * cell_height_px(); }
  // Top-left pixel of a cell (row and column 1-based).
  int cell_x(int column) const { return border_x() + (column - 1) * cell_width_px(); }
  int cell_y(int row) const { return border_y() + (row - 1) * cell_height_px(); }
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<u32> pixels;  // 0xRRGGBB, row by row

  // Where pixel (x, y) is in `pixels`; both lie inside the image.
  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
  }
  u32 at(int x, int y) const { return pixels[index(x, y)]; }
  // width x height: how many pixels there are.
  std::size_t area() const {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  }
};

// The whole picture: border in the EGA colour `border`, every cell's glyph
// in its attribute's colours, and the visible cursor as a block in the
// cell's foreground colour over its shape's scan lines. Scan lines past the
// glyphs' rows are blank (background), as on an adapter whose font is
// shorter than its cells.
Image render_screen(const TextScreen& screen, GlyphSet font, u8 border,
                    const WindowGeometry& geometry);

// The largest integer scale at which the picture fits into width x height
// pixels; at least 1.
int largest_scale(WindowGeometry geometry, int width, int height);

// The C64's picture, border included, in its own dots: 384 x 264.
inline constexpr int kPictureDotsWide = (2 * WindowGeometry::kBorderCells + TextScreen::kColumns) *
                                        8;
inline constexpr int kPictureDotsHigh = (2 * WindowGeometry::kBorderCells + TextScreen::kRows) * 8;
// Fewest pixels per dot: the scan lines of a 16-line cell stay apart.
inline constexpr int kLeastZoom = 2;

// The largest whole number of pixels per C64 dot at which the picture fits
// into width x height pixels; at least kLeastZoom. Each glyph row is two
// scan lines, so any such zoom maps every dot to a square of whole pixels.
int largest_zoom(int width, int height);

// Pixels per dot for dots_wide x dots_high in width x height pixels: the
// largest whole number from kLeastZoom on that fits; where not even that
// fits, the fraction that does, so nothing is ever cut off.
double fit_scale(int width, int height, int dots_wide, int dots_high);

// Where the picture goes in an output of width x height pixels: at the
// scale of fit_scale, centred; the rest shows the border colour.
struct PictureRect {
  int x = 0, y = 0, w = 0, h = 0;
  int zoom = kLeastZoom;  // whole pixels per dot, at least 1
  double scale = kLeastZoom;
};
PictureRect fit_picture(int width, int height);

// The editor's picture and a pane beside it on the right, `pane_width` x
// `pane_height` pixels of the pane's own, both at one scale (a pane pixel is
// a dot, as the C64's picture has them), centred together and on one
// horizontal middle line.
struct PairRects {
  PictureRect editor;
  PictureRect pane;
};
PairRects fit_pair(int width, int height, int pane_width, int pane_height);

// The size of a window that shows both at the scale that fits width x
// height (the display's usable area).
struct WindowSize {
  int width = 0, height = 0;
};
WindowSize pair_window_size(int width, int height, int pane_width, int pane_height);

}  // namespace tavro::platform
