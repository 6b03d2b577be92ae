// The line check when the cursor leaves an edited line, and the layout of
// the lines that pass it.
#include <gtest/gtest.h>

#include "assembler/opcode_table.h"
#include "editor/line_check.h"
#include "harness.h"
#include "tests/support/case_name.h"

namespace tavro::editor {
namespace {

using harness::Harness;
using harness::key;
using harness::padded;

struct LayoutCase {
  std::string line;
  std::string laid_out;
};

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, PlacesTheFirstWord) {
  Harness h;
  EXPECT_EQ(FORMATLINE(h.as.machine, GetParam().line), GetParam().laid_out);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Layout,
    ::testing::Values(
        LayoutCase{"   ; note  ", "   ; note  "},  // a comment stays as typed
        LayoutCase{"lda #1", "         lda #1"},   // a mnemonic, any case
        LayoutCase{"  LDA #1  ", "         LDA #1"},
        LayoutCase{"LOOP LDA #1", "LOOP     LDA #1"},  // label in 1, instruction in 10
        LayoutCase{"   LOOP LDA #1", "LOOP     LDA #1"},
        LayoutCase{"LOOPLOOPLOOP LDA #1", "LOOPLOOPLOOP LDA #1"},  // 9 or more: one blank
        LayoutCase{"LOOP   LDA  #1", "LOOP     LDA  #1"},          // the rest keeps its spacing
        LayoutCase{"LDAX #1", "LDAX     #1"},                      // 4 letters is no mnemonic
        LayoutCase{"* = $1000", "         * = $1000"},
        LayoutCase{"*=$1000", "*=$1000  "},  // joined: a label
        LayoutCase{"LDA #1 ;x", "         LDA #1 ;x"}, LayoutCase{"", "         "},
        LayoutCase{"     ", "         "},
        // Data statements stand where instructions stand; tabs are blanks.
        LayoutCase{"!BYTE 1,2", "         !BYTE 1,2"}, LayoutCase{"TABLE !by 1", "TABLE    !by 1"},
        LayoutCase{"  MSG   !PET \"A  B\"", "MSG      !PET \"A  B\""},
        LayoutCase{"\tLDA\t#1", "         LDA #1"},
        LayoutCase{"L\t!TX \"\t\"", "L        !TX \"\t\""}),
    test_support::ByField<&LayoutCase::line>());

TEST(Layout, EmptyOpcodeTableMakesEveryWordALabel) {
  assembler::OpcodeTable empty;
  EXPECT_EQ(FORMATLINE(empty, "LDA #1"), "LDA      #1");
}

struct CheckCase {
  std::string typed;
  u8 flag;
  std::string stored;
  std::string bar;  // empty: the bar keeps the title
};

class LeaveLine : public ::testing::TestWithParam<CheckCase> {};

TEST_P(LeaveLine, ChecksAndLaysOut) {
  const CheckCase& c = GetParam();
  Harness h;
  std::string title = h.ed.BARMESS;
  h.type(c.typed);
  h.press(key(platform::scan::kDown));
  EXPECT_EQ(h.ed.TEXT[1], c.stored);
  EXPECT_EQ(h.ed.FLAGS[1], c.flag);
  EXPECT_EQ(h.ed.BARMESS, c.bar.empty() ? title : padded(c.bar));
  EXPECT_EQ(h.screen.row_text(1), padded(c.stored));
  EXPECT_EQ(h.screen.cell(1, 1).foreground(), c.flag ? h.disp.COLOUR.BAD : h.disp.COLOUR.TEXT);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LeaveLine,
    ::testing::Values(CheckCase{"loop lda #1", 0, "loop     lda #1", ""},
                      CheckCase{"LDA #1 ;x", 0, "         LDA #1 ;x",
                                ""},  // checked without its comment
                      CheckCase{"LDA (10", kErrorBit, "LDA (10", "Addressing mode not available"},
                      CheckCase{"1LOOP NOP", kErrorBit, "1LOOP NOP", "illegal pseudo-op"},
                      CheckCase{"LOOP XYZ", kErrorBit, "LOOP XYZ", "illegal mnemonic"},
                      CheckCase{"   ", 0, "         ", ""}),
    test_support::ByField<&CheckCase::typed>());

INSTANTIATE_TEST_SUITE_P(
    NewForms, LeaveLine,
    ::testing::Values(CheckCase{"msg !pet \"hi.\",0", 0, "msg      !pet \"hi.\",0", ""},
                      CheckCase{"!byte 1, <table+1", 0, "         !byte 1, <table+1", ""},
                      CheckCase{"sta loop+1", 0, "         sta loop+1", ""},
                      CheckCase{"!zeropage on", 0, "         !zeropage on", ""},
                      CheckCase{"lda  #'a' ;x.", 0, "         lda  #'a' ;x.", ""},
                      CheckCase{"tab !byte 300", kErrorBit, "tab !byte 300",
                                "Value out of range (-128 to 255)"},
                      CheckCase{"!by 1/0", kErrorBit, "!by 1/0", "division by zero"},
                      CheckCase{"lda #$1g", kErrorBit, "lda #$1g", "bad number"},
                      CheckCase{"!zeropage yes", kErrorBit, "!zeropage yes", "ON or OFF expected"}),
    test_support::ByField<&CheckCase::typed>());

// Labels with a scope stand in column 1; their statements in column 10.
INSTANTIATE_TEST_SUITE_P(
    Scopes, LeaveLine,
    ::testing::Values(
        CheckCase{"- dex", 0, "-        dex", ""}, CheckCase{"  ++ nop", 0, "++       nop", ""},
        CheckCase{"bne --", 0, "         bne --", ""}, CheckCase{"jmp +", 0, "         jmp +", ""},
        CheckCase{".loop lda .table,x", 0, ".loop    lda .table,x", ""},
        CheckCase{"@next inc @count", 0, "@next    inc @count", ""},
        CheckCase{"lda #<+", 0, "         lda #<+", ""},
        CheckCase{"!zone scroller", 0, "         !zone scroller", ""},
        CheckCase{"!zn", 0, "         !zn", ""},
        CheckCase{"!set n = n+1", 0, "         !set n = n+1", ""},
        CheckCase{".v = 3", 0, ".v       = 3", ""},
        CheckCase{"- = 1", kErrorBit, "- = 1", "anonymous label cannot be given a value"},
        CheckCase{"!set n", kErrorBit, "!set n", "!set needs NAME = value"},
        CheckCase{"-+ nop", kErrorBit, "-+ nop", "illegal pseudo-op"},
        CheckCase{".1 nop", kErrorBit, ".1 nop", "illegal pseudo-op"}),
    test_support::ByField<&CheckCase::typed>());

TEST(LeaveLine, AnUneditedLineIsNeverChecked) {
  Harness h;
  h.ed.TEXT[1] = "lda #1";
  h.press(key(platform::scan::kDown));
  h.press(key(platform::scan::kUp));
  EXPECT_EQ(h.ed.TEXT[1], "lda #1");
  EXPECT_EQ(h.ed.FLAGS[1], 0);
}

TEST(LeaveLine, AFixedLineLosesItsErrorButTheBarKeepsTheMessage) {
  Harness h;
  h.type("JMP (10");
  h.press(key(platform::scan::kDown));
  h.press(key(platform::scan::kUp));
  h.ed.X = 8;
  h.type(")");
  EXPECT_EQ(h.ed.FLAGS[1], kErrorBit | kChangedBit);
  h.press(key(platform::scan::kDown));
  EXPECT_EQ(h.ed.FLAGS[1], 0);
  EXPECT_EQ(h.ed.TEXT[1], "         JMP (10)");
  EXPECT_EQ(h.ed.BARMESS, padded("Addressing mode not available"));
}

TEST(LeaveLine, TheCheckDefinesNothing) {
  Harness h;
  h.type("LOOP NOP");
  h.press(key(platform::scan::kDown));
  EXPECT_EQ(h.as.symbols.NUMLABELS, 0);
  EXPECT_EQ(h.as.PASS, 0);
}

}  // namespace

// Block forms: right in their place, laid out in the instruction column;
// what the line alone shows is red, the rest is the assemble command's.
INSTANTIATE_TEST_SUITE_P(
    BlockForms, LeaveLine,
    ::testing::Values(CheckCase{"!if x+1 {", 0, "         !if x+1 {", ""},
                      CheckCase{"} else {", 0, "         } else {", ""},
                      CheckCase{"}", 0, "         }", ""},
                      CheckCase{"!for i, 1, 8 {", 0, "         !for i, 1, 8 {", ""},
                      CheckCase{"!macro poke a, v {", 0, "         !macro poke a, v {", ""},
                      CheckCase{"+poke 1, 2", 0, "         +poke 1, 2", ""},
                      CheckCase{"!source \"lib.a\"", 0, "         !source \"lib.a\"", ""},
                      CheckCase{"} until x", 0, "         } until x", ""},
                      CheckCase{"!if 1/0 {", kErrorBit, "!if 1/0 {", "division by zero"},
                      CheckCase{"!for i {", kErrorBit, "!for i {", "`,' expected"},
                      CheckCase{"!if 1", kErrorBit, "!if 1", "`{' expected at the end of the line"},
                      CheckCase{"!src lib.a", kErrorBit, "!src lib.a", "string missing"},
                      CheckCase{"!source <6502/std.a>", 0, "         !source <6502/std.a>", ""},
                      CheckCase{"!src <std.a", kErrorBit, "!src <std.a", "string missing"},
                      CheckCase{"X = $80000000", 0, "X        = $80000000", ""},
                      CheckCase{"} maybe", kErrorBit, "} maybe", "junk after `}'"}),
    test_support::ByField<&CheckCase::typed>());

}  // namespace tavro::editor
