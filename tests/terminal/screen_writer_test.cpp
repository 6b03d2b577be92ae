// The screen writer, replayed on a small terminal emulator: whatever the
// grid does, the terminal ends up showing it, with few bytes, the scroll
// region for row moves, and never a raw control byte.
#include "platform/terminal/screen_writer.h"

#include <gtest/gtest.h>

#include <random>

#include "display/glyphs.h"
#include "fake_terminal.h"
#include "platform/terminal/terminal_map.h"

namespace tavro::platform::terminal {
namespace {

using fakes::FakeTerminal;
using fakes::xterm_caps;

// Whether `out` holds a "CSI top ; bottom r".
bool sets_scroll_region(const std::string& out) {
  for (std::size_t i = out.find("\x1b["); i != std::string::npos; i = out.find("\x1b[", i + 1)) {
    std::size_t j = i + 2;
    while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';')) ++j;
    if (j < out.size() && out[j] == 'r' && j > i + 2) return true;
  }
  return false;
}

struct TerminalSetup {
  bool bce;
  bool xenl;
  ColourDepth depth;
};

class ScreenWriterTest : public ::testing::TestWithParam<TerminalSetup> {
 protected:
  void open(int rows, int columns, int cells = 1) {
    const TerminalSetup& s = GetParam();
    ScreenWriter::Options options;
    options.depth = s.depth;
    options.utf8 = true;
    options.bare_linefeed = true;
    options.cells = cells;
    writer_ = std::make_unique<ScreenWriter>(xterm_caps(s.bce, s.xenl), options, glyphs_);
    writer_->resize(rows, columns);
    terminal_ = std::make_unique<FakeTerminal>(rows, columns, s.bce, s.xenl);
    rows_ = rows;
    columns_ = columns;
  }

  // One frame; returns its bytes.
  std::string frame() {
    std::string out;
    writer_->frame(screen_, screen_.take_row_moves(), out);
    terminal_->feed(out);
    return out;
  }

  std::string fg(const Cell& c) const {
    return sgr_foreground(GetParam().depth,
                          reversed(c) ? pc_colour(c.background()) : pc_colour(c.foreground()));
  }
  std::string bg(const Cell& c) const {
    return sgr_background(GetParam().depth,
                          reversed(c) ? pc_colour(c.foreground()) : pc_colour(c.background()));
  }
  static inline const CellGlyphs glyphs_ = display::cell_glyphs();
  static bool reversed(const Cell& c) { return cell_glyph(glyphs_, c.ch).reversed; }

  // What each terminal column of a cell should hold: its character, and ""
  // for the second column of a full-width one.
  std::vector<std::string> cell_columns(u8 code) const {
    if (writer_->cell_width() == 1) return {cell_text(glyphs_, code, true)};
    std::string text = wide_cell_text(glyphs_, code, true);
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < text.size();) {
      auto b = static_cast<unsigned char>(text[i]);
      std::size_t n = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
      chars.push_back(text.substr(i, n));
      i += n;
    }
    if (chars.size() == 1) chars.emplace_back();
    return chars;
  }

  // The terminal shows the grid, and the border everywhere else.
  void expect_shows_grid(u8 border) const {
    ASSERT_TRUE(terminal_->errors.empty()) << terminal_->errors.front();
    int top = writer_->top(), left = writer_->left(), width = writer_->cell_width();
    std::string border_bg = sgr_background(GetParam().depth, writer_->border_shown());
    ASSERT_EQ(writer_->border_shown().rgb, ega_colour(border).rgb);
    for (int y = 0; y < rows_; ++y) {
      for (int x = 0; x < columns_; ++x) {
        int r = y - top, c = (x - left) / width;
        bool in_area = r >= 0 && r < TextScreen::kRows && x >= left && c < TextScreen::kColumns;
        // The terminal's last cell is never written where that would scroll.
        if (y == rows_ - 1 && !GetParam().xenl &&
            (x == columns_ - 1 || (in_area && c == TextScreen::kColumns - 1 &&
                                   left + width * TextScreen::kColumns == columns_)))
          continue;
        const FakeTerminal::Cell& shown = terminal_->at(y, x);
        if (in_area) {
          const Cell& cell = screen_.cell(r + 1, c + 1);
          ASSERT_EQ(shown.ch, cell_columns(cell.ch)[static_cast<std::size_t>((x - left) % width)])
              << "row " << r + 1 << " column " << c + 1 << " at terminal column " << x;
          // A blank shows no foreground.
          if (shown.ch != " " && !shown.ch.empty()) {
            ASSERT_EQ(shown.fg, fg(cell)) << "row " << r + 1 << " column " << c + 1;
          }
          ASSERT_EQ(shown.bg, bg(cell)) << "row " << r + 1 << " column " << c + 1;
        } else {
          ASSERT_EQ(shown.ch, " ") << "border at " << y << "," << x;
          ASSERT_EQ(shown.bg, border_bg) << "border at " << y << "," << x;
        }
      }
    }
  }

  void random_rounds();

  void fill_with_lines(int first) {
    screen_.color(14, 0);
    for (int r = 1; r <= TextScreen::kRows; ++r) {
      screen_.locate(r, 1);
      std::string line = "line " + std::to_string(first + r) + " lda $d020,x";
      line.resize(TextScreen::kColumns, '.');
      screen_.print(line);
    }
  }

  TextScreen screen_;
  std::unique_ptr<ScreenWriter> writer_;
  std::unique_ptr<FakeTerminal> terminal_;
  int rows_ = 0, columns_ = 0;
};

TEST_P(ScreenWriterTest, FirstFrameShowsTheGridCentredInTheBorder) {
  open(30, 80);
  for (int code = 0; code < 256; ++code) {
    int r = 1 + code / 40, c = 1 + code % 40;
    screen_.cell(r, c) = Cell{static_cast<u8>(code), static_cast<u8>((code * 7) & 0x7f)};
  }
  writer_->set_border(0x39);
  frame();
  EXPECT_EQ(writer_->top(), 2);
  EXPECT_EQ(writer_->left(), 20);
  expect_shows_grid(0x39);
}

// Random writes, row copies up and down, border and cursor changes: after
// every frame the terminal shows the grid.
void ScreenWriterTest::random_rounds() {
  std::mt19937 rng(1996);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  u8 border = 0;
  for (int round = 0; round < 300; ++round) {
    int changes = pick(0, 6);
    for (int i = 0; i < changes; ++i) {
      switch (pick(0, 5)) {
        case 0:
        case 1: {
          int r = pick(1, 25), c = pick(1, 40), n = pick(1, 12);
          for (int k = 0; k < n && c + k <= 40; ++k) {
            screen_.cell(r, c + k) = Cell{static_cast<u8>(pick(0, 255)),
                                          static_cast<u8>(pick(0, 127))};
          }
          break;
        }
        case 2: screen_.copy_rows(2, 1, 22); break;
        case 3: screen_.copy_rows(1, 2, 22); break;
        case 4: screen_.copy_rows(pick(1, 25), pick(1, 25), pick(1, 25)); break;
        case 5:
          border = static_cast<u8>(pick(0, 63));
          writer_->set_border(border);
          break;
      }
    }
    screen_.set_cursor(pick(1, 25), pick(1, 40));
    screen_.show_cursor(pick(0, 1) == 1);
    frame();
    ASSERT_NO_FATAL_FAILURE(expect_shows_grid(border)) << "round " << round;
  }
}

TEST_P(ScreenWriterTest, StaysInStepWithTheGrid) {
  open(27, 50);
  random_rounds();
}

TEST_P(ScreenWriterTest, StaysInStepWithTheGridInWideCells) {
  open(27, 90, 2);
  ASSERT_EQ(writer_->cell_width(), 2);
  random_rounds();
}

TEST_P(ScreenWriterTest, TypingOneCharacterWritesLittle) {
  open(30, 80);
  fill_with_lines(0);
  screen_.set_cursor(5, 12);
  screen_.show_cursor(true);
  frame();
  screen_.cell(5, 12).ch = 'q';
  screen_.cell(25, 3).ch = '1';
  screen_.set_cursor(5, 13);
  std::string out = frame();
  EXPECT_LT(out.size(), 64u) << out;
  expect_shows_grid(0);
  EXPECT_EQ(terminal_->cursor_y(), 2 + 4);
  EXPECT_EQ(terminal_->cursor_x(), 20 + 12);
}

TEST_P(ScreenWriterTest, UnchangedGridWritesNothing) {
  open(30, 80);
  fill_with_lines(0);
  frame();
  EXPECT_EQ(frame(), "");
}

// The edit area scrolled by one line (the editor's SCROLLSCREENUP and
// SCROLLSCREENDOWN, then the freed row drawn): the terminal scrolls its
// own lines inside a scroll region.
// Another machine's screen in place of the grid: each row's border beside
// it, its own colours, nothing written while it stays the same, and the
// grid drawn whole when it comes back.
TEST_P(ScreenWriterTest, PictureWithBorderPerRowThenNothingWhileUnchanged) {
  open(30, 60);
  frame();
  CharPicture picture;
  for (auto& cell : picture.cells) cell = PictureCell{U' ', 0xffffff, 0x3030c0};
  picture.cells[0] = PictureCell{U'R', 0xffffff, 0x3030c0};
  for (int r = 0; r < CharPicture::kRows; ++r)
    picture.border[static_cast<std::size_t>(r)] = r < 12 ? 0x8080ff : 0xff0000;
  auto bg = [&](u32 rgb) {
    return sgr_background(GetParam().depth, TermColour{rgb, nearest_ansi(rgb), nearest_256(rgb)});
  };
  auto draw = [&] {
    std::string out;
    writer_->picture(picture, out);
    terminal_->feed(out);
    return out;
  };
  draw();
  ASSERT_TRUE(terminal_->errors.empty()) << terminal_->errors.front();
  int top = writer_->top(), left = writer_->left();
  EXPECT_EQ(terminal_->at(top, left).ch, "R");
  EXPECT_EQ(terminal_->at(top, left + 1).bg, bg(0x3030c0));
  EXPECT_EQ(terminal_->at(0, 0).bg, bg(0x8080ff));  // above the first row: its border
  EXPECT_EQ(terminal_->at(top + 5, 0).bg, bg(0x8080ff));
  EXPECT_EQ(terminal_->at(top + 20, columns_ - 2).bg, bg(0xff0000));
  EXPECT_EQ(terminal_->at(rows_ - 2, 3).bg, bg(0xff0000));  // below the last row: its border
  EXPECT_EQ(draw(), "");                                    // an unchanged frame: no byte
  picture.cells[1].ch = U'X';
  std::string one = draw();
  EXPECT_EQ(terminal_->at(top, left + 1).ch, "X");
  EXPECT_LT(one.size(), 48u);  // a move, a pen, a letter
  // Back to the grid: everything again, as the grid has it.
  frame();
  expect_shows_grid(0);
}

// The C64's start-up colours: a light blue border round a blue screen. In
// 16 or 8 colours both are ANSI blue; the border stays apart all the same.
TEST_P(ScreenWriterTest, PictureBorderNeverVanishesIntoItsBackground) {
  open(30, 60);
  CharPicture picture;
  for (auto& cell : picture.cells) cell = PictureCell{U' ', 0x7769DA, 0x3A2F9F};
  picture.border.fill(0x7769DA);
  picture.background.fill(0x3A2F9F);
  std::string out;
  writer_->picture(picture, out);
  terminal_->feed(out);
  ASSERT_TRUE(terminal_->errors.empty()) << terminal_->errors.front();
  const std::string screen_bg = terminal_->at(writer_->top(), writer_->left()).bg;
  const std::string border_bg = terminal_->at(0, 0).bg;
  if (GetParam().depth == ColourDepth::mono) return;
  EXPECT_NE(border_bg, screen_bg);
  EXPECT_EQ(terminal_->at(writer_->top() + 3, 1).bg, border_bg) << "beside the rows too";
  if (GetParam().depth == ColourDepth::ansi8 || GetParam().depth == ColourDepth::ansi16) {
    EXPECT_EQ(screen_bg, "44") << "the C64's blue is blue";
  }
}

TEST_P(ScreenWriterTest, RowMovesUseTheScrollRegion) {
  open(30, 80);
  fill_with_lines(0);
  frame();
  for (bool up : {true, false}) {
    if (up) screen_.copy_rows(2, 1, 22);
    else screen_.copy_rows(1, 2, 22);
    screen_.locate(up ? 23 : 1, 1);
    screen_.print(std::string(up ? "the new bottom line" : "the new top line") +
                  std::string(21, ' '));
    std::string out = frame();
    EXPECT_NE(out.find("\x1b[3;25r"), std::string::npos) << "scroll region of rows 1 to 23";
    EXPECT_LT(out.size(), 400u);
    expect_shows_grid(0);
  }
}

TEST_P(ScreenWriterTest, RowMovesWithoutAScrollRegionAreRedrawn) {
  const TerminalSetup& s = GetParam();
  TermCaps caps = xterm_caps(s.bce, s.xenl);
  caps.csr = nullptr;
  ScreenWriter::Options options;
  options.depth = s.depth;
  writer_ = std::make_unique<ScreenWriter>(caps, options, glyphs_);
  writer_->resize(30, 80);
  terminal_ = std::make_unique<FakeTerminal>(30, 80, s.bce, s.xenl);
  rows_ = 30;
  columns_ = 80;
  fill_with_lines(0);
  frame();
  screen_.copy_rows(2, 1, 22);
  std::string out = frame();
  EXPECT_FALSE(sets_scroll_region(out));
  expect_shows_grid(0);
}

TEST_P(ScreenWriterTest, ExactSizeLeavesNoBorderAndNeverScrolls) {
  open(25, 40);
  fill_with_lines(0);
  frame();
  expect_shows_grid(0);  // row 1 still on the first line: nothing scrolled it away
  EXPECT_EQ(terminal_->full_scrolls(), 0);
}

TEST_P(ScreenWriterTest, TooSmallATerminalGetsAMessageUntilItGrows) {
  open(20, 30);
  fill_with_lines(0);
  std::string out = frame();
  std::string all;
  for (int y = 0; y < 20; ++y) all += terminal_->row_text(y) + "\n";
  EXPECT_NE(all.find("30 x 20"), std::string::npos) << all;
  EXPECT_NE(all.find("needs at least 40 x 25"), std::string::npos) << all;
  EXPECT_EQ(all.find("lda"), std::string::npos) << "no cells of the grid";
  EXPECT_EQ(frame(), "") << "the message is drawn once";

  writer_->resize(30, 80);
  terminal_ = std::make_unique<FakeTerminal>(30, 80, GetParam().bce, GetParam().xenl);
  rows_ = 30;
  columns_ = 80;
  frame();
  expect_shows_grid(0);
}

TEST_P(ScreenWriterTest, CursorFollowsTheGridsCursor) {
  open(30, 80);
  screen_.set_cursor(10, 7);
  screen_.show_cursor(true);
  screen_.cursor_shape(1, 7);
  frame();
  EXPECT_TRUE(terminal_->cursor_visible());
  EXPECT_EQ(terminal_->cursor_y(), 2 + 9);
  EXPECT_EQ(terminal_->cursor_x(), 20 + 6);
  EXPECT_EQ(terminal_->cursor_style(), 2) << "a block";
  screen_.cursor_shape(6, 7);
  frame();
  EXPECT_EQ(terminal_->cursor_style(), 4) << "an underline";
  screen_.show_cursor(false);
  frame();
  EXPECT_FALSE(terminal_->cursor_visible());
}

// The C64's picture and a grid with its cursor off hide the terminal's
// cursor, whatever was drawn before (the editor's cursor was on).
TEST_P(ScreenWriterTest, NoCursorOnThePictureNorOnAGridWithoutOne) {
  open(30, 80);
  screen_.set_cursor(10, 7);
  screen_.show_cursor(true);
  frame();
  ASSERT_TRUE(terminal_->cursor_visible());
  CharPicture picture;
  std::string out;
  writer_->picture(picture, out);
  terminal_->feed(out);
  EXPECT_FALSE(terminal_->cursor_visible()) << "the C64 view";
  frame();
  EXPECT_TRUE(terminal_->cursor_visible()) << "the editor again";
  writer_->invalidate();  // Ctrl+L
  screen_.show_cursor(false);
  frame();
  EXPECT_FALSE(terminal_->cursor_visible()) << "the assembly screen";
}

// Blue on blue: colour set 1's border (EGA 9, #0000FF) and the start-up
// screen's (EGA 0x39, light blue) are ANSI blue with 16 or 8 colours.
TEST_P(ScreenWriterTest, BorderNeverVanishesIntoTheBackground) {
  struct Case {
    u8 border;
    int background;
  };
  for (Case c : {Case{9, 1}, Case{0x39, 1}, Case{5, 0}, Case{0x38, 0}, Case{1, 7}}) {
    open(30, 80);
    screen_.color(14, c.background);
    screen_.cls();
    screen_.print("READY.");
    writer_->set_border(c.border);
    frame();
    expect_shows_grid(c.border);
    EXPECT_NE(terminal_->at(0, 0).bg, terminal_->at(writer_->top(), writer_->left() + 10).bg)
        << "border " << int(c.border) << " on background " << c.background;
  }
}

TEST_P(ScreenWriterTest, BorderFollowsTheBackgroundWhenItChanges) {
  open(30, 80);
  screen_.color(14, 0);
  screen_.cls();
  writer_->set_border(9);
  frame();
  screen_.color(14, 1);
  screen_.cls();
  frame();
  expect_shows_grid(9);
  EXPECT_NE(terminal_->at(0, 0).bg, terminal_->at(writer_->top(), writer_->left()).bg);
}

// Every code in wide cells: full-width letters, blocks in two halves, the
// area centred in 80 of the 100 columns.
TEST_P(ScreenWriterTest, WideCellsShowEveryCodeCentred) {
  open(30, 100, 2);
  for (int code = 0; code < 256; ++code) {
    int r = 1 + code / 40, c = 1 + code % 40;
    screen_.cell(r, c) = Cell{static_cast<u8>(code), static_cast<u8>((code * 7) & 0x7f)};
  }
  writer_->set_border(0x39);
  frame();
  EXPECT_EQ(writer_->cell_width(), 2);
  EXPECT_EQ(writer_->top(), 2);
  EXPECT_EQ(writer_->left(), 10);
  expect_shows_grid(0x39);
  EXPECT_EQ(terminal_->at(2 + 1, 10 + 2 * ('A' - 40)).ch, "\xef\xbc\xa1") << "A at row 2 is U+FF21";
  EXPECT_EQ(terminal_->at(2 + 1, 10 + 2 * ('A' - 40) + 1).ch, "");
}

TEST_P(ScreenWriterTest, WideCellsWriteNothingWhenNothingChangesAndLittleForOneCell) {
  open(30, 100, 2);
  fill_with_lines(0);
  screen_.set_cursor(5, 12);
  screen_.show_cursor(true);
  frame();
  EXPECT_EQ(frame(), "");
  screen_.cell(5, 12).ch = 'q';
  screen_.set_cursor(5, 13);
  std::string out = frame();
  EXPECT_LT(out.size(), 48u) << out;
  expect_shows_grid(0);
}

// The cursor stands on the first column of its cell.
TEST_P(ScreenWriterTest, WideCellsPutTheCursorOnTheCellsFirstColumn) {
  struct Case {
    int row, column;
  };
  open(30, 100, 2);
  screen_.show_cursor(true);
  for (Case c : {Case{1, 1}, Case{10, 7}, Case{25, 40}}) {
    screen_.set_cursor(c.row, c.column);
    frame();
    EXPECT_EQ(terminal_->cursor_y(), 2 + c.row - 1);
    EXPECT_EQ(terminal_->cursor_x(), 10 + 2 * (c.column - 1)) << "column " << c.column;
  }
}

// Two columns a cell where asked and kWideColumns fit, else one.
TEST_P(ScreenWriterTest, CellWidthFollowsTheTerminalsWidth) {
  struct Case {
    int columns, cells, width;
  };
  for (Case c :
       {Case{100, 1, 1}, Case{80, 2, 1}, Case{83, 2, 1}, Case{84, 2, 2}, Case{100, 2, 2}}) {
    open(30, c.columns, c.cells);
    fill_with_lines(0);
    frame();
    EXPECT_EQ(writer_->cell_width(), c.width) << c.columns << " columns, cells " << c.cells;
    expect_shows_grid(0);
  }
}

TEST_P(ScreenWriterTest, ResizeSwitchesBetweenOneAndTwoColumns) {
  auto resize = [&](int rows, int columns) {
    writer_->resize(rows, columns);
    terminal_ = std::make_unique<FakeTerminal>(rows, columns, GetParam().bce, GetParam().xenl);
    rows_ = rows;
    columns_ = columns;
  };
  open(30, 100, 2);
  fill_with_lines(0);
  screen_.set_cursor(3, 4);
  screen_.show_cursor(true);
  frame();
  for (int columns : {60, 100, 45, 90}) {
    resize(30, columns);
    frame();
    SCOPED_TRACE(columns);
    EXPECT_EQ(writer_->cell_width(), columns >= ScreenWriter::kWideColumns ? 2 : 1);
    expect_shows_grid(0);
    EXPECT_EQ(terminal_->cursor_x(), writer_->left() + 3 * writer_->cell_width());
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, ScreenWriterTest,
                         ::testing::Values(TerminalSetup{true, true, ColourDepth::direct},
                                           TerminalSetup{true, true, ColourDepth::ansi256},
                                           TerminalSetup{false, true, ColourDepth::ansi256},
                                           TerminalSetup{true, true, ColourDepth::ansi16},
                                           TerminalSetup{false, true, ColourDepth::ansi16},
                                           TerminalSetup{false, false, ColourDepth::direct},
                                           TerminalSetup{true, true, ColourDepth::ansi8}),
                         [](const auto& p) {
                           const TerminalSetup& s = p.param;
                           return std::string(s.bce ? "bce" : "nobce") +
                                  (s.xenl ? "_xenl" : "_noxenl") +
                                  (s.depth == ColourDepth::direct    ? "_direct"
                                   : s.depth == ColourDepth::ansi256 ? "_ansi256"
                                   : s.depth == ColourDepth::ansi16  ? "_ansi16"
                                                                     : "_ansi8");
                         });

}  // namespace
}  // namespace tavro::platform::terminal
