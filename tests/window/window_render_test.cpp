// The window's picture, made without a window: glyph dots, colours, border,
// cursor block and scale.
#include "platform/window/window_render.h"

#include <gtest/gtest.h>

#include "glyph_fixture.h"
#include "platform/video.h"

namespace tavro::platform {
namespace {

using fixtures::dots_of;
using fixtures::glyph_row;
using fixtures::kGlyphA;
using fixtures::kStairs;
using fixtures::row_of;
using fixtures::stretched_font;

constexpr u32 kYellow = 0xffff55, kBlack = 0x000000, kBlue = 0x0000aa;

class RenderTest : public ::testing::Test {
 protected:
  RenderTest() {
    screen.color(14, 0);  // yellow on black
    screen.cls();
  }
  Image render(int rows = 16, u8 border = 5, int scale = 1) {
    font = stretched_font(rows);
    geometry.cell_height = rows;
    geometry.scale = scale;
    return render_screen(screen, GlyphSet{font, rows}, border, geometry);
  }

  TextScreen screen;
  std::vector<u8> font;
  WindowGeometry geometry;
};

TEST_F(RenderTest, SixteenLineCellShowsEveryGlyphRowTwice) {
  screen.locate(1, 1);
  screen.print("AB");
  Image image = render(16);
  for (int line = 0; line < 16; ++line) {
    EXPECT_EQ(dots_of(image, geometry, 1, 1, line, kYellow), row_of(kGlyphA, line / 2))
        << "line " << line;
    EXPECT_EQ(dots_of(image, geometry, 1, 2, line, kYellow), row_of(kStairs, line / 2))
        << "line " << line;
  }
}

TEST_F(RenderTest, FourteenLineCellShowsFirstAndLastRowOnce) {
  screen.locate(2, 1);
  screen.print("B");
  screen.locate(3, 1);
  screen.print("A");
  Image image = render(14);
  const int expected_rows[14] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7};
  for (int line = 0; line < 14; ++line) {
    EXPECT_EQ(dots_of(image, geometry, 2, 1, line, kYellow), row_of(kStairs, expected_rows[line]))
        << "line " << line;
    EXPECT_EQ(glyph_row(14, line), expected_rows[line]);
  }
  // The cells are 14 lines high: the next row starts with the "A"'s top.
  EXPECT_EQ(geometry.cell_y(3) - geometry.cell_y(2), 14);
  EXPECT_EQ(dots_of(image, geometry, 3, 1, 0, kYellow), kGlyphA[0]);
  EXPECT_EQ(image.height, 2 * geometry.border_y() + 25 * 14);
}

TEST_F(RenderTest, CellColoursComeFromTheAttribute) {
  struct Case {
    u8 attr;
    u32 fg, bg;
  };
  const Case cases[] = {
      {0x1e, 0xffff55, 0x0000aa},  // yellow on blue
      {0x70, 0x000000, 0xaaaaaa},  // black on light grey (colour set 5)
      {0x29, 0x5555ff, 0x00aa00},  // light blue on green
      {0xd4, 0xaa0000, 0xaa00aa},  // bit 7 (blink) is not part of the background
  };
  for (const Case& c : cases) {
    screen.cell(5, 10) = Cell{'A', c.attr};
    Image image = render();
    EXPECT_EQ(dots_of(image, geometry, 5, 10, 6, c.fg), kGlyphA[3]) << int(c.attr);
    // The dots that are not set show the background.
    EXPECT_EQ(image.at(geometry.cell_x(10), geometry.cell_y(5) + 6), c.bg) << int(c.attr);
  }
}

TEST_F(RenderTest, BorderHasTheEgaColourAllAround) {
  struct Case {
    u8 ega;
    u32 rgb;
  };
  const Case cases[] = {{5, 0xaa00aa},  {0x39, 0x5555ff}, {58, 0x55ff55},
                        {56, 0x555555}, {52, 0xff5500},   {1, kBlue}};
  for (const Case& c : cases) {
    Image image = render(16, c.ega);
    const int right = image.width - 1, bottom = image.height - 1;
    EXPECT_EQ(image.at(0, 0), c.rgb);
    EXPECT_EQ(image.at(right, bottom), c.rgb);
    // Right up to the cells on each side, and no further.
    EXPECT_EQ(image.at(geometry.border_x() - 1, geometry.border_y()), c.rgb);
    EXPECT_EQ(image.at(geometry.cell_x(40) + geometry.cell_width_px(), geometry.cell_y(25)), c.rgb);
    EXPECT_EQ(image.at(geometry.border_x(), geometry.border_y() - 1), c.rgb);
    EXPECT_EQ(image.at(geometry.border_x(), geometry.cell_y(25) + 16), c.rgb);
    EXPECT_EQ(image.at(geometry.border_x(), geometry.border_y()), kBlack) << "the first cell";
  }
}

TEST_F(RenderTest, BorderIsFourCellsWide) {
  Image image = render();
  EXPECT_EQ(geometry.border_x(), 4 * 16);
  EXPECT_EQ(geometry.border_y(), 4 * 16);
  EXPECT_EQ(image.width, 64 + 40 * 16 + 64);
  EXPECT_EQ(image.height, 64 + 25 * 16 + 64);
}

TEST_F(RenderTest, CursorIsABlockOverItsScanLinesInTheForeground) {
  screen.cell(3, 7) = Cell{'B', 0x1e};  // yellow on blue
  screen.set_cursor(3, 7);
  screen.cursor_shape(1, 7);
  screen.show_cursor(true);
  Image image = render();
  for (int line = 0; line < 16; ++line) {
    u8 expected = line >= 1 && line <= 7 ? 0xff : row_of(kStairs, line / 2);
    EXPECT_EQ(dots_of(image, geometry, 3, 7, line, kYellow), expected) << "line " << line;
  }
  // Its neighbours carry no block.
  EXPECT_EQ(dots_of(image, geometry, 3, 8, 4, kYellow), 0);
  EXPECT_EQ(dots_of(image, geometry, 2, 7, 4, kYellow), 0);
}

TEST_F(RenderTest, HiddenCursorDrawsNothing) {
  screen.set_cursor(3, 7);
  screen.cursor_shape(1, 7);
  screen.show_cursor(false);
  Image image = render();
  for (int line = 0; line < 16; ++line) EXPECT_EQ(dots_of(image, geometry, 3, 7, line, kYellow), 0);
}

TEST_F(RenderTest, ScaleTwoRepeatsEveryPixelTwiceEachWay) {
  screen.locate(1, 1);
  screen.print("AB");
  screen.set_cursor(1, 2);
  screen.cursor_shape(1, 7);
  screen.show_cursor(true);
  Image one = render(16, 0x39, 1);
  WindowGeometry g1 = geometry;
  Image two = render(16, 0x39, 2);
  ASSERT_EQ(two.width, 2 * one.width);
  ASSERT_EQ(two.height, 2 * one.height);
  for (int y = 0; y < two.height; ++y)
    for (int x = 0; x < two.width; ++x)
      if (two.at(x, y) != one.at(x / 2, y / 2)) FAIL() << "pixel " << x << "," << y;
  EXPECT_EQ(geometry.cell_x(2), 2 * g1.cell_x(2));
  EXPECT_EQ(dots_of(two, geometry, 1, 1, 5, kYellow), kGlyphA[2]);
}

TEST_F(RenderTest, CodesWithoutGlyphsAreBlank) {
  screen.cell(1, 1) = Cell{'A', 0x0e};
  geometry.cell_height = 16;
  Image empty = render_screen(screen, GlyphSet{{}, 16}, 5, geometry);
  const std::vector<u8> short_font(65 * 16, 0xff);  // codes 0 to 64 only
  Image partial = render_screen(screen, GlyphSet{short_font, 16}, 5, geometry);
  for (int line = 0; line < 16; ++line) {
    EXPECT_EQ(dots_of(empty, geometry, 1, 1, line, kYellow), 0);
    EXPECT_EQ(dots_of(partial, geometry, 1, 1, line, kYellow), 0);
  }
  EXPECT_EQ(dots_of(partial, geometry, 1, 2, 0, kYellow), 0xff)
      << "a space, code 32, has a glyph here";
}

TEST_F(RenderTest, FontShorterThanTheCellLeavesTheLinesBelowBlank) {
  screen.cell(1, 1) = Cell{'A', 0x0e};
  const std::vector<u8> font8(256 * 8, 0xff);
  Image image = render_screen(screen, GlyphSet{font8, 8}, 5, geometry);
  EXPECT_EQ(dots_of(image, geometry, 1, 1, 7, kYellow), 0xff);
  EXPECT_EQ(dots_of(image, geometry, 1, 1, 8, kYellow), 0);
  EXPECT_EQ(dots_of(image, geometry, 1, 1, 15, kYellow), 0);
}

TEST(LargestScale, IsTheLargestThatFits) {
  WindowGeometry g;
  g.scale = 2;
  const int w2 = g.width(), h2 = g.height();
  EXPECT_EQ(largest_scale(g, w2, h2), 2);
  EXPECT_EQ(largest_scale(g, w2 - 1, h2), 1);
  EXPECT_EQ(largest_scale(g, w2, h2 - 1), 1);
  EXPECT_EQ(largest_scale(g, 100, 100), 1) << "never below 1";
  g.scale = 3;
  EXPECT_EQ(largest_scale(g, 3840, 2160), 4);
}

struct FitCase {
  const char* name;
  int width, height;
  PictureRect want;
};

class FitPicture : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitPicture, LargestWholeZoomCentred) {
  const FitCase& c = GetParam();
  PictureRect r = fit_picture(c.width, c.height);
  EXPECT_EQ(r.zoom, c.want.zoom);
  EXPECT_EQ(r.x, c.want.x);
  EXPECT_EQ(r.y, c.want.y);
  EXPECT_EQ(r.w, c.want.w);
  EXPECT_EQ(r.h, c.want.h);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FitPicture,
    ::testing::Values(FitCase{"exact_at_two", 768, 528, {0, 0, 768, 528, 2}},
                      FitCase{"full_hd_usable", 1920, 1040 - 48, {384, 100, 1152, 792, 3}},
                      FitCase{"wide_letterbox", 2000, 528, {616, 0, 768, 528, 2}},
                      FitCase{"one_short_of_three", 1151, 792, {191, 132, 768, 528, 2}},
                      FitCase{"below_two_scaled_down_whole", 100, 100, {0, 15, 100, 69, 1}},
                      FitCase{"one_short_of_two", 767, 528, {0, 0, 767, 527, 1}},
                      FitCase{"four_k", 3840, 2160, {384, 24, 3072, 2112, 8}}),
    [](const ::testing::TestParamInfo<FitCase>& param) { return std::string(param.param.name); });

// The editor's picture and the C64's pane (384 x 272, text 36 lines down)
// at one scale: inside the output whatever its size, side by side, centred,
// their text areas on one line; a whole zoom wherever one fits.
TEST(FitPair, BothWholeCentredAndAligned) {
  constexpr int kPaneW = 384, kPaneH = 272, kPaneTextTop = 36;
  struct Case {
    int width, height;
    double scale;
  };
  for (const Case& c : {Case{1920, 1032, 2}, Case{1900, 1000, 2}, Case{3840, 2112, 5},
                        Case{1280, 672, 1280.0 / 768}, Case{800, 552, 800.0 / 768},
                        Case{300, 200, 300.0 / 768}, Case{1536, 544, 2}}) {
    PairRects r = fit_pair(c.width, c.height, kPaneW, kPaneH);
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_DOUBLE_EQ(r.editor.scale, c.scale);
    EXPECT_DOUBLE_EQ(r.pane.scale, c.scale);
    EXPECT_GE(r.editor.x, 0);
    EXPECT_GE(r.pane.y, 0);
    EXPECT_GE(r.editor.y, 0);
    EXPECT_LE(r.pane.x + r.pane.w, c.width) << "never cut off";
    EXPECT_LE(r.pane.y + r.pane.h, c.height);
    EXPECT_LE(r.editor.y + r.editor.h, c.height);
    EXPECT_EQ(r.pane.x, r.editor.x + r.editor.w) << "side by side";
    EXPECT_NEAR(r.editor.x, c.width - (r.pane.x + r.pane.w), 1) << "centred";
    EXPECT_NEAR(r.editor.w, r.pane.w, 1) << "one scale: both 384 dots wide";
    double editor_text = r.editor.y + 32 * c.scale, pane_text = r.pane.y + kPaneTextTop * c.scale;
    EXPECT_NEAR(editor_text, pane_text, 1) << "the text areas line up";
  }
}

TEST(FitPair, TheWindowOpensAtTheScaleThatFitsTheUsableArea) {
  struct Case {
    int width, height;
    WindowSize want;
  };
  for (const Case& c : {Case{1920, 1080 - 48, {1536, 544}}, Case{1280, 720 - 48, {1280, 453}},
                        Case{800, 600 - 48, {800, 283}}, Case{2560, 1440 - 48, {2304, 816}}}) {
    WindowSize got = pair_window_size(c.width, c.height, 384, 272);
    EXPECT_EQ(got.width, c.want.width) << c.width;
    EXPECT_EQ(got.height, c.want.height) << c.width;
  }
}

}  // namespace
}  // namespace tavro::platform
