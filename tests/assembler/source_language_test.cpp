// The source language beyond one-term operands: expressions with
// operators, data statements, the zero-page switch and blanks between the
// fields, each through the two passes of a whole assembly.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "assembler/data_statements.h"
#include "assembler/expression_reader.h"
#include "assembler/line_assembler.h"
#include "assembler/messages.h"
#include "assembler/object_image.h"
#include "assembler/pass.h"
#include "assembler/scopes.h"
#include "assembler/symbols.h"
#include "platform/headless/memory_files.h"
#include "tests/support/case_name.h"
#include "tests/support/test_files.h"
#include "text/source_file.h"

namespace tavro::assembler {
namespace {

using test_support::shipped_table;
using Bytes = std::vector<int>;

// ---------------------------------------------------------------------------
// The expression reader on its own.

struct ValueCase {
  const char* text;
  i64 value;
  Fault fault = Fault::none;
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << "[" << c.text << "]"; }

class ExpressionValue : public testing::TestWithParam<ValueCase> {
 protected:
  std::unique_ptr<State> owned = std::make_unique<State>();
  State& s = *owned;
  void SetUp() override {
    s.PC = 0x1234;
    for (auto [name, v] : {std::pair{"TABLE", 0xC0FE}, {"TEN", 10}, {"ZERO", 0}, {"A", 0x41}})
      ASSERT_EQ(REGISTERLABEL(s, name, Value{v}), kRegistered);
  }
};

TEST_P(ExpressionValue, ReadsTheWholeText) {
  const ValueCase& c = GetParam();
  Reading r = read_expression(s, c.text, Symbols::table);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.end, std::string_view(c.text).size());
  EXPECT_EQ(r.value.fault, c.fault);
  if (c.fault == Fault::none) {
    EXPECT_EQ(r.value.number, c.value);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terms, ExpressionValue,
    testing::Values(ValueCase{"*", 0x1234}, ValueCase{"$ff", 255}, ValueCase{"%01100110", 0x66},
                    ValueCase{"%1", 1}, ValueCase{"1E3", 1000}, ValueCase{"'A'", 65},
                    ValueCase{"'a'", 97}, ValueCase{"' '", 32}, ValueCase{"'''", 39},
                    ValueCase{"TABLE", 0xC0FE}, ValueCase{"A", 0x41},
                    // ACME's other spellings of numbers.
                    ValueCase{"0xff", 255}, ValueCase{"0x0801", 0x801}, ValueCase{"0b0101", 5},
                    ValueCase{"&17", 15}, ValueCase{"%..##..##", 0x33}, ValueCase{"%#.", 2},
                    ValueCase{"0b.#", 1}, ValueCase{"7 & &3", 3}, ValueCase{"5 %3", 2},
                    ValueCase{"$FFFFFFFF", 0xFFFFFFFF}, ValueCase{"NOWHERE", 0, Fault::unresolved}),
    test_support::ByPrinted());

INSTANTIATE_TEST_SUITE_P(
    Operators, ExpressionValue,
    testing::Values(
        // * and / before + and -, all left to right.
        ValueCase{"1+2*3", 7}, ValueCase{"2*3+1", 7}, ValueCase{"10-2-3", 5},
        ValueCase{"100/10/5", 2}, ValueCase{"7/2", 3}, ValueCase{"-7/2", -3}, ValueCase{"7/-2", -3},
        ValueCase{"TEN*TEN-1", 99},
        // "*" is the address where a term stands, else multiplication.
        ValueCase{"*+3", 0x1237}, ValueCase{"**2", 0x2468}, ValueCase{"***", 0x1234 * 0x1234},
        ValueCase{"2**", 0x2468},
        // Unary minus binds tightest.
        ValueCase{"-1", -1}, ValueCase{"--1", 1}, ValueCase{"-2*3", -6}, ValueCase{"3--2", 5},
        // < and > take the whole expression after them.
        ValueCase{"<TABLE+1", 0xFF}, ValueCase{">TABLE+$200", 0xC2}, ValueCase{"<*", 0x34},
        ValueCase{">*", 0x12}, ValueCase{"<-1", 0xFF}, ValueCase{">-1", 0xFF},
        ValueCase{"1+<TABLE", 0xFF}, ValueCase{"<<$1234", 0x34},
        // 64 bits, wrapping around past them as ACME's; unresolved wins.
        ValueCase{"$7FFFFFFF", 0x7FFFFFFF}, ValueCase{"$7FFFFFFF+1", 0x80000000},
        ValueCase{"-$7FFFFFFF-1", -0x7FFFFFFF - 1}, ValueCase{"65536*65536", 0x100000000},
        ValueCase{"NOWHERE+$FFFFFFFFF", 0, Fault::unresolved},
        ValueCase{"NOWHERE*0", 0, Fault::unresolved}),
    test_support::ByPrinted());

// Every integer operator of ACME, with the values acme 0.97 gives.
INSTANTIATE_TEST_SUITE_P(
    AcmeOperators, ExpressionValue,
    testing::Values(
        // Comparisons give 1 or 0.
        ValueCase{"1=1", 1}, ValueCase{"1==2", 0}, ValueCase{"1<>2", 1}, ValueCase{"2><2", 0},
        ValueCase{"1!=1", 0}, ValueCase{"2<1", 0}, ValueCase{"3<=3", 1}, ValueCase{"4>=5", 0},
        ValueCase{"3>2", 1}, ValueCase{"1<2<3", 1}, ValueCase{"3=3=1", 1},
        ValueCase{"-1=$FFFFFFFF", 0}, ValueCase{"-1=$FFFFFFFFFFFFFFFF", 1},
        // Bits, words in any case.
        ValueCase{"7&3", 3}, ValueCase{"4|1", 5}, ValueCase{"5 xor 3", 6}, ValueCase{"5 XOR 3", 6},
        ValueCase{"6 and 3", 2}, ValueCase{"6 Or 1", 7}, ValueCase{"1 | 2 & 0", 1},
        ValueCase{"!0", -1}, ValueCase{"not 0", -1}, ValueCase{"!5", -6}, ValueCase{"!!3", 3},
        ValueCase{"-!0", 1}, ValueCase{"!5+1", -5},
        // Shifts on 64 bits.
        ValueCase{"1<<4", 16}, ValueCase{"1 asl 4", 16}, ValueCase{"1 LSL 4", 16},
        ValueCase{"$80>>2", 32}, ValueCase{"-8>>1", -4}, ValueCase{"-8 asr 1", -4},
        ValueCase{"16>>>2", 4}, ValueCase{"-8 lsr 60", 15}, ValueCase{"1<<31", 0x80000000},
        ValueCase{"1<<64", 1}, ValueCase{"-8>>>1", 0x7FFFFFFFFFFFFFFC},
        // Division, remainder (truncating), power (to the right).
        ValueCase{"7 div 2", 3}, ValueCase{"-7 DIV 2", -3}, ValueCase{"7%3", 1},
        ValueCase{"-7%3", -1}, ValueCase{"7 mod 2", 1}, ValueCase{"-7 mod -2", -1},
        ValueCase{"2^3", 8}, ValueCase{"-2^2", -4}, ValueCase{"2^3^2", 512}, ValueCase{"2^0", 1},
        ValueCase{"2+3*4^2", 50}, ValueCase{"(-1)^3", -1}, ValueCase{"(-1)^1000001", -1},
        ValueCase{"2^31", 0x80000000}, ValueCase{"0^99999999", 0},
        // Priorities across the table.
        ValueCase{"1 < 2 + 3", 1}, ValueCase{"^$123456", 0x12}, ValueCase{"<$1234 + 1", 0x35},
        ValueCase{"1+2 = 3 & 1", 1}, ValueCase{"2*3 << 1", 12},
        // Groups.
        ValueCase{"(1+2)*3", 9}, ValueCase{"-(2)", -2}, ValueCase{"((3))", 3},
        ValueCase{"(>TABLE)+3", 0xC3}, ValueCase{"( TEN * 2 ) + 1", 21}, ValueCase{"* - 1", 0x1233},
        ValueCase{"(*)*2", 0x2468}, ValueCase{"(NOWHERE)+1", 0, Fault::unresolved}),
    test_support::ByPrinted());

// Values as wide as ACME's: 64-bit integers that wrap, with the values
// acme 0.97 gives on a 64-bit Linux host (AcmeDifferential checks them
// against the real one where it is installed).
INSTANTIATE_TEST_SUITE_P(
    Wide, ExpressionValue,
    testing::Values(
        ValueCase{"$80000000>>31", 1}, ValueCase{"($7fffffff+1)>>31", 1},
        ValueCase{"$ffffffff+1", 0x100000000}, ValueCase{"1<<32", 0x100000000},
        ValueCase{"1<<63", INT64_MIN}, ValueCase{"(1<<63)>>63", -1}, ValueCase{"(1<<63)>>>63", 1},
        // Literals, sums and products modulo 2^64.
        ValueCase{"$ffffffffffffffff", -1}, ValueCase{"$10000000000000000", 0},
        ValueCase{"$1ffffffffffffffff", -1}, ValueCase{"18446744073709551616", 0},
        ValueCase{"99999999999999999999", 0x6BC75E2D630FFFFF},
        ValueCase{"9223372036854775808", INT64_MIN}, ValueCase{"$7fffffffffffffff+1", INT64_MIN},
        ValueCase{"-(1<<63)", INT64_MIN}, ValueCase{"$7fffffffffffffff*3", 0x7FFFFFFFFFFFFFFD},
        ValueCase{"(1<<62)*4", 0}, ValueCase{"$123456789*$10000", 0x1234567890000},
        // Shift counts modulo 64.
        ValueCase{"1<<64", 1}, ValueCase{"1<<65", 2}, ValueCase{"1<<-1", INT64_MIN},
        ValueCase{"-1>>>1", INT64_MAX}, ValueCase{"-1>>>64", -1}, ValueCase{"-1>>>-1", 1},
        ValueCase{"-1>>>63", 1}, ValueCase{"-8>>65", -4}, ValueCase{"-8>>-63", -4},
        ValueCase{"-1>>100", -1}, ValueCase{"$8000000000000000>>1", -0x4000000000000000},
        // Powers modulo 2^64, also where no loop of products would end.
        ValueCase{"2^63", INT64_MIN}, ValueCase{"2^64", 0}, ValueCase{"(-2)^63", INT64_MIN},
        ValueCase{"3^40", static_cast<i64>(0xA8B8B452291FE821)}, ValueCase{"3^(1<<62)", 1},
        ValueCase{"2^1000000000", 0}, ValueCase{"0^0", 1},
        // Division truncates toward zero; the one quotient past 64 bits
        // wraps (where acme stops with a floating-point exception).
        ValueCase{"-7 DIV 2", -3}, ValueCase{"-7 MOD 2", -1}, ValueCase{"7 MOD -2", 1},
        ValueCase{"(1<<63) DIV -1", INT64_MIN}, ValueCase{"(1<<63) MOD -1", 0},
        ValueCase{"(1<<63)/-1", INT64_MIN},
        // Comparisons of the whole signed values.
        ValueCase{"$100000000>$ffffffff", 1}, ValueCase{"(1<<40)=(1<<40)", 1},
        ValueCase{"-1<$ffffffff", 1}, ValueCase{"(1<<63)<0", 1},
        ValueCase{"$7fffffffffffffff>-1", 1}, ValueCase{"-1>$7fffffffffffffff", 0},
        // Bytes of a wide value, and TAVRO's own power-of-ten numbers.
        ValueCase{"<(1<<40)", 0}, ValueCase{">$123456", 0x34}, ValueCase{"^$1234567890", 0x56},
        ValueCase{"!0", -1}, ValueCase{"5 XOR -1", -6}, ValueCase{"1E18", 1000000000000000000},
        ValueCase{"1E64", 0}, ValueCase{"1E99999999999999999999", 0}),
    test_support::ByPrinted());

TEST(ExpressionPower, ANegativeExponentIsAnError) {
  auto s = std::make_unique<State>();
  EXPECT_EQ(read_expression(*s, "2^-1", Symbols::table).error, msg::kNegativeExponent);
  EXPECT_EQ(read_expression(*s, "2^NOWHERE", Symbols::table).error, "") << "it waits";
  EXPECT_EQ(read_expression(*s, "7 mod 0", Symbols::table).error, msg::kDivisionByZero);
  EXPECT_EQ(read_expression(*s, "7 DIV 0", Symbols::table).error, msg::kDivisionByZero);
}

TEST(ExpressionGroup, TheReadingSaysWhenOneGroupIsTheWhole) {
  auto s = std::make_unique<State>();
  for (const char* whole : {"(1)", "((1))", "( 1+2 )", "((1)+(2))"})
    EXPECT_TRUE(read_expression(*s, whole, Symbols::table).enclosed) << whole;
  for (const char* part : {"(1)+2", "1+(2)", "(1)+(2)", "-(1)", "1"})
    EXPECT_FALSE(read_expression(*s, part, Symbols::table).enclosed) << part;
}

struct StopCase {
  const char* text;
  std::size_t end;
  std::string_view error = {};
  bool foreign = false;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << "[" << c.text << "]"; }

class ExpressionStop : public testing::TestWithParam<StopCase> {};

TEST_P(ExpressionStop, EndsOrFailsWhereItShould) {
  auto s = std::make_unique<State>();
  const StopCase& c = GetParam();
  Reading r = read_expression(*s, c.text, Symbols::table);
  EXPECT_EQ(r.error, c.error);
  EXPECT_EQ(r.foreign, c.foreign);
  if (c.error.empty()) {
    EXPECT_EQ(r.end, c.end);
  }
  EXPECT_EQ(scan_expression(c.text).error, c.error) << "the form alone says the same";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ExpressionStop,
    testing::Values(
        // An expression ends where nothing can continue it.
        StopCase{"1+2,X", 3}, StopCase{"1+2)", 3},
        // Blanks may stand between terms and operators, not after the end.
        StopCase{"1 +2", 4}, StopCase{"1 + 2 ,X", 5}, StopCase{"(1+2) )", 5}, StopCase{"$10\"", 3},
        // Digits that run into other characters.
        StopCase{"$1G", 0, msg::kBadNumber}, StopCase{"$1G0", 0, msg::kBadNumber},
        StopCase{"%102", 0, msg::kBadNumber}, StopCase{"12A", 0, msg::kBadNumber},
        StopCase{"7E", 0, msg::kBadNumber}, StopCase{"$12$34", 0, msg::kBadNumber},
        StopCase{"$", 0, msg::kBadNumber}, StopCase{"%", 0, msg::kBadNumber},
        StopCase{"1+$", 0, msg::kBadNumber}, StopCase{"0x", 0, msg::kBadNumber},
        StopCase{"0b", 0, msg::kBadNumber}, StopCase{"0b012", 0, msg::kBadNumber},
        StopCase{"0xfg", 0, msg::kBadNumber}, StopCase{"&8", 0, msg::kBadNumber},
        StopCase{"0X12", 0, msg::kBadNumber}, StopCase{"%#2", 0, msg::kBadNumber},
        // An operator without its value.
        StopCase{"1+", 0, msg::kValueMissing}, StopCase{"-1-", 0, msg::kValueMissing},
        StopCase{"<", 0, msg::kValueMissing}, StopCase{"1*,X", 0, msg::kValueMissing},
        StopCase{"'A", 0, msg::kBadCharConstant}, StopCase{"'AB'", 0, msg::kBadCharConstant},
        // Nothing the language knows: a caller may read the text otherwise.
        StopCase{"", 0, msg::kValueMissing, true},
        // A string of one character is a value that takes no operators; an
        // open one is the operand machine's to report.
        StopCase{"\"A\"", 3}, StopCase{"(\"A\"),X", 5}, StopCase{"\"AB\"", 0, msg::kStringLength},
        StopCase{"\"\"", 0, msg::kStringLength}, StopCase{"\"A\"+1", 0, msg::kStringOperator},
        StopCase{"1+\"A\"", 0, msg::kStringOperator}, StopCase{"-\"A\"", 0, msg::kStringOperator},
        StopCase{"<(\"A\")", 0, msg::kStringOperator}, StopCase{"\"A", 0, msg::kQuoteMissing, true},
        StopCase{"1+@", 0, msg::kValueMissing, true}, StopCase{" 1", 2},
        // A group needs its ")".
        StopCase{"(1+2", 0, msg::kParenMissing}, StopCase{"((1)", 0, msg::kParenMissing},
        StopCase{"()", 0, msg::kValueMissing},
        // A run of "-" or "+" standing alone is an anonymous label; a local
        // or cheap name is a "." or "@" and a letter.
        StopCase{"-", 1}, StopCase{"++,X", 2}, StopCase{"--)", 2}, StopCase{"1+-", 3},
        StopCase{".loop+1", 7}, StopCase{"@x1,Y", 3}, StopCase{".", 0, msg::kValueMissing, true},
        StopCase{"@1", 0, msg::kValueMissing, true}),
    test_support::ByPrinted());

TEST(ExpressionDivision, ByAKnownZeroIsAnErrorAndByAnUnknownOneWaits) {
  auto s = std::make_unique<State>();
  ASSERT_EQ(REGISTERLABEL(*s, "ZERO", Value{0}), kRegistered);
  for (const char* text : {"1/0", "1/ZERO", "8/ZERO*2", "1+1/0*5", "NOWHERE/0"})
    EXPECT_EQ(read_expression(*s, text, Symbols::table).error, msg::kDivisionByZero) << text;
  EXPECT_EQ(read_expression(*s, "1/LATER", Symbols::table).error, "");
  EXPECT_EQ(read_expression(*s, "1/ZERO", Symbols::absent).error, "") << "the editor waits";
  EXPECT_EQ(scan_expression("1/0").error, "") << "the form alone has no values";
}

TEST(ExpressionBadNumber, IsFoundInOneTermOperandsOnly) {
  for (const char* text :
       {"$1G", "<$1G", ">12AB", "7EX", "1LOOP", "$12$34", "0x", "0xfg", "<0b12", "&8", "%#1a"})
    EXPECT_TRUE(has_bad_number(text)) << text;
  for (const char* text :
       {"$", "<$", "$1F", "1E3", "LOOP1", "*5", "\"1A\"", "<<5", "0x1f", ">0b1", "&17", "%..##"})
    EXPECT_FALSE(has_bad_number(text)) << text;
}

// ---------------------------------------------------------------------------
// Whole sources through both passes.

struct Assembled {
  std::vector<u8> object;  // load address, then the bytes
  std::vector<std::string> printed;
  std::vector<std::string> errors;  // "LINE: message"
  i32 ERRORCOUNT = 0;
  std::vector<std::string> warnings;  // "LINE: message"
};

class Transcript final : public Reporter {
 public:
  void print(std::string_view text) override { printed.emplace_back(text); }
  void error(i32 line, std::string_view message) override {
    errors.push_back(std::to_string(line) + ": " + std::string(message));
  }
  void warning(i32 line, std::string_view message) override {
    warnings.push_back(std::to_string(line) + ": " + std::string(message));
  }
  std::vector<std::string> printed, errors, warnings;
};

// Buffer line 0 is the title; the program is lines 1 on.
Assembled assemble(const std::vector<std::string>& program,
                   const platform::Files* files = nullptr) {
  auto state = std::make_unique<State>();
  state->machine = shipped_table();
  state->files = files;
  // Through the source reader, as a file reaches the passes.
  std::string file = "; title\n";
  for (const std::string& line : program) file += line + "\n";
  std::vector<std::string> text = text::read_source_lines(file);
  Transcript transcript;
  ObjectImage image;
  run_passes(*state, text, static_cast<i32>(program.size()), image, transcript);
  image.finish(state->POSS);
  return Assembled{image.bytes(), transcript.printed, transcript.errors, state->ERRORCOUNT,
                   transcript.warnings};
}

std::vector<int> code_of(const Assembled& a) {
  return std::vector<int>(a.object.begin() + (a.object.size() >= 2 ? 2 : 0), a.object.end());
}

struct SourceCase {
  std::string name;
  std::vector<std::string> program;  // after "* = $1000"
  Bytes bytes;
};

void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

class Source : public testing::TestWithParam<SourceCase> {};

TEST_P(Source, AssemblesToItsBytes) {
  std::vector<std::string> program{"* = $1000"};
  program.insert(program.end(), GetParam().program.begin(), GetParam().program.end());
  Assembled a = assemble(program);
  EXPECT_EQ(a.errors, std::vector<std::string>{});
  EXPECT_EQ(code_of(a), GetParam().bytes);
  ASSERT_GE(a.object.size(), 2u);
  EXPECT_EQ(a.object[0], 0x00);
  EXPECT_EQ(a.object[1], 0x10);
}

INSTANTIATE_TEST_SUITE_P(
    Operands, Source,
    testing::Values(
        SourceCase{"self_modifying_store",
                   {"LOOP LDA #1", " STA LOOP+1"},
                   {0xA9, 1, 0x8D, 1, 0x10}},
        SourceCase{"low_byte_of_a_sum",
                   {" LDA #<MSG+1", " LDX #>MSG+1", "MSG NOP"},
                   {0xA9, 0x05, 0xA2, 0x10, 0xEA}},
        SourceCase{"character_constants", {" CMP #'A'", " CMP #' '"}, {0xC9, 65, 0xC9, 32}},
        SourceCase{"semicolon_constant_is_no_comment", {" LDA #';' ;x"}, {0xA9, ';'}},
        SourceCase{"binary_and_negative", {" LDA #%1010", " LDA #-1+2"}, {0xA9, 10, 0xA9, 1}},
        // The one-term operands hand these spellings to the expression reader.
        SourceCase{"acme_number_spellings",
                   {" LDA 0xD020", " STA &17000,X", " LDX #0b1", " LDY #%#..#", " JMP (0x1234)",
                    " LDA <0x1234", " LDA >&177777"},
                   {0xAD, 0x20, 0xD0, 0x9D, 0x00, 0x1E, 0xA2, 1, 0xA0, 9, 0x6C, 0x34, 0x12, 0xAD,
                    0x34, 0x00, 0xAD, 0xFF, 0x00}},
        SourceCase{"indexed_and_indirect",
                   {"PTR = $FB", " LDA PTR+1,X", " LDA (PTR+0),Y", " JMP (PTR*2)"},
                   {0xBD, 0xFC, 0, 0xB1, 0xFB, 0x6C, 0xF6, 0x01}},
        SourceCase{"branch_to_an_expression", {"L NOP", " BNE L+1-1"}, {0xEA, 0xD0, 0xFD}},
        SourceCase{"multiplication_after_a_term",
                   {"P = 3", " LDA #2*3", " LDA #P*2", " LDA P*2,X"},
                   {0xA9, 6, 0xA9, 6, 0xBD, 6, 0}},
        SourceCase{"origin_from_an_expression",
                   {" NOP", "* = *+2", " NOP"},
                   {0xEA, 0x00, 0x00, 0xEA}},  // every byte at its address, the gap zeros
        SourceCase{"equates_with_operators",
                   {"BASE = $0400", "ROW = BASE+40*2", " LDA ROW+1"},
                   {0xAD, 0x51, 0x04}},
        SourceCase{"forward_reference_in_an_expression",
                   {" JMP END-1", " NOP", "END RTS"},
                   {0x4C, 0x03, 0x10, 0xEA, 0x60}},
        // Blanks and tabs between the fields are one blank.
        SourceCase{"blanks_and_tabs",
                   {" LDA   #1", "\tLDX\t#2", "L\tLDY\t\t#3 ;\tc"},
                   {0xA9, 1, 0xA2, 2, 0xA0, 3}},
        // A file's reader makes every tab a blank, inside quotes too.
        SourceCase{"tabs_in_a_file_are_blanks", {" !TX \"\t\"", "\t!BY\t1,\t2"}, {32, 1, 2}}),
    test_support::ByPrinted());

INSTANTIATE_TEST_SUITE_P(
    Data, Source,
    testing::Values(
        SourceCase{"bytes",
                   {" !BYTE 1, $FF, -1, -128, 'A', %11, <$1234"},
                   {1, 0xFF, 0xFF, 0x80, 65, 3, 0x34}},
        SourceCase{"short_names_any_case",
                   {" !by 1", " !Wo 2", " !tx \"a\"", " !fi 1"},
                   {1, 2, 0, 'a', 0}},
        SourceCase{"words_low_first",
                   {" !WORD $1234, -1, -32768, 65535"},
                   {0x34, 0x12, 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0xFF}},
        SourceCase{"text_as_it_stands",
                   {" !TEXT \"Hi, you;\", 13, 0"},
                   {'H', 'i', ',', ' ', 'y', 'o', 'u', ';', 13, 0}},
        SourceCase{"petscii_exchanges_cases",
                   {" !PET \"aZ@1\", 97, 'a'"},
                   {0x41, 0xDA, 0x40, '1', 97, 0x41}},
        SourceCase{"screen_codes",
                   {" !SCR \"@az[_`AZ 1\", 97"},
                   {0x00, 0x01, 0x1A, 0x1B, 0x1F, 0x40, 0x41, 0x5A, 0x20, '1', 97}},
        SourceCase{"fill", {" !FILL 3", " !FI 2, $EA", " !FILL 0, 1"}, {0, 0, 0, 0xEA, 0xEA}},
        SourceCase{"labels_on_data",
                   {"TABLE !BY 1, 2", "MSG !TX \"A\"", " !WORD TABLE, MSG, END", "END"},
                   {1, 2, 'A', 0x00, 0x10, 0x02, 0x10, 0x09, 0x10}},
        SourceCase{"address_is_the_statement_s",
                   {" !WORD *, *", " !BY <*"},
                   {0x00, 0x10, 0x00, 0x10, 0x04}},
        SourceCase{"blanks_around_items", {" !BYTE  1 ,2 , 3 "}, {1, 2, 3}},
        SourceCase{"program_may_begin_with_data",
                   {"DATA !BY 9", " LDA DATA"},
                   {9, 0xAD, 0x00, 0x10}}),
    test_support::ByPrinted());

// Symbols keep the whole value; bytes, words and origins are checked
// where they are used.
INSTANTIATE_TEST_SUITE_P(
    WideValues, Source,
    testing::Values(
        SourceCase{"shifted_down_into_a_byte", {" !BYTE $80000000>>31, ($7fffffff+1)>>31"}, {1, 1}},
        SourceCase{"symbols_hold_64_bits",
                   {"BIG = 1<<40", "HUGE = $80000000", "X = 99999999999", " !BY BIG>>40, HUGE>>31",
                    " LDA #X>>32", " !BY <BIG, BIG/BIG"},
                   {1, 1, 0xA9, 0x17, 0, 1}},
        SourceCase{"one_term_beyond_a_word",
                   {"W = $123456", " LDA #<$12345", " !BY W>>16"},
                   {0xA9, 0x45, 0x12}},
        SourceCase{"quad_low_32_bits",
                   {" !32 $ffffffff, -$80000000", " !BE32 $80000000"},
                   {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 0x80, 0, 0, 0}},
        SourceCase{"conditions_and_loops_of_wide_values",
                   {"!if 1<<32 {", " !BY 1", "}", "!if (1<<32)>>>32 = 1 {", " !BY 2", "}",
                    "!for I, $100000000, $100000002 {", " !BY I-$100000000", "}",
                    "!for J, (1<<63), (1<<63)+1 {", " !BY (J>>62)&3", "}"},
                   {1, 2, 0, 1, 2, 2, 2}}),
    test_support::ByPrinted());

INSTANTIATE_TEST_SUITE_P(
    ZeroPage, Source,
    testing::Values(SourceCase{"off_by_default", {"P = $FB", " LDA P"}, {0xAD, 0xFB, 0x00}},
                    SourceCase{"on_for_known_values",
                               {"P = $FB", "!ZEROPAGE ON", " LDA P", " STA P,X", " LDX P,Y",
                                " LDA $FF", " LDA $100"},
                               {0xA5, 0xFB, 0x95, 0xFB, 0xB6, 0xFB, 0xA5, 0xFF, 0xAD, 0x00, 0x01}},
                    SourceCase{"forward_symbols_stay_absolute",
                               {"!zeropage on", " LDA LATER", " LDA LATER", "LATER = 5",
                                " LDA LATER"},
                               {0xAD, 5, 0, 0xAD, 5, 0, 0xA5, 5}},
                    SourceCase{"only_where_the_mnemonic_has_the_form",
                               {"!ZEROPAGE ON", " JMP $10", " LDA $10,Y", " STX $10,Y"},
                               {0x4C, 0x10, 0x00, 0xB9, 0x10, 0x00, 0x96, 0x10}},
                    SourceCase{"switched_off_again",
                               {"!ZEROPAGE ON", " LDA $10", "!ZEROPAGE OFF", " LDA $10"},
                               {0xA5, 0x10, 0xAD, 0x10, 0x00}},
                    SourceCase{"labels_follow_the_shorter_code",
                               {"!ZEROPAGE ON", " LDA $10", "L BNE L"},
                               {0xA5, 0x10, 0xD0, 0xFE}}),
    test_support::ByPrinted());

TEST(SourceBinary, TakesTheFileWithSizeAndSkip) {
  platform::MemoryFiles files;
  files.files["sprite.bin"] = "ABCDEF";
  files.files["dir/x.bin"] = "xy";
  Assembled a = assemble({"* = $1000", " !BINARY \"sprite.bin\"", " !BIN \"sprite.bin\", 2",
                          " !BIN \"sprite.bin\", 2, 3", " !bin \"sprite.bin\", , 4",
                          "END !BIN \"sprite.bin\", 0, 6", " !WORD END"},
                         &files);
  EXPECT_EQ(a.errors, std::vector<std::string>{});
  EXPECT_EQ(code_of(a),
            (Bytes{'A', 'B', 'C', 'D', 'E', 'F', 'A', 'B', 'D', 'E', 'E', 'F', 0x0C, 0x10}));
}

TEST(SourceBinary, IsFoundInTheIncludeFolder) {
  platform::MemoryFiles files;
  files.files["src/data.bin"] = "Q";
  auto state = std::make_unique<State>();
  state->machine = shipped_table();
  state->files = &files;
  state->include_dir = "src";
  std::vector<std::string> text{"; t", " !BIN \"data.bin\""};
  Transcript transcript;
  ObjectImage image;
  run_passes(*state, text, 1, image, transcript);
  image.finish(state->POSS);
  EXPECT_EQ(state->ERRORCOUNT, 0);
  EXPECT_EQ(image.bytes(), (std::vector<u8>{0, 0, 'Q'}));
}

TEST(SourceBranch, ToAValueFarOutsideMemoryIsARangeError) {
  for (const char* target :
       {"-$7FFFFFFF-1", "$7FFFFFFF", "-1", "1<<63", "(1<<63)-1", "$8000000000000000+2"}) {
    Assembled a = assemble({"* = $1000", " BNE " + std::string(target)});
    EXPECT_EQ(a.errors, std::vector<std::string>{"2: " + std::string(msg::kWordRange)}) << target;
  }
}

TEST(SourceListing, ReportsEveryByteOfALineOnce) {
  // The second pass names the data's bytes with the line and address of
  // their first one, as it does an instruction's.
  class Emitted final : public Reporter {
   public:
    void print(std::string_view) override {}
    void emitted(i32 line, i32 address, std::span<const u8> bytes) override {
      seen.push_back({line, address, static_cast<int>(bytes.size())});
    }
    std::vector<std::array<int, 3>> seen;
  } emitted;
  auto state = std::make_unique<State>();
  state->machine = shipped_table();
  std::vector<std::string> text{"; t", "* = $C000", "T !FILL 300, 1", " RTS"};
  ObjectImage image;
  run_passes(*state, text, 3, image, emitted);
  EXPECT_EQ(emitted.seen, (std::vector<std::array<int, 3>>{{2, 0xC000, 300}, {3, 0xC12C, 1}}));
}

// The editor's check of a line, which no reader has touched: tabs between
// the fields are blanks, inside quotes they stay.
TEST(SourceTabs, SeparateTheFieldsOfALineAndStayInsideQuotes) {
  auto state = std::make_unique<State>();
  state->machine = shipped_table();
  state->PASS = 1;
  state->PC = 0x1000;
  class Collected final : public ByteSink {
   public:
    bool put(i32, u8 byte) override {
      got.push_back(byte);
      return true;
    }
    std::vector<int> got;
  } sink;
  NullReporter reporter;
  for (const char* line : {"\tLDA\t#1", "L\tLDX\t\t#2", " !TX \"\t\"", "\t!BY\t';',\t'\t'"})
    EXPECT_EQ(ASSEMBLELINE(*state, line, sink, reporter), kAccepted) << line;
  EXPECT_EQ(sink.got, (std::vector<int>{0xA9, 1, 0xA2, 2, 9, ';', 9}));
}

// ---------------------------------------------------------------------------
// Old lines keep what they did: the operand machine's meaning comes first.

TEST(SourceCompatibility, OneTermOperandsKeepTheirValues) {
  Assembled a = assemble({"* = $1000", " LDA *5", " LDA #<<5", " LDA #1E2", " LDA #\"A\"",
                          " LDA #12\"X\"", "Q = 5", " LDA #Q"});
  EXPECT_EQ(a.errors, std::vector<std::string>{});
  EXPECT_EQ(code_of(a), (Bytes{0xAD, 0x00, 0x10, 0xA9, 0, 0xA9, 100, 0xA9, 'A', 0xA9, 0, 0xA9, 5}));
}

// ---------------------------------------------------------------------------
// Labels with a scope: anonymous, local to a zone, cheap between globals.

INSTANTIATE_TEST_SUITE_P(
    Scopes, Source,
    testing::Values(
        SourceCase{"anonymous_backward",
                   {"- DEX", " BNE -", "-- DEY", " BNE --", " BNE -"},
                   {0xCA, 0xD0, 0xFD, 0x88, 0xD0, 0xFD, 0xD0, 0xF8}},
        SourceCase{"anonymous_forward",
                   {" BEQ +", " BCC ++", " NOP", "+ NOP", " BEQ +", "++ NOP", "+ RTS"},
                   {0xF0, 0x03, 0x90, 0x04, 0xEA, 0xEA, 0xF0, 0x01, 0xEA, 0x60}},
        SourceCase{"anonymous_as_terms",
                   {"- !BY 1,2", " LDA -,X", " LDA #<+", " JMP (+)", "+ RTS"},
                   {0x01, 0x02, 0xBD, 0x00, 0x10, 0xA9, 0x0A, 0x6C, 0x0A, 0x10, 0x60}},
        SourceCase{"anonymous_labels_belong_to_their_zone",
                   {"- NOP", "!zone", "- NOP", " BNE -", "!zone", "+ NOP", " BNE +", "+ RTS"},
                   {0xEA, 0xEA, 0xD0, 0xFD, 0xEA, 0xD0, 0x00, 0x60}},
        SourceCase{"locals_per_zone",
                   {".l NOP", " JMP .l", "!zone two", ".l NOP", " JMP .l", "!zn", ".l RTS",
                    " JMP .l"},
                   {0xEA, 0x4C, 0x00, 0x10, 0xEA, 0x4C, 0x04, 0x10, 0x60, 0x4C, 0x08, 0x10}},
        SourceCase{"locals_forward_and_equated",
                   {" JMP .end", ".end RTS", ".v = 3", " LDA #.v"},
                   {0x4C, 0x03, 0x10, 0x60, 0xA9, 0x03}},
        // An equate starts no new scope for cheap locals.
        SourceCase{"cheap_locals_between_globals",
                   {"A NOP", "@x NOP", " JMP @x", "B NOP", "@x RTS", " JMP @x", "C = 5", " JMP @x"},
                   {0xEA, 0xEA, 0x4C, 0x01, 0x10, 0xEA, 0x60, 0x4C, 0x06, 0x10, 0x4C, 0x06, 0x10}},
        // A forward reference reads the value the first pass ended with.
        SourceCase{"set_changes_the_value",
                   {"!set X = 1", " LDA #X", "!set X = X+1", " LDA #X", "X = 2", " LDA #X",
                    " LDA #Y", "!set Y = 3", "!SET Y = 4"},
                   {0xA9, 0x01, 0xA9, 0x02, 0xA9, 0x02, 0xA9, 0x04}},
        SourceCase{"equate_again_with_its_value", {"X = 1", "X = 1", " LDA #X"}, {0xA9, 0x01}}),
    test_support::ByPrinted());

struct ScopeFault {
  std::string name;
  std::vector<std::string> program;  // after "* = $1000", which is line 1
  std::string error;                 // "LINE: message"
};

void PrintTo(const ScopeFault& c, std::ostream* os) { *os << c.name; }

// A label is global unless it starts with one of the scope characters;
// every other first byte makes a global one.
TEST(ScopedNames, AGlobalLabelIsToldByItsFirstCharacter) {
  EXPECT_FALSE(is_global_label(""));
  for (int c = 0; c < 256; ++c) {
    std::string name{static_cast<char>(c), 'x'};
    bool scoped = c == '.' || c == '@' || c == '-' || c == '+' || c == '*';
    EXPECT_EQ(is_global_label(name), !scoped) << "first byte " << c;
  }
}

class ScopeFaults : public testing::TestWithParam<ScopeFault> {};

TEST_P(ScopeFaults, AreSaidOnTheirLine) {
  std::vector<std::string> program{"* = $1000"};
  program.insert(program.end(), GetParam().program.begin(), GetParam().program.end());
  Assembled a = assemble(program);
  ASSERT_FALSE(a.errors.empty());
  EXPECT_EQ(a.errors.front(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Scopes, ScopeFaults,
    testing::Values(
        ScopeFault{"anonymous_given_a_value",
                   {"- = 5"},
                   "2: anonymous label cannot be given a value"},
        ScopeFault{"set_on_anonymous",
                   {"!set + = 5"},
                   "2: anonymous label cannot be given a value"},
        ScopeFault{"backward_with_none_before", {" BNE -", "- NOP"}, "2: undefined label"},
        ScopeFault{"forward_with_none_after", {"+ NOP", " BNE +"}, "3: undefined label"},
        ScopeFault{"longer_run_is_another_label", {"- NOP", " BNE --"}, "3: undefined label"},
        ScopeFault{"local_of_another_zone", {".l NOP", "!zone", " JMP .l"}, "4: undefined label"},
        ScopeFault{"cheap_local_of_another_global",
                   {"@x NOP", "A NOP", " JMP @x"},
                   "4: undefined label"},
        ScopeFault{"local_twice_in_a_zone", {".l NOP", ".l NOP"}, "3: Duplicate label."},
        ScopeFault{"equate_with_another_value", {"X = 1", "X = 2"}, "3: Duplicate label."},
        ScopeFault{"equate_after_set_with_another_value",
                   {"!set X = 1", "X = 2"},
                   "3: Duplicate label."},
        ScopeFault{"set_without_equals", {"!set X 1"}, "2: !set needs NAME = value"},
        ScopeFault{"set_without_value", {"!set X ="}, "2: !set needs NAME = value"},
        ScopeFault{"set_with_a_bad_name", {"!set 1X = 2"}, "2: !set needs NAME = value"}),
    test_support::ByPrinted());

// ---------------------------------------------------------------------------
// The line forms of ACME programs: "=" without blanks, size postfixes,
// strings of one character, negative immediates, output settings.

INSTANTIATE_TEST_SUITE_P(
    AcmeLines, Source,
    testing::Values(
        SourceCase{"origins_without_blanks",
                   {"*=$1000", " NOP", "*= $1001", " NOP", "* =$1002", " NOP", "*\t=\t$1003",
                    " NOP"},
                   {0xEA, 0xEA, 0xEA, 0xEA}},
        SourceCase{"equates_without_blanks",
                   {"A=5", "B =6", "C= 7", "D\t=8 ;eight", " LDA #A", " LDA #B", " LDA #C",
                    " LDA #D"},
                   {0xA9, 5, 0xA9, 6, 0xA9, 7, 0xA9, 8}},
        SourceCase{"scoped_equates_without_blanks",
                   {"G NOP", ".l=3", "@c=4", " LDA #.l", " LDA #@c"},
                   {0xEA, 0xA9, 3, 0xA9, 4}},
        SourceCase{"set_without_blanks",
                   {"!set N=1", " LDA #N", "!set N =N+1", " LDA #N", "!set N= N+1", " LDA #N"},
                   {0xA9, 1, 0xA9, 2, 0xA9, 3}},
        SourceCase{"strings_of_one_character",
                   {" LDA #\"a\"", " CMP #\"x\"", " !BYTE \"a\", \"b\"", " !WORD \"a\"",
                    "Q = \"z\"", " LDA #Q", " LDA #(\"A\")", " NOP \"HI\""},
                   {0xA9, 'a', 0xC9, 'x', 'a', 'b', 'a', 0, 0xA9, 'z', 0xA9, 'A', 0xEA}},
        SourceCase{"negative_immediates",
                   {" LDA #-1", " LDX #-128", " CPY #-2+1", " LDA #255"},
                   {0xA9, 0xFF, 0xA2, 0x80, 0xC0, 0xFF, 0xA9, 0xFF}},
        SourceCase{"size_postfixes",
                   {" LDA+1 $12", " LDA+2 $12", " JMP+2 $1234", " LDA+2 $12,X", " LDX+1 $12,Y",
                    " LDA+1 ($12),Y", " LDA+1 ($12,X)", " LDA+1 #1", " JSR+2 $12", "L LDA+2 $12",
                    " JMP+2 ($1234)"},
                   {0xA5, 0x12, 0xAD, 0x12, 0, 0x4C, 0x34, 0x12, 0xBD, 0x12, 0, 0xB6, 0x12, 0xB1,
                    0x12, 0xA1, 0x12, 0xA9, 1, 0x20, 0x12, 0,    0xAD, 0x12, 0, 0x6C, 0x34, 0x12}},
        // A symbol's postfix goes with it into the operands that use it; a
        // byte of it ("<W") takes the one-byte form, the instruction's own
        // postfix wins.
        SourceCase{"symbols_with_a_size",
                   {"Z+1 = $12", "W+2=$34", "!set V+2 = 5", " LDA Z", " LDA W", " LDA W+1",
                    " LDA <W", " LDA+1 W", " LDA Z,X", " LDA V", "!ZEROPAGE ON", " LDA W",
                    " LDA Z"},
                   {0xA5, 0x12, 0xAD, 0x34, 0, 0xAD, 0x35, 0,    0xA5, 0x34, 0xA5,
                    0x34, 0xB5, 0x12, 0xAD, 5, 0,    0xAD, 0x34, 0,    0xA5, 0x12}},
        SourceCase{"xor_of_every_output_byte",
                   {"!xor $ff", " !by 1", " !skip 1", " LDA #0", "!xor $fe", " !by 1", "!xor 1",
                    " !fill 1, 2"},
                   {0xFE, 0x00, 0x56, 0xFF, 0x00, 0x02}},
        SourceCase{"conversion_tables",
                   {"!ct pet", " !tx \"a\"", " LDA #'a'", " !raw \"a\", 'a'", " !pet \"a\"",
                    "!convtab scr", " !tx \"a\"", " !by \"a\"", " !scrxor $80, 'a', \"a\"",
                    "!CT RAW", " !tx \"a\""},
                   {0x41, 0xA9, 0x41, 'a', 'a', 0x41, 0x01, 0x01, 0x01, 0x81, 'a'}},
        SourceCase{"initmem_fills_the_gaps",
                   {" !by 1", "!initmem $ff", "* = $1003", " !by 2"},
                   {1, 0xFF, 0xFF, 2}},
        SourceCase{"address_changes_nothing",
                   {"!addr K = $FFD2", "!address", " JSR K"},
                   {0x20, 0xD2, 0xFF}},
        SourceCase{"segments_with_modifiers",
                   {" !by 1, 2, 3", "* = $1001, overlay", " !by 9",
                    "* = $1003 , INVISIBLE, overlay", " !by 4"},
                   {1, 9, 3, 4}},
        SourceCase{"settings_for_a_block",
                   {"!xor $80 {", " !by 1", "}", " !by 1", "!ct scr {", " !tx \"a\"", "}",
                    " !tx \"a\"", "!cpu 6502 {", " nop", "}", "!addr {", "Q = 1", "}", " LDA #Q"},
                   {0x81, 0x01, 0x01, 'a', 0xEA, 0xA9, 1}}),
    test_support::ByPrinted());

INSTANTIATE_TEST_SUITE_P(
    AcmeLines, ScopeFaults,
    testing::Values(
        ScopeFault{"postfix_three",
                   {" LDA+3 $12"},
                   "2: CPU does not support this postfix for this mnemonic"},
        ScopeFault{"postfix_without_its_form",
                   {" JMP+1 $12"},
                   "2: CPU does not support this postfix for this mnemonic"},
        ScopeFault{"postfix_two_on_immediate",
                   {" LDA+2 #1"},
                   "2: CPU does not support this postfix for this mnemonic"},
        ScopeFault{"postfix_two_on_page_zero_only",
                   {" STX+2 $12,Y"},
                   "2: CPU does not support this postfix for this mnemonic"},
        ScopeFault{"postfix_on_a_branch",
                   {" BNE+2 *"},
                   "2: CPU does not support this postfix for this mnemonic"},
        ScopeFault{"postfix_three_on_a_symbol",
                   {"!set N+3 = 1"},
                   "2: CPU does not support this postfix for this mnemonic"},
        ScopeFault{"postfix_one_too_big", {" LDA+1 $1234"}, "2: Value out of range (0 to 255)"},
        ScopeFault{"symbol_one_too_big",
                   {"B+1 = $1234", " LDA B"},
                   "3: Value out of range (0 to 255)"},
        ScopeFault{"string_too_long", {" LDA #\"ab\""}, "2: String length is not 1"},
        ScopeFault{"empty_string", {" CMP #\"\""}, "2: String length is not 1"},
        ScopeFault{"data_string_too_long", {" !BYTE \"ab\""}, "2: String length is not 1"},
        ScopeFault{"string_with_an_operator", {" !BYTE \"a\"+1"}, "2: a string takes no operators"},
        ScopeFault{"immediate_below_minus_128", {" LDA #-129"}, "2: Value out of range (0 to 255)"},
        ScopeFault{"unknown_segment_modifier",
                   {"* = $1000, foo"},
                   "2: unknown segment modifier (overlay or invisible)"},
        ScopeFault{"unknown_conversion",
                   {"!ct foo"},
                   "2: unknown conversion table (pet, raw, scr or \"file\")"},
        ScopeFault{"conversion_file_missing", {"!ct \"none.ct\""}, "2: cannot read \"none.ct\""},
        ScopeFault{"xor_too_big", {"!xor 256"}, "2: Value out of range (-128 to 255)"},
        ScopeFault{"initmem_defined_later",
                   {"!initmem LATER", "LATER = 1"},
                   "2: Value not defined"},
        ScopeFault{"xor_undefined", {"!xor NOWHERE"}, "2: undefined label"}),
    test_support::ByPrinted());

TEST(AcmeSegments, StartingInsideAnotherOrRunningIntoOneIsAWarning) {
  Assembled a = assemble({"* = $1000", " !by 1, 2, 3, 4", "* = $1002", " !by 9", "* = $0FFE",
                          " !by 7, 8, 9", "* = $2000, invisible", " !by 1", "* = $2000", " !by 2",
                          "* = $1FFF", " !by 3, 4"});
  EXPECT_EQ(a.errors, std::vector<std::string>{});
  EXPECT_EQ(a.warnings,
            (std::vector<std::string>{"3: Segment starts inside another one, overwriting it.",
                                      "6: Segment reached another one, overwriting it.",
                                      "12: Segment reached another one, overwriting it."}));
  EXPECT_EQ(a.ERRORCOUNT, 0);
}

TEST(AcmeSegments, OverlayAndASecondInitmemSayIt) {
  Assembled a = assemble({"!initmem 1", "!initmem 2", "* = $1000", " !by 1, 2",
                          "* = $1001, overlay", " !by 3", "* = $1004", " !by 4"});
  EXPECT_EQ(a.warnings, std::vector<std::string>{"2: Memory already initialised."});
  EXPECT_EQ(code_of(a), (Bytes{1, 3, 1, 1, 4}));
}

TEST(AcmeConvtab, LoadsATableOf256BytesFromAFile) {
  platform::MemoryFiles files;
  std::string table(256, '\0');
  for (std::size_t c = 0; c < table.size(); ++c) table[c] = static_cast<char>(c + 1);
  files.files["up.ct"] = table;
  files.files["short.ct"] = table.substr(0, 100);
  Assembled a = assemble({"* = $1000", "!ct \"up.ct\"", " !tx \"a\"", " !by 'a', \"b\"",
                          " !raw \"a\""},
                         &files);
  EXPECT_EQ(a.errors, std::vector<std::string>{});
  EXPECT_EQ(code_of(a), (Bytes{'b', 'b', 'c', 'a'}));
  Assembled shorter = assemble({"* = $1000", "!ct \"short.ct\""}, &files);
  ASSERT_FALSE(shorter.errors.empty());
  EXPECT_EQ(shorter.errors.front(), "2: conversion table is not 256 bytes: \"short.ct\"");
}

}  // namespace
}  // namespace tavro::assembler
