#include "platform/window/window_render.h"

#include <algorithm>
#include <cmath>

#include "platform/video.h"

namespace tavro::platform {

namespace {

// The dots of one scan line of a cell: the glyph's row, or a full row where
// the cursor block covers the line.
u8 cell_line_bits(const TextScreen& screen, GlyphSet font, int row, int column, int line) {
  const Cursor& cursor = screen.cursor();
  if (cursor.visible && cursor.row == row && cursor.column == column && line >= cursor.first_line &&
      line <= cursor.last_line)
    return 0xff;
  if (line >= font.rows) return 0;
  const std::size_t at = static_cast<std::size_t>(font.rows) * screen.cell(row, column).ch +
                         static_cast<std::size_t>(line);
  return at < font.glyphs.size() ? font.glyphs[at] : 0;
}

void draw_cell(Image& image, const TextScreen& screen, GlyphSet font, const WindowGeometry& g,
               int row, int column) {
  const Cell& cell = screen.cell(row, column);
  const u32 fg = pc_colour_rgb(cell.foreground());
  const u32 bg = pc_colour_rgb(cell.background());
  const int dot = g.dot_width * g.scale;
  const int x0 = g.cell_x(column);
  for (int line = 0; line < g.cell_height; ++line) {
    u8 bits = cell_line_bits(screen, font, row, column, line);
    int y0 = g.cell_y(row) + line * g.scale;
    u32* out = &image.pixels[image.index(x0, y0)];
    for (int bit = 0; bit < 8; ++bit) {
      u32 colour = (bits & (0x80 >> bit)) ? fg : bg;
      std::fill_n(out + bit * dot, dot, colour);
    }
    // The other pixel rows of this scan line repeat the first.
    for (int repeat = 1; repeat < g.scale; ++repeat)
      std::copy_n(out, g.cell_width_px(), out + repeat * image.width);
  }
}

}  // namespace

Image render_screen(const TextScreen& screen, GlyphSet font, u8 border,
                    const WindowGeometry& geometry) {
  Image image;
  image.width = geometry.width();
  image.height = geometry.height();
  image.pixels.assign(image.area(), ega_rgb(border));
  for (int row = 1; row <= TextScreen::kRows; ++row)
    for (int column = 1; column <= TextScreen::kColumns; ++column)
      draw_cell(image, screen, font, geometry, row, column);
  return image;
}

int largest_scale(WindowGeometry geometry, int width, int height) {
  int scale = 1;
  for (;;) {
    geometry.scale = scale + 1;
    if (geometry.width() > width || geometry.height() > height) return scale;
    ++scale;
  }
}

int largest_zoom(int width, int height) {
  return std::max({kLeastZoom, std::min(width / kPictureDotsWide, height / kPictureDotsHigh)});
}

double fit_scale(int width, int height, int dots_wide, int dots_high) {
  if (dots_wide <= 0 || dots_high <= 0) return kLeastZoom;
  int whole = std::min(width / dots_wide, height / dots_high);
  if (whole >= kLeastZoom) return whole;
  double fraction = std::min(static_cast<double>(width) / dots_wide,
                             static_cast<double>(height) / dots_high);
  return std::max(fraction, 1.0 / 64);  // a window of nothing still has a picture
}

namespace {

int scaled(double scale, int dots) { return static_cast<int>(std::lround(scale * dots)); }

int pair_dots_high(int pane_height) { return std::max(kPictureDotsHigh, pane_height); }

PictureRect rect(double scale, int x, int y, int dots_wide, int dots_high) {
  PictureRect r;
  r.scale = scale;
  r.zoom = std::max(1, static_cast<int>(scale));
  r.x = x;
  r.y = y;
  r.w = scaled(scale, dots_wide);
  r.h = scaled(scale, dots_high);
  return r;
}

}  // namespace

PictureRect fit_picture(int width, int height) {
  double scale = fit_scale(width, height, kPictureDotsWide, kPictureDotsHigh);
  PictureRect r = rect(scale, 0, 0, kPictureDotsWide, kPictureDotsHigh);
  r.x = (width - r.w) / 2;
  r.y = (height - r.h) / 2;
  return r;
}

PairRects fit_pair(int width, int height, int pane_width, int pane_height) {
  const int wide = kPictureDotsWide + std::max(pane_width, 0);
  const int high = pair_dots_high(pane_height);
  const double scale = fit_scale(width, height, wide, high);
  const int left = (width - scaled(scale, wide)) / 2;
  const int top = (height - scaled(scale, high)) / 2;
  PairRects r;
  // Centred on one line: the C64's picture has as much border above its
  // text as below, so the two text areas line up.
  r.editor = rect(scale, left, top + scaled(scale, high - kPictureDotsHigh) / 2, kPictureDotsWide,
                  kPictureDotsHigh);
  r.pane = rect(scale, left + r.editor.w, top + scaled(scale, high - pane_height) / 2, pane_width,
                pane_height);
  return r;
}

WindowSize pair_window_size(int width, int height, int pane_width, int pane_height) {
  const int wide = kPictureDotsWide + std::max(pane_width, 0);
  const int high = pair_dots_high(pane_height);
  const double scale = fit_scale(width, height, wide, high);
  return {scaled(scale, wide), scaled(scale, high)};
}

}  // namespace tavro::platform
