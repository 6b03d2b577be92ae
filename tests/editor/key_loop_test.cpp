// Key scripts through the editor's key loop: movement, paging, typing,
// new lines and the command keys.
#include <gtest/gtest.h>

#include "editor/buffer.h"
#include "editor/key_loop.h"
#include "editor/screen_drawing.h"
#include "harness.h"

namespace tavro::editor {
namespace {

using harness::Harness;
using harness::key;
using harness::padded;
namespace scan = platform::scan;

const std::string kBackspace = "\b";

TEST(Editor, FirstScreen) {
  Harness h;
  EXPECT_EQ(h.ed.BARMESS, "TAVRO cross-asm v0.1+  Sunforged in 1996");
  EXPECT_EQ(h.screen.row_text(24), h.ed.BARMESS);
  EXPECT_EQ(h.screen.row_text(25), "x:0  line:0    bot:ffff insert:     line");
  EXPECT_EQ(h.ed.LINECOUNT, 23);
  EXPECT_EQ(h.ed.X, 1);
  EXPECT_EQ(h.ed.Y, 1);
  EXPECT_EQ(h.ed.SL, 0);
  EXPECT_EQ(h.disp.COLOURSET, 1);
  EXPECT_EQ(h.video.border, 5);
  EXPECT_EQ(h.screen.cell(1, 1).foreground(), 14);
}

TEST(Editor, LongerOpcodeFileIsSaidOnTheFirstScreen) {
  struct Case {
    int entries;
    std::string bar;
  } cases[] = {{512, "TAVRO cross-asm v0.1+  Sunforged in 1996"}, {513, padded(kOpcodeFileCut)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    std::string file;
    for (int i = 0; i < c.entries; ++i) file += "EA NOP\n";
    Harness h(file);
    EXPECT_EQ(h.as.machine.NUMOPCODES, 512);
    EXPECT_EQ(h.ed.BARMESS, c.bar);
    EXPECT_EQ(h.screen.row_text(24), c.bar);
  }
}

struct MoveCase {
  const char* name;
  int lines;
  i16 y, sl, x;
  std::vector<std::string> keys;
  i16 expect_y, expect_sl, expect_x;
};

class Movement : public ::testing::TestWithParam<MoveCase> {};

TEST_P(Movement, LeavesTheView) {
  const MoveCase& c = GetParam();
  Harness h;
  h.fill(c.lines);
  h.ed.Y = c.y;
  h.ed.SL = c.sl;
  h.ed.X = c.x;
  DRAWEDITSCREEN(h.ed, h.disp.COLOUR, h.screen);
  for (const auto& k : c.keys) h.keys.press(k);
  h.run();
  EXPECT_EQ(h.ed.Y, c.expect_y);
  EXPECT_EQ(h.ed.SL, c.expect_sl);
  EXPECT_EQ(h.ed.X, c.expect_x);
  // Whatever scrolled or was redrawn, the edit area shows the view.
  for (int r = 0; r < 23; ++r)
    EXPECT_EQ(h.screen.row_text(r + 1), padded(h.ed.line(h.ed.Y + r))) << "row " << r;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Movement,
    ::testing::Values(
        MoveCase{"down_inside_margin", 100, 1, 5, 1, {key(scan::kDown)}, 1, 6, 1},
        MoveCase{"down_at_row_18_scrolls", 100, 1, 18, 1, {key(scan::kDown)}, 2, 18, 1},
        MoveCase{"down_at_end_stops_at_row_22",
                 30,
                 8,
                 21,
                 1,
                 {key(scan::kDown), key(scan::kDown)},
                 8,
                 22,
                 1},
        MoveCase{"up_at_row_4_scrolls", 100, 5, 4, 1, {key(scan::kUp)}, 4, 4, 1},
        MoveCase{
            "up_at_top_stops_at_row_0", 100, 1, 1, 1, {key(scan::kUp), key(scan::kUp)}, 1, 0, 1},
        MoveCase{"right_wraps_to_next_line", 100, 1, 5, 40, {key(scan::kRight)}, 1, 6, 1},
        MoveCase{
            "right_on_last_line_stays_on_row_22", 30, 8, 22, 40, {key(scan::kRight)}, 8, 22, 1},
        MoveCase{"right_wrap_at_row_18_scrolls", 100, 1, 18, 40, {key(scan::kRight)}, 2, 18, 1},
        MoveCase{"left_wraps_to_previous_line", 100, 1, 10, 1, {key(scan::kLeft)}, 1, 9, 40},
        MoveCase{"left_on_line_1", 100, 1, 0, 1, {key(scan::kLeft)}, 1, 0, 40},
        MoveCase{"left_wrap_at_row_4_scrolls", 100, 5, 4, 1, {key(scan::kLeft)}, 4, 4, 40},
        MoveCase{"backspace_column_1_of_line_1", 100, 1, 0, 1, {"\b"}, 1, 0, 40},
        MoveCase{"backspace_column_1_top_row_scrolls", 100, 5, 0, 1, {"\b"}, 4, 0, 40},
        MoveCase{"f1_at_top_goes_to_row_0", 100, 1, 7, 3, {key(scan::kF1)}, 1, 0, 3},
        MoveCase{"f1_pages_up_20", 100, 30, 7, 3, {key(scan::kF1)}, 10, 7, 3},
        MoveCase{"f1_stops_at_line_1", 100, 15, 7, 3, {key(scan::kF1)}, 1, 7, 3},
        MoveCase{"f7_pages_down_20", 100, 1, 7, 3, {key(scan::kF7)}, 21, 7, 3},
        MoveCase{"f7_stops_at_bottom", 100, 70, 7, 3, {key(scan::kF7)}, 78, 7, 3},
        MoveCase{"f7_at_bottom_goes_to_row_22", 100, 78, 3, 3, {key(scan::kF7)}, 78, 22, 3},
        MoveCase{"f2_top_of_text", 100, 50, 9, 5, {key(scan::kF2)}, 1, 0, 5},
        MoveCase{"shift_f1_as_f2", 100, 50, 9, 5, {key(scan::kShiftF1)}, 1, 0, 5},
        MoveCase{"f8_bottom_of_text", 100, 1, 0, 5, {key(scan::kF8)}, 78, 22, 5},
        MoveCase{"shift_f7_as_f8", 100, 1, 0, 5, {key(scan::kShiftF7)}, 78, 22, 5},
        MoveCase{"typing_wraps_at_column_40", 100, 1, 3, 40, {"a"}, 1, 4, 1},
        MoveCase{"typing_wrap_at_row_20_scrolls", 100, 1, 20, 40, {"a"}, 2, 20, 1}),
    [](const auto& p) { return std::string(p.param.name); });

struct TypingCase {
  const char* name;
  std::string line;
  i16 x;
  i16 insert;
  std::string keys;
  std::string expect_line;
  i16 expect_x;
};

class Typing : public ::testing::TestWithParam<TypingCase> {};

TEST_P(Typing, EditsTheLineInPlace) {
  const TypingCase& c = GetParam();
  Harness h;
  h.ed.TEXT[1] = c.line;
  h.ed.X = c.x;
  h.ed.INSERTFLAG = c.insert;
  h.redraw();
  h.type(c.keys);
  EXPECT_EQ(h.ed.TEXT[1], c.expect_line);
  EXPECT_EQ(h.ed.X, c.expect_x);
  EXPECT_EQ(h.screen.row_text(1), padded(c.expect_line));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Typing,
    ::testing::Values(TypingCase{"overwrite", "ABCD", 2, 0, "xy", "AxyD", 4},
                      TypingCase{"insert", "ABCD", 2, 1, "xy", "AxyBCD", 4},
                      TypingCase{"overwrite_past_the_end_pads", "AB", 5, 0, "Z", "AB  Z", 6},
                      TypingCase{"insert_past_the_end_pads", "AB", 5, 1, "Z", "AB  Z", 6},
                      TypingCase{"insert_into_40_characters_is_refused", std::string(40, 'x'), 5, 1,
                                 "Z", std::string(40, 'x'), 5},
                      TypingCase{"question_mark_is_not_typed", "AB", 3, 0, "?", "AB", 3},
                      TypingCase{"the_whole_typing_set", "", 1, 1,
                                 "aZ09!\"#$%&'(),<>= *;:-+/.{}[]@^|\\~",
                                 "aZ09!\"#$%&'(),<>= *;:-+/.{}[]@^|\\~", 35}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Editor, BackspaceRemovesTheCharacterLeftOfTheCursor) {
  Harness h;
  h.ed.TEXT[1] = "ABCDEF";
  h.ed.X = 5;
  h.press(kBackspace);
  EXPECT_EQ(h.ed.TEXT[1], "ABCEF");
  EXPECT_EQ(h.ed.X, 4);
  EXPECT_EQ(h.ed.FLAGS[1], kChangedBit);
  EXPECT_EQ(h.screen.row_text(25).substr(0, 5), "x:3  ");
}

TEST(Editor, ShiftBackspaceAndInsertToggleCharacterInsert) {
  Harness h;
  h.press(kBackspace, /*shift=*/true);
  EXPECT_EQ(h.ed.INSERTFLAG, 1);
  EXPECT_EQ(h.screen.row_text(25).substr(31, 5), "char ");
  h.press(key(scan::kInsert));
  EXPECT_EQ(h.ed.INSERTFLAG, 0);
  EXPECT_EQ(h.screen.row_text(25).substr(31, 5), "     ");
}

TEST(Editor, EscapeShowsTheHint) {
  Harness h;
  h.press("\x1b");
  EXPECT_EQ(h.ed.BARMESS, "theres no esc key on the c64! try ` 1   ");
  EXPECT_EQ(h.screen.row_text(24), h.ed.BARMESS);
}

struct EnterCase {
  const char* name;
  int lines;
  i16 y, sl;
  i16 expect_y, expect_sl;
  int expect_empty;  // the index of the new empty line
};

class Enter : public ::testing::TestWithParam<EnterCase> {};

TEST_P(Enter, InsertsAnEmptyLineAfterTheCurrentOne) {
  const EnterCase& c = GetParam();
  Harness h;
  h.fill(c.lines);
  h.ed.Y = c.y;
  h.ed.SL = c.sl;
  h.ed.X = 3;
  h.redraw();
  int current = c.y + c.sl;
  std::string text = h.ed.TEXT[static_cast<std::size_t>(current)];
  int before = h.ed.LINECOUNT;
  h.press("\r");
  EXPECT_EQ(h.ed.Y, c.expect_y);
  EXPECT_EQ(h.ed.SL, c.expect_sl);
  EXPECT_EQ(h.ed.X, 10);
  EXPECT_EQ(h.ed.LINECOUNT, before + 1);
  EXPECT_EQ(h.ed.TEXT[static_cast<std::size_t>(c.expect_empty)], "");
  EXPECT_EQ(h.ed.Y + h.ed.SL, c.expect_empty) << "the cursor is on the new line";
  EXPECT_EQ(h.ed.TEXT[static_cast<std::size_t>(c.expect_empty - 1)], text)
      << "the line is not split";
  for (int r = 0; r < 23; ++r)
    EXPECT_EQ(h.screen.row_text(r + 1), padded(h.ed.line(h.ed.Y + r))) << r;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Enter,
    ::testing::Values(EnterCase{"row_5", 100, 1, 4, 1, 5, 6},
                      EnterCase{"row_18_scrolls_keeping_the_row", 100, 1, 17, 2, 17, 19},
                      EnterCase{"row_18_at_the_bottom", 30, 8, 17, 8, 18, 26},
                      EnterCase{"row_22_at_the_end_of_the_text", 30, 8, 22, 9, 22, 31},
                      EnterCase{"row_22_above_the_bottom", 100, 10, 22, 11, 22, 33}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Editor, EnterOnAFullBufferKeepsTheCursorAndSaysSo) {
  Harness h;
  h.ed.LINECOUNT = 9000;
  h.ed.SL = 4;
  h.ed.X = 3;
  h.press("\r");
  EXPECT_EQ(h.ed.LINECOUNT, 9000);
  EXPECT_EQ(h.ed.SL, 4);
  EXPECT_EQ(h.ed.X, 3);
  EXPECT_EQ(h.ed.BARMESS, padded("buffer full"));
  EXPECT_EQ(h.screen.row_text(24), h.ed.BARMESS);
}

// The end of the largest text that loads: 9977 file lines make LINECOUNT
// 10000, the last index of the buffer. No key takes the cursor below the
// text, and what is typed lands on a line that is saved.
struct BufferEndCase {
  const char* name;
  i16 x;  // the cursor column to start from
  std::vector<std::string> keys;
  int expect_line;  // the cursor line afterwards
  int typed_line;   // where the typing landed
  std::string typed;
};

class BufferEnd : public ::testing::TestWithParam<BufferEndCase> {};

TEST_P(BufferEnd, KeysStayInsideTheText) {
  const BufferEndCase& c = GetParam();
  Harness h;
  h.files.files["big.asm"] = std::string(2 * 9977, ' ');
  for (std::size_t i = 0; i < 9977; ++i) h.files.files["big.asm"].replace(2 * i, 2, "\r\n");
  h.command_then("l", "big.asm\r");
  ASSERT_EQ(h.ed.LINECOUNT, 10000);
  h.ed.X = c.x;
  for (const auto& k : c.keys) h.keys.press(k);
  h.run();
  EXPECT_LE(h.ed.Y + h.ed.SL, h.ed.LINECOUNT);
  EXPECT_EQ(h.ed.Y + h.ed.SL, c.expect_line);
  EXPECT_EQ(h.ed.TEXT[static_cast<std::size_t>(c.typed_line)], c.typed);
  h.command_then("s", "big.asm\r");
  const std::string& saved = h.files.files["big.asm"];
  EXPECT_EQ(saved.size(), 2 * static_cast<std::size_t>(c.typed_line + 1) + c.typed.size())
      << "nothing typed is lost";
  EXPECT_EQ(saved.substr(saved.size() - c.typed.size() - 2), c.typed + "\r\n");
}

const std::string kF8 = key(scan::kF8);
const std::string kDown = key(scan::kDown);
const std::string kRight = key(scan::kRight);

INSTANTIATE_TEST_SUITE_P(
    Keys, BufferEnd,
    ::testing::Values(
        BufferEndCase{"enter_then_type", 1, {kF8, "\r", "a", "b"}, 10000, 10000, "ab"},
        BufferEndCase{"from_a_mark_down_then_type",
                      1,
                      {kF8, "`", "m", "0", key(scan::kF2), "`", "g", "0", kDown, "z"},
                      10000,
                      10000,
                      "z"},
        BufferEndCase{"down_after_paging",
                      1,
                      {kF8, key(scan::kF1), key(scan::kF7), kDown, "q"},
                      10000,
                      10000,
                      "q"},
        BufferEndCase{"right_at_column_40", 40, {kF8, kRight, "w"}, 10000, 10000, "w"},
        // The wrap runs the line check, which lays "k" out as a label.
        BufferEndCase{"typing_past_column_40", 40, {kF8, "k", "m"}, 10000, 10000, "m        "},
        BufferEndCase{"backspace_in_the_line", 3, {kF8, "a", "b", "\b"}, 10000, 10000, "  a"},
        BufferEndCase{"separator_then_split",
                      1,
                      {kF8, "`", "2", "`", "\r", "x"},
                      10000,
                      10000,
                      "x" + std::string(38, '-')},
        BufferEndCase{
            "backspace_at_column_1_then_type", 1, {kF8, "\b", "v"}, 10000, 9999, "v        "}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(BufferEnd, TypingAcrossColumn40OfTheLastLineStaysOnIt) {
  Harness h;
  h.fill(30);
  h.press(key(scan::kF8));
  h.ed.X = 40;
  h.type("ab");
  EXPECT_EQ(h.ed.Y + h.ed.SL, 30);
  EXPECT_EQ(h.ed.TEXT[30], "b30" + std::string(36, ' ') + "a");
  EXPECT_EQ(h.ed.X, 2);
}

TEST(BufferEnd, AGotoMarkBehindALoadedTextLeavesTheView) {
  Harness h;
  h.fill(100);
  h.ed.MARKS[3] = 90;
  h.files.files["short.asm"] = "t\r\n NOP\r\n";
  h.command_then("l", "short.asm\r");
  h.command_then("g", "3");
  EXPECT_EQ(h.ed.Y, 1);
  EXPECT_EQ(h.ed.SL, 0);
}

// After each script the screen is what a full redraw of the same state
// draws: the edit area and the status line, cell by cell.
void expect_screen_as_drawn(const Harness& h) {
  platform::TextScreen fresh;
  DRAWEDITSCREEN(h.ed, h.disp.COLOUR, fresh);
  for (int row :
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 25})
    for (int col = 1; col <= 40; ++col)
      ASSERT_EQ(h.screen.cell(row, col), fresh.cell(row, col))
          << "row " << row << " col " << col << ": " << h.screen.row_text(row) << " / "
          << fresh.row_text(row);
}

struct ScreenCase {
  const char* name;
  i16 sl, x;  // the cursor to start from, on line sl + 1 of 100
  i16 mark;   // mark 0, when the script goes to it
  std::vector<std::string> keys;
  int expect_line;
};

class ScreenFollows : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenFollows, TheBufferAsItIs) {
  const ScreenCase& c = GetParam();
  Harness h;
  h.fill(100);
  h.ed.SL = c.sl;
  h.ed.X = c.x;
  h.ed.MARKS[0] = c.mark;
  h.redraw();
  for (const auto& k : c.keys) h.keys.press(k);
  h.run();
  EXPECT_EQ(h.ed.Y + h.ed.SL, c.expect_line);
  expect_screen_as_drawn(h);
}

const std::string kUp = key(scan::kUp);
const std::string kLeft = key(scan::kLeft);
const std::string kF1 = key(scan::kF1);
const std::string kF7 = key(scan::kF7);

INSTANTIATE_TEST_SUITE_P(
    Keys, ScreenFollows,
    ::testing::Values(
        ScreenCase{"mark_near_the_end_then_down",
                   0,
                   1,
                   90,
                   {"`", "g", "0", kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown,
                    kDown},
                   100},
        ScreenCase{"mark_near_the_end_then_right_wraps",
                   0,
                   40,
                   90,
                   {"`", "g", "0", kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kRight},
                   99},
        ScreenCase{"paging_then_up_above_the_margin", 2, 1, 0, {kF7, kF7, kUp}, 42},
        ScreenCase{"paging_then_up_from_row_0", 0, 1, 0, {kF7, kUp, kUp}, 19},
        ScreenCase{"paging_then_left_wraps_up", 1, 1, 0, {kF7, kLeft}, 21},
        ScreenCase{"paging_then_backspace_wraps_up", 0, 1, 0, {kF7, "\b"}, 20},
        ScreenCase{"bottom_then_page_up_then_down", 0, 1, 0, {kF8, kF1, kDown}, 81},
        ScreenCase{"bottom_then_page_up_then_right_wraps", 0, 40, 0, {kF8, kF1, kRight}, 81},
        ScreenCase{"bottom_then_page_up_then_enter", 0, 1, 0, {kF8, kF1, "\r"}, 81},
        ScreenCase{"bottom_then_page_up_then_type_at_column_40", 0, 40, 0, {kF8, kF1, "x"}, 81}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Commands, QuitEndsTheLoop) {
  Harness h;
  h.ed.TEXT[1] = "unsaved";
  EXPECT_FALSE(h.command("1"));
  EXPECT_TRUE(h.files.files.size() == 1) << "nothing is saved";
}

// Quitting asks first when the text changed since the last load or save.
struct QuitCase {
  const char* name;
  std::string before;  // keys before the quit command
  std::string answer;  // keys after it
  bool quits;
};

class Quit : public ::testing::TestWithParam<QuitCase> {};

TEST_P(Quit, AsksOnlyWhenChangesWouldBeLost) {
  const QuitCase& c = GetParam();
  Harness h;
  h.files.files["prog.asm"] = "t\r\n NOP\r\n";
  h.type(c.before);
  h.keys.type("`1");
  h.keys.type(c.answer);
  EXPECT_EQ(h.run(), !c.quits);
  if (!c.quits) {
    EXPECT_EQ(h.ed.BARMESS, padded("quit without saving (y/n)? n"));
    EXPECT_EQ(h.screen.row_text(24), h.ed.BARMESS);
    EXPECT_TRUE(h.ed.changed);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Quit,
    ::testing::Values(QuitCase{"unchanged_at_start", "", "", true},
                      QuitCase{"typed_then_yes", "lda", "y", true},
                      QuitCase{"typed_then_no", "lda", "n", false},
                      QuitCase{"typed_then_other_key", "lda", "Y", false},
                      QuitCase{"new_line_then_no", "\r", "x", false},
                      QuitCase{"typed_then_saved", "lda`sprog.asm\r", "", true},
                      QuitCase{"typed_then_loaded", "lda`lprog.asm\r", "", true},
                      QuitCase{"typed_then_cold_start", "lda`cy", "", true},
                      QuitCase{"typed_then_cold_start_refused", "lda`cn", "n", false},
                      QuitCase{"loaded_then_separator", "`lprog.asm\r`2", "n", false},
                      QuitCase{"loaded_then_line_deleted", "`lprog.asm\r`\b", "n", false},
                      QuitCase{"loaded_then_split", "`lprog.asm\r`\r", "n", false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Commands, QuitQuestionWaitsAtItsPrompt) {
  Harness h;
  h.type("x");
  EXPECT_TRUE(h.command("1")) << "the script ends at the question";
  EXPECT_EQ(h.ed.BARMESS, padded("quit without saving (y/n)?"));
  EXPECT_EQ(h.screen.cursor().row, 24);
  EXPECT_EQ(h.screen.cursor().column, 28);
}

TEST(Commands, SeparatorLineKeepsTheFlag) {
  Harness h;
  h.ed.FLAGS[1] = kErrorBit;
  h.command("2");
  EXPECT_EQ(h.ed.TEXT[1], ";--------------------------------------");
  EXPECT_EQ(h.ed.TEXT[1].size(), 39u);
  EXPECT_EQ(h.ed.FLAGS[1], kErrorBit);
  EXPECT_EQ(h.screen.row_text(1), padded(h.ed.TEXT[1]));
}

// On a line with text the separator comes in above it; nothing is lost.
TEST(Commands, SeparatorGoesAboveALineWithText) {
  Harness h;
  h.fill(30);
  h.ed.SL = 2;  // line 3
  h.ed.FLAGS[3] = kChangedBit;
  h.ed.MARKS[0] = 3;
  h.command("2");
  EXPECT_EQ(h.ed.TEXT[3], kSeparatorLine);
  EXPECT_EQ(h.ed.FLAGS[3], 0);
  EXPECT_EQ(h.ed.TEXT[4], "L3");
  EXPECT_EQ(h.ed.FLAGS[4], kChangedBit) << "the line keeps its flags";
  EXPECT_EQ(h.ed.TEXT[5], "L4");
  EXPECT_EQ(h.ed.LINECOUNT, 31);
  EXPECT_EQ(h.ed.MARKS[0], 4) << "the mark stays on its line";
  EXPECT_EQ(h.ed.SL, 2);
  EXPECT_EQ(h.screen.row_text(3), padded(kSeparatorLine));
  EXPECT_EQ(h.screen.row_text(4), padded("L3"));
  EXPECT_TRUE(h.ed.changed);
}

TEST(Commands, SeparatorReplacesABlankLine) {
  Harness h;
  h.fill(30);
  h.ed.TEXT[3] = "   ";
  h.ed.SL = 2;
  h.command("2");
  EXPECT_EQ(h.ed.TEXT[3], kSeparatorLine);
  EXPECT_EQ(h.ed.TEXT[4], "L4");
  EXPECT_EQ(h.ed.LINECOUNT, 30);
}

TEST(Commands, SeparatorAboveALineInAFullBufferSaysSo) {
  Harness h;
  h.fill(23);
  h.ed.LINECOUNT = kMaxLineCount;
  h.command("2");
  EXPECT_EQ(h.ed.TEXT[1], "L1");
  EXPECT_EQ(h.ed.TEXT[2], "L2");
  EXPECT_EQ(h.ed.BARMESS, padded("buffer full"));
}

// Ctrl+C is the quit command: at once when nothing would be lost, after
// the question otherwise.
TEST(Commands, CtrlCQuitsAsTheQuitCommandDoes) {
  struct Case {
    std::string keys;
    bool quits;
  };
  for (const Case& c : {Case{"\x03", true}, Case{"x\x03n", false}, Case{"x\x03y", true}}) {
    Harness h;
    EXPECT_EQ(h.type(c.keys), !c.quits) << c.keys;
    if (!c.quits) {
      EXPECT_EQ(h.ed.BARMESS, padded("quit without saving (y/n)? n"));
    }
  }
}

TEST(Commands, AssembleRunsWithoutLeavingTheLine) {
  Harness h;
  h.type("lda #1");
  h.command("3");
  EXPECT_EQ(h.assembled, 1);
  EXPECT_EQ(h.ed.TEXT[1], "lda #1") << "no line check before the command";
  EXPECT_EQ(h.ed.FLAGS[1], kChangedBit);
}

TEST(Commands, DeleteLineAndItsLimit) {
  Harness h;
  h.fill(23);
  h.ed.SL = 2;
  h.command(kBackspace);
  EXPECT_EQ(h.ed.TEXT[3], "L4");
  EXPECT_EQ(h.ed.LINECOUNT, 22);
  EXPECT_EQ(h.screen.row_text(3), padded("L4"));
  h.command(kBackspace);
  EXPECT_EQ(h.ed.TEXT[3], "L4") << "22 lines is the minimum";
  EXPECT_EQ(h.ed.LINECOUNT, 22);
}

TEST(Commands, DeleteLineKeepsTheViewInsideTheText) {
  Harness h;
  h.fill(100);
  h.ed.Y = 78;
  h.command(kBackspace);
  EXPECT_EQ(h.ed.Y, 77);
}

TEST(Commands, ShiftBackspaceTogglesTheLineIndicator) {
  Harness h;
  h.command(kBackspace, /*shift=*/true);
  EXPECT_EQ(h.ed.INSERTLINEFLAG, 0);
  EXPECT_EQ(h.screen.row_text(25).substr(36, 4), "    ");
  EXPECT_EQ(h.ed.LINECOUNT, 23);
}

TEST(Commands, SplitAtColumn12) {
  Harness h;
  h.ed.TEXT[1] = "ABCDEFGHIJKLMNOPQRST";
  h.ed.X = 12;
  h.command("\r");
  EXPECT_EQ(h.ed.TEXT[1], "ABCDEFGHIJK");
  EXPECT_EQ(h.ed.TEXT[2], std::string(11, ' ') + "LMNOPQRST");
  EXPECT_EQ(h.ed.FLAGS[2], kChangedBit);
  EXPECT_EQ(h.ed.FLAGS[1], 0) << "the split does not mark the line changed";
  EXPECT_EQ(h.ed.SL, 1);
  EXPECT_EQ(h.ed.X, 12);
  EXPECT_EQ(h.ed.LINECOUNT, 24);
}

TEST(Commands, SplitOnAFullBufferChangesNothing) {
  Harness h;
  h.fill(9000);
  h.ed.X = 2;
  h.command("\r");
  EXPECT_EQ(h.ed.TEXT[1], "L1");
  EXPECT_EQ(h.ed.TEXT[2], "L2");
  EXPECT_EQ(h.ed.LINECOUNT, 9000);
}

TEST(Commands, ColdStartYes) {
  Harness h;
  h.ed.TEXT[3] = "something";
  h.ed.MARKS[0] = 3;
  h.ed.X = 7;
  h.command("c");
  EXPECT_EQ(h.ed.BARMESS, padded("cold start (y/n)?"));
  EXPECT_EQ(h.screen.cursor().row, 24);
  EXPECT_EQ(h.screen.cursor().column, 19);
  h.keys.type("`cy");
  h.run();
  EXPECT_EQ(h.ed.TEXT[3], "");
  EXPECT_EQ(h.ed.BARMESS, padded("cold start (y/n)? y"));
  EXPECT_EQ(h.ed.SL, 4);
  EXPECT_EQ(h.ed.X, 1);
  EXPECT_EQ(h.ed.Y, 1);
  EXPECT_EQ(h.ed.MARKS[0], 3);
  EXPECT_EQ(h.screen.row_text(4), padded(""));
  EXPECT_EQ(h.screen.cursor().row, 5);
}

TEST(Commands, ColdStartAnyOtherKey) {
  Harness h;
  h.ed.TEXT[3] = "something";
  h.command_then("c", "Y");
  EXPECT_EQ(h.ed.TEXT[3], "something");
  EXPECT_EQ(h.ed.BARMESS, padded("cold start (y/n)? n"));
  EXPECT_EQ(h.screen.row_text(24), h.ed.BARMESS);
}

TEST(Commands, UnknownCommandKeyIsEchoedOnly) {
  Harness h;
  h.ed.TEXT[1] = "NOP";
  h.ed.X = 5;
  h.command("z");
  EXPECT_EQ(h.screen.row_text(1).substr(4, 1), "z");
  EXPECT_EQ(h.ed.TEXT[1], "NOP");
  h.press(key(scan::kDown));
  EXPECT_EQ(h.screen.row_text(1).substr(4, 1), "z") << "moving does not redraw the row";
  h.press(key(scan::kF2));
  EXPECT_EQ(h.screen.row_text(1), padded("NOP")) << "until the row is drawn again";
}

TEST(Commands, UnderscoreIsTheCommandKeyToo) {
  Harness h;
  h.keys.press("_");
  h.keys.press("2");
  h.run();
  EXPECT_EQ(h.ed.TEXT[1], ";--------------------------------------");
}

TEST(Commands, ColourCommandStepsTheSet) {
  Harness h;
  h.command("o");
  EXPECT_EQ(h.disp.COLOURSET, 2);
  EXPECT_EQ(h.video.border, 9);
  EXPECT_EQ(h.screen.cell(1, 1).foreground(), 9);
  EXPECT_EQ(h.screen.cell(25, 1).foreground(), 3);
}

}  // namespace
}  // namespace tavro::editor
