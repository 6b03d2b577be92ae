// What the terminal is sent for a cell: the character a code is drawn as,
// and the colours. Pure functions, free of curses, shared by the screen
// writer and its tests.
#pragma once

#include <string>

#include "platform/cell_glyphs.h"
#include "platform/widths.h"

namespace tavro::platform::terminal {

// How many colours the terminal can show, best first.
enum class ColourDepth {
  direct,   // any RGB colour: the exact VGA and EGA colours
  ansi256,  // xterm's 256 colours: the nearest of the 6 x 6 x 6 cube and the grey ramp
  ansi16,   // the 16 ANSI colours (30-37, 90-97, 40-47, 100-107)
  ansi8,    // 8 ANSI colours, bright foregrounds as bold
  mono,     // none: reverse video where the background is the lighter
};

// A colour as both the RGB value and the nearest ANSI colour number, so a
// pen compares the same whatever the depth.
struct TermColour {
  u32 rgb = 0;
  int ansi = 0;
  int cube = 16;  // the nearest of xterm's colours 16 to 255
  friend bool operator==(const TermColour&, const TermColour&) = default;
};

// The ANSI colour (0-15) showing PC text colour 0-15. Both palettes have
// the same 16 colours, but the PC counts blue as 1 and red as 4, ANSI red
// as 1 and blue as 4: bits 0 and 2 swap.
int ansi_from_pc(int pc_colour);
// The ANSI colour nearest to an RGB colour, by the perceptual distance
// CIEDE2000 to the VGA values of the 16 colours.
int nearest_ansi(u32 rgb);
// The nearest of xterm's colours 16 to 255 (the cube and the greys; 0 to
// 15 are left out, as every terminal sets those its own way), other than
// `except`, by the same distance.
int nearest_256(u32 rgb, int except = -1);
TermColour pc_colour(int pc);
TermColour ega_colour(u8 ega);

// `wanted` as a background where it shows apart from `background` at this
// depth, else the nearest colour of the depth's palette that does: with 16
// or 8 colours a border would often vanish into the screen's background
// (light blue and blue are both ANSI blue with 8).
TermColour distinct_background(ColourDepth depth, const TermColour& wanted,
                               const TermColour& background);

// The SGR parameters ("38;2;255;255;85", "93") that select a colour.
std::string sgr_foreground(ColourDepth depth, const TermColour& c);
std::string sgr_background(ColourDepth depth, const TermColour& c);

// The character a cell code is drawn as, from the caller's table.
inline const CellGlyph& cell_glyph(const CellGlyphs& glyphs, u8 code) {
  return glyphs.narrow[code];
}

// `ch` if a terminal can show it in one cell, otherwise `fallback`:
// control characters, surrogates, combining, zero-width and double-width
// characters never reach the terminal. Without UTF-8 only printable ASCII
// passes.
char32_t printable(char32_t ch, bool utf8, char32_t fallback = U'?');

std::string utf8_encode(char32_t ch);

// The bytes written for a cell code: always one printable character.
std::string cell_text(const CellGlyphs& glyphs, u8 code, bool utf8);

// The bytes written for a cell code drawn two columns wide: always exactly
// two columns, one full-width character or two printable ones. Without
// UTF-8 a letter or sign is followed by a blank.
std::string wide_cell_text(const CellGlyphs& glyphs, u8 code, bool utf8);

}  // namespace tavro::platform::terminal
