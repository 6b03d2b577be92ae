// Brings a terminal from what it shows to what the TextScreen grid holds,
// with as few bytes as it can: it keeps a copy of what the terminal shows,
// writes only the cells that differ, replays the grid's row moves with the
// terminal's scroll region instead of rewriting the rows, and frames the
// 40 x 25 area, centred, with the border colour. Asked for two columns a
// cell, which keeps the cells square (terminal_map.h: wide_cell_text), it
// draws them so where the terminal has room for 80 columns and a border,
// and one column a cell in a narrower one. A terminal smaller than
// 40 x 25 gets a message instead. No I/O: it appends bytes to a string.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/char_picture.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminal_map.h"
#include "platform/text_screen.h"

namespace tavro::platform::terminal {

class ScreenWriter {
 public:
  struct Options {
    ColourDepth depth = ColourDepth::ansi16;
    bool utf8 = true;
    // A line feed moves straight down (the tty does not add a carriage
    // return: ONLCR is off).
    bool bare_linefeed = false;
    // Columns a cell, 1 or 2. Most terminal fonts draw the full-width forms
    // as narrow letters spaced apart, which reads worse than one column.
    int cells = 1;
  };
  // The narrowest terminal where cells are drawn two columns wide: 80
  // columns and a border of one wide cell either side.
  static constexpr int kWideColumns = 2 * TextScreen::kColumns + 4;

  ScreenWriter(TermCaps caps, Options options, const CellGlyphs& glyphs);

  // The terminal's size; the next frame draws everything.
  void resize(int rows, int columns);
  // The terminal's contents are unknown (after a resume, or on request):
  // the next frame draws everything.
  void invalidate();
  void set_border(u8 ega);
  // Columns a cell (Options::cells); the next frame draws everything.
  void set_cells(int cells);

  // Appends to `out` the bytes that make the terminal show `screen`.
  // `moves` are the grid's row copies since the last frame, oldest first.
  void frame(const TextScreen& screen, const std::vector<RowMove>& moves, std::string& out);
  // Appends the bytes that make the terminal show `picture` instead: its
  // cells, and each row's border colour on the terminal lines beside it
  // (the first row's above, the last row's below). Switching between
  // frame() and picture() draws everything; after that only what changed
  // is written, so an unchanged picture costs no byte.
  void picture(const CharPicture& picture, std::string& out);

  bool fits() const { return rows_ >= TextScreen::kRows && columns_ >= TextScreen::kColumns; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // Where the area's first cell is on the terminal, counted from 0.
  int top() const { return top_; }
  int left() const { return left_; }
  // Terminal columns a cell takes: 1 or 2.
  int cell_width() const { return width_; }
  // The border colour drawn: the one set, or where the depth would show it
  // as the screen's background, the nearest one that differs.
  const TermColour& border_shown() const { return border_shown_; }

 private:
  struct Pen {
    TermColour fg, bg;
  };
  struct Shown {
    Cell cell;
    bool valid = false;
  };

  void begin_full(std::string& out);
  void draw_message(std::string& out);
  void replay(const RowMove& move, std::string& out);
  void draw_border_span(int y, int x0, int x1, std::string& out);
  void draw_span(int y, int x0, int x1, const TermColour& colour, std::string& out);
  void draw_row(const TextScreen& screen, int r, std::string& out);
  void place_cursor(const Cursor& cursor, std::string& out);

  Pen pen_for(const Cell& cell) const;
  void choose_border(const TextScreen& screen);
  Pen border_pen() const;
  bool same_fg(const TermColour& a, const TermColour& b) const;
  bool same_bg(const TermColour& a, const TermColour& b) const;
  bool same_pen(const Pen& a, const Pen& b) const;
  void set_pen(const Pen& pen, std::string& out);

  std::string move_sequence(int y, int x) const;
  void move_to(int y, int x, std::string& out);
  void moved_past(int x);  // the cursor stands after a character written at column x
  void forget_cursor() { cursor_y_ = cursor_x_ = -1; }
  const std::string& text(u8 code) const { return width_ == 2 ? wide_text_[code] : text_[code]; }

  TermCaps caps_;
  Options options_;
  std::array<std::string, 256> text_;       // what each code is drawn as
  std::array<std::string, 256> wide_text_;  // ... where cells are two columns
  std::array<bool, 256> reversed_{};

  int rows_ = 0, columns_ = 0;
  int top_ = 0, left_ = 0;
  int width_ = 1;
  bool full_ = true;
  bool message_shown_ = false;
  TermColour border_;
  TermColour border_shown_;

  std::array<Shown, TextScreen::kColumns * TextScreen::kRows> shown_{};
  std::vector<char> border_ok_;               // per terminal line: its border parts are drawn
  std::optional<Pen> pen_;                    // unknown after an attribute reset
  int cursor_y_ = -1, cursor_x_ = -1;         // -1: unknown
  std::optional<bool> cursor_shown_ = false;  // nothing: not known, as after invalidate()
  int cursor_style_ = -1;

  // What picture() last drew; none while the grid is shown.
  std::optional<CharPicture> picture_shown_;
  bool picture_mode_ = false;
};

}  // namespace tavro::platform::terminal
