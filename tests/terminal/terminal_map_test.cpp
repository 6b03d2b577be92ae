// Cell codes and colours as the terminal is sent them.
#include "platform/terminal/terminal_map.h"

#include <gtest/gtest.h>

#include "display/glyphs.h"
#include "platform/video.h"

namespace tavro::platform::terminal {
namespace {

const CellGlyphs kGlyphs = display::cell_glyphs();

TEST(TerminalColours, PcColoursMapToTheSameAnsiColours) {
  // PC: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey;
  // ANSI: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white.
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) {
    EXPECT_EQ(ansi_from_pc(pc), expected[pc]) << "PC colour " << pc;
    EXPECT_EQ(nearest_ansi(pc_colour(pc).rgb), expected[pc]) << "the VGA colour is its own nearest";
  }
}

TEST(TerminalColours, BorderValuesFindTheirNearestAnsiColour) {
  struct Case {
    u8 ega;
    int ansi;
  };
  // The colour sets' borders and the start-up border, in the EGA format.
  for (Case c : {Case{5, 5}, Case{9, 4}, Case{58, 10}, Case{56, 8}, Case{52, 9}, Case{1, 4},
                 Case{0x39, 12}}) {
    EXPECT_EQ(ega_colour(c.ega).ansi, c.ansi) << "EGA " << int(c.ega);
  }
  EXPECT_EQ(ega_colour(0x39).rgb, 0x5555ffu);
}

TEST(TerminalColours, SgrParametersForEachDepth) {
  TermColour yellow = pc_colour(14), blue = pc_colour(1);
  EXPECT_EQ(sgr_foreground(ColourDepth::direct, yellow), "38;2;255;255;85");
  EXPECT_EQ(sgr_background(ColourDepth::direct, blue), "48;2;0;0;170");
  EXPECT_EQ(sgr_foreground(ColourDepth::ansi16, yellow), "93");
  EXPECT_EQ(sgr_background(ColourDepth::ansi16, blue), "44");
  EXPECT_EQ(sgr_background(ColourDepth::ansi16, pc_colour(9)), "104");
  EXPECT_EQ(sgr_foreground(ColourDepth::ansi8, yellow), "33") << "brightness comes from bold";
}

// Decodes one UTF-8 character; -1 if `s` is not exactly one.
long one_character(const std::string& s) {
  if (s.empty()) return -1;
  auto b = static_cast<unsigned char>(s[0]);
  std::size_t n = b < 0x80             ? 1
                  : (b & 0xe0) == 0xc0 ? 2
                  : (b & 0xf0) == 0xe0 ? 3
                  : (b & 0xf8) == 0xf0 ? 4
                                       : 0;
  if (n == 0 || s.size() != n) return -1;
  long cp = n == 1 ? b : b & (0x7f >> n);
  for (std::size_t i = 1; i < n; ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xc0) != 0x80) return -1;
    cp = cp << 6 | (c & 0x3f);
  }
  return cp;
}

TEST(TerminalColours, The256ColourCubeTellsTheEgaBluesApart) {
  EXPECT_EQ(sgr_background(ColourDepth::ansi256, ega_colour(9)), "48;5;21") << "#0000FF";
  EXPECT_EQ(sgr_background(ColourDepth::ansi256, pc_colour(1)), "48;5;19") << "#0000AA";
  EXPECT_EQ(sgr_foreground(ColourDepth::ansi256, pc_colour(15)), "38;5;231");
  EXPECT_EQ(sgr_foreground(ColourDepth::ansi256, pc_colour(8)), "38;5;240") << "#555555, a grey";
}

// The C64's colours (as the virtual C64 draws them) by a distance that
// follows the eye: its blue stays a blue in every depth.
TEST(TerminalColours, TheC64sColoursKeepTheirHue) {
  struct Case {
    u32 rgb;
    int cube;  // xterm 256
    int ansi;  // 16 colours
  };
  for (const Case& c : {Case{0x3A2F9F, 19, 4},   // blue: not the violet 55, not dark grey
                        Case{0x7769DA, 98, 12},  // light blue
                        Case{0x8C3B31, 88, 1},   // red
                        Case{0x5BAF46, 71, 2},   // green
                        Case{0x000000, 16, 0}, Case{0xFFFFFF, 231, 15}}) {
    EXPECT_EQ(nearest_256(c.rgb), c.cube) << std::hex << c.rgb;
    EXPECT_EQ(nearest_ansi(c.rgb), c.ansi) << std::hex << c.rgb;
  }
  TermColour blue{0x3A2F9F, nearest_ansi(0x3A2F9F), nearest_256(0x3A2F9F)};
  EXPECT_EQ(sgr_background(ColourDepth::ansi8, blue), "44") << "TERM=xterm: not black";
  EXPECT_EQ(sgr_background(ColourDepth::ansi16, blue), "44");
  EXPECT_EQ(sgr_background(ColourDepth::direct, blue), "48;2;58;47;159");
}

struct DistinctCase {
  const char* name;
  ColourDepth depth;
  u8 border;
  int background;
  int want_ansi;  // for ansi16 and ansi8
};

class DistinctBackground : public ::testing::TestWithParam<DistinctCase> {};

TEST_P(DistinctBackground, NearestColourThatDiffers) {
  const DistinctCase& c = GetParam();
  TermColour shown = distinct_background(c.depth, ega_colour(c.border), pc_colour(c.background));
  EXPECT_EQ(shown.ansi, c.want_ansi);
  EXPECT_NE(sgr_background(c.depth, shown), sgr_background(c.depth, pc_colour(c.background)));
  EXPECT_EQ(shown.rgb, ega_rgb(c.border)) << "the colour meant stays";
}

INSTANTIATE_TEST_SUITE_P(
    Borders, DistinctBackground,
    ::testing::Values(DistinctCase{"set1_ansi16", ColourDepth::ansi16, 9, 1, 12},
                      DistinctCase{"set1_ansi8", ColourDepth::ansi8, 9, 1, 5},
                      DistinctCase{"startup_ansi8", ColourDepth::ansi8, 0x39, 1, 6},
                      DistinctCase{"startup_ansi16_already_apart", ColourDepth::ansi16, 0x39, 1,
                                   12},
                      DistinctCase{"grey_on_black_ansi8", ColourDepth::ansi8, 0x38, 0, 3}),
    [](const ::testing::TestParamInfo<DistinctCase>& param) {
      return std::string(param.param.name);
    });

TEST(CellText, EveryCodeIsOnePrintableCharacterNeverItsRawByte) {
  for (bool utf8 : {true, false}) {
    for (int code = 0; code < 256; ++code) {
      std::string text = cell_text(kGlyphs, static_cast<u8>(code), utf8);
      long cp = one_character(text);
      ASSERT_GE(cp, 0x20) << "code " << code;
      ASSERT_FALSE(cp >= 0x7f && cp < 0xa0) << "code " << code;
      if (!utf8) {
        ASSERT_LT(cp, 0x7f) << "code " << code;
      }
      if (code < 32 || code >= 127) {
        ASSERT_NE(text, std::string(1, static_cast<char>(code))) << "code " << code;
      }
    }
  }
}

TEST(CellText, CodesShowTheirGlyphs) {
  EXPECT_EQ(cell_glyph(kGlyphs, 65).ch, display::glyph_unicode(65));
  EXPECT_EQ(cell_glyph(kGlyphs, 97).ch, display::glyph_unicode(1)) << "lower case a shows glyph 1";
  EXPECT_FALSE(cell_glyph(kGlyphs, 97).reversed);
  EXPECT_EQ(cell_glyph(kGlyphs, 0).ch, display::glyph_unicode(0));
  EXPECT_EQ(cell_glyph(kGlyphs, 193).ch, display::glyph_unicode(65))
      << "code 193 is glyph 193, A reversed";
  EXPECT_TRUE(cell_glyph(kGlyphs, 193).reversed);
  EXPECT_EQ(cell_glyph(kGlyphs, 225).ch, display::glyph_unicode(97))
      << "glyphs 224-255 reverse 96-127";
  EXPECT_EQ(cell_text(kGlyphs, 'A', true), "A");
}

TEST(CellText, PrintableRefusesWhatTakesNoCellOrTwo) {
  struct Case {
    char32_t in;
    bool utf8;
    char32_t out;
  };
  for (Case c : {Case{U'A', true, U'A'}, Case{0x07, true, U'?'}, Case{0x9b, true, U'?'},
                 Case{0x0301, true, U'?'}, Case{0x200b, true, U'?'}, Case{0x4e00, true, U'?'},
                 Case{0xd800, true, U'?'}, Case{0x2592, true, 0x2592}, Case{0x2592, false, U'#'},
                 Case{0x2500, false, U'-'}, Case{0x256d, false, U'+'}, Case{0x00e9, false, U'?'}}) {
    EXPECT_EQ(printable(c.in, c.utf8), c.out)
        << std::hex << static_cast<long>(c.in) << " utf8 " << c.utf8;
  }
}

TEST(CellText, Utf8Encoding) {
  EXPECT_EQ(utf8_encode(U'a'), "a");
  EXPECT_EQ(utf8_encode(0xe9), "\xc3\xa9");
  EXPECT_EQ(utf8_encode(0x2592), "\xe2\x96\x92");
  EXPECT_EQ(utf8_encode(0x1fb00), "\xf0\x9f\xac\x80");
}

// Cells two columns wide: the full-width form of a letter, digit or sign,
// two blanks for a blank, and block graphics split into their left and
// right halves (the graphics come only as codes 224 to 255, reversed).
struct WideCase {
  const char* name;
  u8 code;
  bool utf8;
  std::u32string shown;
  bool reversed;
};

class WideCellText : public ::testing::TestWithParam<WideCase> {};

TEST_P(WideCellText, TwoColumnsForEveryCell) {
  const WideCase& c = GetParam();
  std::string expected;
  for (char32_t ch : c.shown) expected += utf8_encode(ch);
  EXPECT_EQ(wide_cell_text(kGlyphs, c.code, c.utf8), expected);
  EXPECT_EQ(cell_glyph(kGlyphs, c.code).reversed, c.reversed);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, WideCellText,
    ::testing::Values(WideCase{"capital", 'A', true, U"\uff21", false},
                      WideCase{"lower_case", 97, true, U"\uff41", false},  // glyph 1
                      WideCase{"digit", '7', true, U"\uff17", false},
                      WideCase{"full_stop", '.', true, U"\uff0e", false},
                      WideCase{"tilde", 126, true, U"\uff5e", false},
                      WideCase{"blank", ' ', true, U"  ", false},
                      WideCase{"left_arrow", 0, true, U"\u2190 ", false},
                      WideCase{"reversed_capital", 193, true, U"\uff21", true},
                      WideCase{"reversed_blank", 160, true, U"  ", true},
                      WideCase{"left_half", 224, true, U"\u2588 ", true},
                      WideCase{"right_half", 225, true, U" \u2588", true},
                      WideCase{"upper_half", 226, true, U"\u2580\u2580", true},
                      WideCase{"quadrant_upper_left", 232, true, U"\u2580 ", true},
                      WideCase{"quadrant_lower_right", 235, true, U" \u2584", true},
                      WideCase{"diagonal_quadrants", 236, true, U"\u2580\u2584", true},
                      WideCase{"horizontal_line", 240, true, U"\u2500\u2500", true},
                      WideCase{"vertical_line", 241, true, U"\u2502 ", true},
                      WideCase{"corner_opening_right", 243, true, U"\u250c\u2500", true},
                      WideCase{"corner_opening_left", 244, true, U"\u2510 ", true},
                      WideCase{"ascii_capital", 'A', false, U"A ", false},
                      WideCase{"ascii_left_half", 224, false, U"# ", true},
                      WideCase{"ascii_horizontal_line", 240, false, U"--", true}),
    [](const auto& p) { return std::string(p.param.name); });

// Whatever the code, the text takes two columns: one full-width character
// or two that are one column each.
TEST(WideCellTextAll, EveryCodeTakesTwoColumns) {
  for (bool utf8 : {true, false}) {
    for (int code = 0; code < 256; ++code) {
      std::string text = wide_cell_text(kGlyphs, static_cast<u8>(code), utf8);
      std::u32string chars;
      for (std::size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        std::size_t n = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
        char32_t cp = n == 1 ? b : b & (0x7fu >> n);
        for (std::size_t k = 1; k < n; ++k)
          cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3f);
        chars.push_back(cp);
        i += n;
      }
      bool one_wide = chars.size() == 1 && chars[0] >= 0xff01 && chars[0] <= 0xff5e && utf8;
      bool two_narrow = chars.size() == 2 && printable(chars[0], utf8, 0) == chars[0] &&
                        printable(chars[1], utf8, 0) == chars[1];
      EXPECT_TRUE(one_wide || two_narrow) << "code " << code << " utf8 " << utf8 << ": " << text;
    }
  }
}

}  // namespace
}  // namespace tavro::platform::terminal
