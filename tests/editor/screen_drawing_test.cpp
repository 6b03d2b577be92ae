// The edit area, the message bar and the status line as the cells they
// leave on the screen.
#include <gtest/gtest.h>

#include "display/colours.h"
#include "editor/screen_drawing.h"

namespace tavro::editor {
namespace {

using display::COLOURSETTYPE;
using platform::TextScreen;

// Distinct colours, so every cell says which rule chose it.
const COLOURSETTYPE kColours{/*BACK*/ 1, /*HIGHLIGHT*/ 2, /*BORDER*/ 3, /*COND*/ 4,
                             /*BAD*/ 5,  /*TEXT*/ 6,      /*BAR*/ 7};

std::string padded(std::string s, std::size_t n = 40) {
  s.resize(n, ' ');
  return s;
}

TEST(DrawEditScreen, RowsShowTheViewCutAndPaddedTo40) {
  State state;
  state.Y = 5;
  state.TEXT[5] = "LOOP LDA #1";
  state.TEXT[6] = std::string(41, 'x') + "hidden";
  TextScreen screen;
  DRAWEDITSCREEN(state, kColours, screen);
  EXPECT_EQ(screen.row_text(1), padded("LOOP LDA #1"));
  EXPECT_EQ(screen.row_text(2), std::string(40, 'x'));
  EXPECT_EQ(screen.row_text(3), padded(""));
  EXPECT_EQ(screen.cell(1, 1).foreground(), kColours.TEXT);
  EXPECT_EQ(screen.cell(1, 40).background(), kColours.BACK);
  EXPECT_FALSE(screen.cursor().visible);
}

struct ColourCase {
  const char* name;
  std::string text;
  u8 flag;
  i16 start, end;  // block marks
  bool full;       // full redraw or one-row redraw
  int expected;
};

class RowColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(RowColour, FollowsErrorThenBlockThenText) {
  const ColourCase& c = GetParam();
  State state;
  state.TEXT[3] = c.text;
  state.FLAGS[3] = c.flag;
  state.MARKS[STARTMARK] = c.start;
  state.MARKS[ENDMARK] = c.end;
  TextScreen screen;
  if (c.full) DRAWEDITSCREEN(state, kColours, screen);
  else DRAWEDITLINE(state, kColours, screen, 2);
  EXPECT_EQ(screen.cell(3, 1).foreground(), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowColour,
    ::testing::Values(ColourCase{"plain", "NOP", 0, 0, 0, true, kColours.TEXT},
                      ColourCase{"error", "NOP", kErrorBit, 0, 0, true, kColours.BAD},
                      ColourCase{"error inside block wins", "NOP", kErrorBit | kChangedBit, 1, 9,
                                 true, kColours.BAD},
                      ColourCase{"inside block", "NOP", 0, 3, 3, true, kColours.HIGHLIGHT},
                      ColourCase{"empty line in block", "", 0, 1, 9, true, kColours.HIGHLIGHT},
                      ColourCase{"start behind end: no block", "NOP", 0, 5, 2, true, kColours.TEXT},
                      ColourCase{"blank error line, full redraw", "   ", kErrorBit, 0, 0, true,
                                 kColours.TEXT},
                      ColourCase{"blank error line in block, full redraw", "", kErrorBit, 3, 4,
                                 true, kColours.HIGHLIGHT},
                      ColourCase{"blank error line, one-row redraw", "   ", kErrorBit, 0, 0, false,
                                 kColours.BAD}),
    [](const auto& p) {
      std::string n = p.param.name;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(DrawEditScreen, MarksNeverSetHighlightNoProgramLine) {
  State state;
  TextScreen screen;
  DRAWEDITSCREEN(state, kColours, screen);
  for (int row = 1; row <= 23; ++row)
    EXPECT_EQ(screen.cell(row, 1).foreground(), kColours.TEXT) << row;
}

TEST(DrawEditScreen, ViewPastTheBufferDrawsEmptyRows) {
  State state;
  state.Y = 9995;
  state.TEXT[10000] = "LAST";
  TextScreen screen;
  DRAWEDITSCREEN(state, kColours, screen);
  EXPECT_EQ(screen.row_text(6), padded("LAST"));
  EXPECT_EQ(screen.row_text(7), padded(""));
  EXPECT_EQ(screen.row_text(23), padded(""));
}

TEST(DrawEditLine, RedrawsOneRowOnly) {
  State state;
  state.TEXT[1] = "ONE";
  state.TEXT[2] = "TWO";
  TextScreen screen;
  DRAWEDITSCREEN(state, kColours, screen);
  std::string status = screen.row_text(25);
  state.TEXT[1] = "CHANGED";
  state.TEXT[2] = "ALSO CHANGED";
  DRAWEDITLINE(state, kColours, screen, 0);
  EXPECT_EQ(screen.row_text(1), padded("CHANGED"));
  EXPECT_EQ(screen.row_text(2), padded("TWO"));
  EXPECT_EQ(screen.row_text(25), status);
}

TEST(Scroll, MovesRowsWithTheirColoursAndLeavesTheFreedRow) {
  State state;
  for (std::size_t i = 1; i <= 23; ++i) state.TEXT[i] = "L" + std::to_string(i);
  state.FLAGS[2] = kErrorBit;
  TextScreen screen;
  DRAWEDITSCREEN(state, kColours, screen);
  std::string bar = screen.row_text(24), status = screen.row_text(25);

  SCROLLSCREENUP(screen);
  EXPECT_EQ(screen.row_text(1), padded("L2"));
  EXPECT_EQ(screen.cell(1, 1).foreground(), kColours.BAD);
  EXPECT_EQ(screen.row_text(22), padded("L23"));
  EXPECT_EQ(screen.row_text(23), padded("L23"));  // left for the caller to draw
  EXPECT_EQ(screen.row_text(24), bar);
  EXPECT_EQ(screen.row_text(25), status);

  SCROLLSCREENDOWN(screen);
  EXPECT_EQ(screen.row_text(1), padded("L2"));
  EXPECT_EQ(screen.row_text(2), padded("L2"));
  EXPECT_EQ(screen.row_text(23), padded("L23"));
  EXPECT_EQ(screen.row_text(25), status);
}

TEST(StatusLine, StartUpFields) {
  State state;
  EXPECT_EQ(status_text(state), "x:0  line:0    bot:ffff insert:     line");
  TextScreen screen;
  DRAWEDITCONDIMENTS(state, kColours, screen);
  EXPECT_EQ(screen.row_text(25), status_text(state));
  EXPECT_EQ(screen.cell(25, 1).foreground(), kColours.COND);
  EXPECT_EQ(screen.cell(25, 1).background(), kColours.BACK);
}

TEST(StatusLine, NumberFieldsAndIndicators) {
  struct Case {
    i16 x, y, sl, insert, insert_line;
    const char* text;
  };
  const Case cases[] = {
      {40, 1, 22, 1, 0, "x:39 line:22   bot:ffff insert:char     "},
      {1, 9984, 22, 0, 1, "x:0  line:1000 bot:ffff insert:     line"},  // 10005: first four digits
      {1, -3, 0, 0, 0, "x:0  line:4    bot:ffff insert:         "},     // -4: the sign is dropped
  };
  for (const auto& c : cases) {
    State state;
    state.X = c.x;
    state.Y = c.y;
    state.SL = c.sl;
    state.INSERTFLAG = c.insert;
    state.INSERTLINEFLAG = c.insert_line;
    EXPECT_EQ(status_text(state), c.text);
    EXPECT_EQ(status_text(state).size(), 40u);
  }
}

TEST(MessageBar, TextIsWrittenUnchangedAndLongTextsShowTheirEnd) {
  struct Case {
    std::size_t length;
    bool status_overwritten;
  };
  for (auto c : {Case{39, false}, Case{41, true}, Case{81, true}}) {
    State state;
    std::string text;
    for (std::size_t i = 0; i < c.length; ++i) text.push_back(static_cast<char>('a' + i % 26));
    state.BARMESS = text;
    TextScreen screen;
    DRAWEDITSCREEN(state, kColours, screen);
    DRAWEDITBAR(state, kColours, screen);
    std::string shown = text.size() > 80 ? text.substr(text.size() - 79) + " " : text;
    EXPECT_EQ(screen.row_text(24).substr(0, std::min<std::size_t>(40, shown.size())),
              shown.substr(0, 40));
    if (c.status_overwritten)
      EXPECT_EQ(screen.row_text(25).substr(0, shown.size() - 40), shown.substr(40));
    else EXPECT_EQ(screen.row_text(25), status_text(state));
    EXPECT_EQ(screen.cell(24, 1).foreground(), kColours.BAR);
    EXPECT_EQ(screen.text_row(), text.size() > 40 ? 25 : 24) << "never past the last cell";
    EXPECT_EQ(screen.row_text(23), padded("")) << "nothing scrolled";
  }
}

TEST(MessageBar, ShorterTextLeavesNoRest) {
  struct Case {
    std::string before;
    std::string after;
  };
  for (const Case& c : {Case{"a long message on the bar", "short"},
                        Case{"         press any key to edit", "Load: raster.asm"},
                        Case{std::string(60, 'x'), "save: " + std::string(45, 'n')},
                        Case{std::string(60, 'x'), "save: n"}}) {
    State state;
    TextScreen screen;
    DRAWEDITSCREEN(state, kColours, screen);
    state.BARMESS = c.before;
    DRAWEDITBAR(state, kColours, screen);
    state.BARMESS = c.after;
    DRAWEDITBAR(state, kColours, screen);
    std::string shown = c.after;
    shown.resize(shown.size() <= 40 ? 40 : 80, ' ');
    EXPECT_EQ(screen.row_text(24), shown.substr(0, 40)) << c.after;
    if (shown.size() == 80) {
      EXPECT_EQ(screen.row_text(25), shown.substr(40));
    }
    EXPECT_EQ(screen.text_row(), shown.size() == 40 ? 24 : 25) << "never past the last cell";
  }
}

}  // namespace
}  // namespace tavro::editor
