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
        LayoutCase{"*=$1000", "         *=$1000"},  // an origin, with or without blanks
        LayoutCase{"*= $1000", "         *= $1000"}, LayoutCase{"foo=5", "foo=5    "},
        // ACME's size postfix keeps a mnemonic a mnemonic.
        LayoutCase{"lda+2 $12", "         lda+2 $12"},
        LayoutCase{"L LDA+1 $12", "L        LDA+1 $12"}, LayoutCase{"LDA+4 $12", "LDA+4    $12"},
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

// ACME's line forms: "=" without blanks, size postfixes, strings of one
// character, the output settings and their blocks.
INSTANTIATE_TEST_SUITE_P(
    AcmeForms, LeaveLine,
    ::testing::Values(CheckCase{"*=$1000", 0, "         *=$1000", ""},
                      CheckCase{"foo=5", 0, "foo=5    ", ""},
                      CheckCase{"!set n=1", 0, "         !set n=1", ""},
                      CheckCase{"lda+2 $12", 0, "         lda+2 $12", ""},
                      CheckCase{"cmp #\"x\"", 0, "         cmp #\"x\"", ""},
                      CheckCase{"lda #-1", 0, "         lda #-1", ""},
                      CheckCase{"* = $c000, overlay", 0, "         * = $c000, overlay", ""},
                      CheckCase{"!ct pet {", 0, "         !ct pet {", ""},
                      CheckCase{"!xor $80", 0, "         !xor $80", ""},
                      CheckCase{"!initmem $ea", 0, "         !initmem $ea", ""},
                      CheckCase{"!addr k = $ffd2", 0, "         !addr k = $ffd2", ""},
                      CheckCase{"lda+3 $12", kErrorBit, "lda+3 $12",
                                "CPU does not support this postfix for this mnemonic"},
                      CheckCase{"lda #\"ab\"", kErrorBit, "lda #\"ab\"", "String length is not 1"},
                      CheckCase{"!ct ascii {", kErrorBit, "!ct ascii {",
                                "unknown conversion table (pet, raw, scr or \"file\")"},
                      CheckCase{"* = 1, over", kErrorBit, "* = 1, over",
                                "unknown segment modifier (overlay or invisible)"}),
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

// A line with parameters by reference, as a loaded file holds it.
TEST(LeaveLine, ALoadedLineWithParametersByReferenceIsChecked) {
  Harness h;
  h.ed.TEXT[1] = "!macro m ~.v, .w { .v = .w }";
  h.ed.FLAGS[1] = kChangedBit;
  h.ed.TEXT[2] = "+m ~RESULT, 2";
  h.ed.FLAGS[2] = kChangedBit;
  h.ed.TEXT[3] = "!macro m ~1 { }";
  h.ed.FLAGS[3] = kChangedBit;
  for (int i = 0; i < 3; ++i) h.press(key(platform::scan::kDown));
  EXPECT_EQ(h.ed.TEXT[1], "         !macro m ~.v, .w { .v = .w }");
  EXPECT_EQ(h.ed.FLAGS[1], 0);
  EXPECT_EQ(h.ed.TEXT[2], "         +m ~RESULT, 2");
  EXPECT_EQ(h.ed.FLAGS[2], 0);
  EXPECT_EQ(h.ed.FLAGS[3], kErrorBit);
  EXPECT_EQ(h.ed.BARMESS, padded("name missing"));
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
                      CheckCase{"!if 1", kErrorBit, "!if 1", "`{' expected"},
                      CheckCase{"!src lib.a", kErrorBit, "!src lib.a", "string missing"},
                      CheckCase{"!source <6502/std.a>", 0, "         !source <6502/std.a>", ""},
                      CheckCase{"!src <std.a", kErrorBit, "!src <std.a", "string missing"},
                      CheckCase{"X = $80000000", 0, "X        = $80000000", ""},
                      CheckCase{"} maybe", kErrorBit, "} maybe", "junk after `}'"}),
    test_support::ByField<&CheckCase::typed>());

// Lines of several statements and blocks on one line: each part is
// checked, and the first word places the line.
INSTANTIATE_TEST_SUITE_P(
    OneLineForms, LeaveLine,
    ::testing::Values(
        CheckCase{"lda #1 : sta $d020", 0, "         lda #1 : sta $d020", ""},
        CheckCase{"LOOP dex : bne LOOP", 0, "LOOP     dex : bne LOOP", ""},
        CheckCase{"- dex : bne -", 0, "-        dex : bne -", ""},
        CheckCase{"!by 1:!by 2", 0, "         !by 1:!by 2", ""},
        CheckCase{"!for i,0,3 { !byte i }", 0, "         !for i,0,3 { !byte i }", ""},
        CheckCase{"}else if x=2{", 0, "         }else if x=2{", ""},
        CheckCase{"} else ifdef DEBUG {", 0, "         } else ifdef DEBUG {", ""},
        CheckCase{"!if x { lda #1 } else { lda #2 }", 0,
                  "         !if x { lda #1 } else { lda #2 }", ""},
        CheckCase{"!macro m .v, .w { .v = .w }", 0, "         !macro m .v, .w { .v = .w }", ""},
        CheckCase{"!ifdef LIB !eof", 0, "         !ifdef LIB !eof", ""},
        CheckCase{"!eof", 0, "         !eof", ""},
        CheckCase{"lda #':' : rts", 0, "         lda #':' : rts", ""},
        CheckCase{"lda #1 : lda #1/0", kErrorBit, "lda #1 : lda #1/0", "division by zero"},
        CheckCase{"nop : !by 1,", kErrorBit, "nop : !by 1,", "value missing"},
        CheckCase{"nop:nop:lda #1/0", kErrorBit, "nop:nop:lda #1/0", "division by zero"},
        CheckCase{"!if 1 { lda #1/0 }", kErrorBit, "!if 1 { lda #1/0 }", "division by zero"},
        CheckCase{"} else whatever {", kErrorBit, "} else whatever {", "junk after `}'"},
        CheckCase{"nop { rts }", kErrorBit, "nop { rts }", "no block may follow this statement"},
        CheckCase{"!eof now", kErrorBit, "!eof now", "nothing may follow !eof"}),
    test_support::ByField<&CheckCase::typed>());

}  // namespace tavro::editor
