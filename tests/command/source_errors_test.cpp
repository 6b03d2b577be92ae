// Every error of expressions, data statements, the zero-page switch and
// the labels with a scope, where the user meets it: the assembly screen,
// tavro-asm's SOURCE:LINE: error: MESSAGE, and the editor's check of the
// line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "assembler/line_assembler.h"
#include "assembler/messages.h"
#include "assembler/opcode_table.h"
#include "command/asm_command.h"
#include "command/assemble_command.h"
#include "platform/headless/headless.h"
#include "platform/headless/memory_files.h"
#include "tests/support/case_name.h"
#include "tests/support/screen_rows.h"
#include "tests/support/test_files.h"

namespace tavro {
namespace {

using test_support::read_file;

// Runs small faulty assembler programs through three routes and checks that each route gives the
// expected message. An ErrorCase carries the source lines, the bare message and how it is met; the
// fixture puts an origin in front of the lines and adds the prefix that the screen shows. The same
// case then goes through ASSEMBLE with a headless screen, through run_asm_command with files held
// in memory, and through check_line with the faulty line by itself. Each test builds its own state
// and files, so cases cannot affect one another. A new case has to satisfy all three tests.
struct ErrorCase {
  std::string name;
  // Must not be empty: the editor test takes its line from here by an index counted back from the
  // end.
  std::vector<std::string> program;  // after "* = $1000"
  std::string message;
  // False is an expectation too, not a skip: the editor test then requires that the line is
  // accepted.
  bool in_editor;          // the editor's check of the line alone finds it
  // Matters only to the screen test; the other two compare the bare message. The cases are filled
  // by position, so one that sets `faulty` has to spell this out as well.
  bool prefixed = true;    // printed after "ERROR: " (an undefined label is printed alone)
  // Must be smaller than the size of `program`, or the unsigned index in the editor test wraps
  // round. In fill_count_defined_later three lines with 2 here give 3 - 1 - 2 = 0, the !FILL line,
  // because the two lines after it are sound.
  std::size_t faulty = 0;  // the faulty line, counted from the end of `program` (0: the last)
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ErrorCase. Without it a failing case would not be shown by its name.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// TAVRO_DATA has to be a string literal, since the path is joined to it at compile time.
std::string opcode_file() { return read_file(TAVRO_DATA "/tavro.opc"); }

// Both the in-process tests and the command test take their files from here, so no case depends on
// what the disk holds, apart from the opcode table that is read in.
void add_files(platform::MemoryFiles& files) {
  // Two bytes on purpose: the !BIN cases ask for three bytes or skip three, and both must run past
  // the end.
  files.files["short.bin"] = "ab";
  // The directory must match the one that the command test passes in its AsmEnvironment.
  files.files["/usr/share/tavro/tavro.opc"] = opcode_file();
}

class SourceError : public testing::TestWithParam<ErrorCase> {
 protected:
  // The origin goes first so that cases need not give one; a case with its own, such as "* =
  // $FFFF", sets it again on the next line. The added line counts in the size of the result, which
  // the command test uses to work out the reported line.
  std::vector<std::string> program() const {
    std::vector<std::string> lines{"* = $1000"};
    lines.insert(lines.end(), GetParam().program.begin(), GetParam().program.end());
    return lines;
  }
  // What the screen test looks for: the message with the assembler's own prefix constant in front,
  // or alone for cases with `prefixed` false.
  std::string printed() const {
    return (GetParam().prefixed ? std::string(assembler::msg::kErrorPrefix) : "") +
           GetParam().message;
  }
};

TEST_P(SourceError, ShowsOnTheAssemblyScreen) {
  assembler::State as;
  bool truncated = false;
  // The opcode table has to be in as.machine before anything is assembled, as the cases use
  // mnemonics such as LDA and JMP.
  assembler::parse_opcode_file(as.machine, opcode_file(), truncated);
  platform::MemoryFiles files;
  add_files(files);
  // `as` keeps only a pointer, so `files` must stay alive until the assembly has returned.
  as.files = &files;
  link::State link;
  display::COLOURSETTYPE colours{0, 1, 5, 14, 4, 14, 2};
  platform::TextScreen screen;
  platform::HeadlessKeyboard keys;
  // Queued before the run, so that a wait for a key finds one at once and does not hold up the
  // test.
  keys.type("x");
  command::AssembleServices io{screen, keys, files, link, nullptr, "no cable"};
  std::vector<std::string> text{"; title"};
  for (const std::string& line : program()) text.push_back(line);
  // The title is entry 0, so size - 1 is both the index of the last line and the number of lines
  // after the title.
  command::ASSEMBLE(as, colours, text, static_cast<i32>(text.size() - 1), io);
  // The message as the screen shows it: cut into rows of 40.
  std::string head = printed().substr(0, 40);
  // The cut at 40 can leave a blank at the end, which would spoil the exact comparison with a row.
  // For example, "ERROR: Value out of range (-32768 to 65535)" has 43 characters and is looked for
  // as "ERROR: Value out of range (-32768 to 655".
  head.erase(head.find_last_not_of(' ') + 1);
  bool shown = false;
  // The whole row must be equal, so the message has to begin in the first column. What runs over
  // into a second row is not compared here; the command test covers the full text.
  for (const std::string& row : test_support::screen_rows(screen)) shown = shown || row == head;
  EXPECT_TRUE(shown) << "no row " << head;
  // At least one, not exactly one: the test leaves open how many errors a single mistake is
  // counted as.
  EXPECT_GE(as.ERRORCOUNT, 1);
}

TEST_P(SourceError, IsReportedByTavroAsmWithItsLine) {
  platform::MemoryFiles files;
  add_files(files);
  std::string source = "; title\n";
  for (const std::string& line : program()) source += line + "\n";
  files.files["t.asm"] = source;
  std::ostringstream out, err;
  // The directory list is where the opcode table is looked up, here inside the memory files.
  command::AsmEnvironment env{files, {"/usr/share/tavro"}, out, err};
  EXPECT_EQ(command::run_asm_command({"t.asm", "-q"}, env), command::kExitAssemblyErrors);
  // File lines count from 1 and the title is the first.
  std::string wanted = "t.asm:" + std::to_string(program().size() + 1 - GetParam().faulty) +
                       ": error: " + GetParam().message + "\n";
  EXPECT_NE(err.str().find(wanted), std::string::npos) << err.str();
  // A failed assembly must not leave a program file behind.
  EXPECT_EQ(files.files.count("t.prg"), 0u);
}

TEST_P(SourceError, TurnsTheLineRedInTheEditorWhereTheLineAloneShowsIt) {
  assembler::State as;
  bool truncated = false;
  assembler::parse_opcode_file(as.machine, opcode_file(), truncated);
  platform::MemoryFiles files;
  add_files(files);
  // Needed here too: the !BIN cases marked for the editor are decided by looking at the file while
  // the line is checked.
  as.files = &files;
  const auto& lines = GetParam().program;
  // Only this line is given to the assembler, without the origin or its neighbours. That is why "N
  // = 2" passes here although "N = 1" stands before it in the case, and why a word at $FFFF is not
  // noticed.
  i16 result = assembler::check_line(as, lines[lines.size() - 1 - GetParam().faulty]);
  if (GetParam().in_editor) {
    EXPECT_EQ(result, assembler::kRejected);
    // ERRORMESSAGE holds the text without the prefix, so it is compared with `message` and not
    // with printed().
    EXPECT_EQ(as.ERRORMESSAGE, GetParam().message);
  } else {
    EXPECT_EQ(result, assembler::kAccepted) << "found only by an assembly";
  }
}

// Taken from the assembler's constant, so the cases that use it follow a change of wording,
// whereas the messages spelt out in the tables pin the exact text.
const std::string kPastMemory(assembler::msg::kPastMemory);

// Every case here runs in all three tests. The `name` field becomes part of the test name, so it
// must be unique within its table and keep to letters, digits and underscores, as GoogleTest
// demands.
INSTANTIATE_TEST_SUITE_P(
    Table, SourceError,
    testing::Values(
        ErrorCase{"hex_digits_run_on", {" LDA #$1G"}, "bad number", true},
        ErrorCase{"hex_digits_run_on_twice", {" LDA #$1G0"}, "bad number", true},
        ErrorCase{"decimal_runs_into_a_letter", {" LDA 12A"}, "bad number", true},
        ErrorCase{"binary_with_a_2", {" !BYTE %102"}, "bad number", true},
        ErrorCase{"bad_number_in_an_equate", {"X = $1G"}, "bad number", true},
        ErrorCase{"operator_without_value", {" LDA #1+"}, "value missing", true},
        ErrorCase{"list_ends_in_a_comma", {" !WORD 1,"}, "value missing", true},
        ErrorCase{"empty_data", {" !BYTE"}, "value missing", true},
        ErrorCase{"open_character_constant", {" CMP #'A"}, "bad character constant", true},
        ErrorCase{"division_by_zero", {" LDA #1/0"}, "division by zero", true},
        ErrorCase{"division_by_zero_in_data", {" !BY 4/0"}, "division by zero", true},
        ErrorCase{"division_by_zero_in_an_origin", {"* = 1/0"}, "division by zero", true},
        ErrorCase{"byte_too_large", {" !BYTE 256"}, "Value out of range (-128 to 255)", true},
        ErrorCase{"byte_too_small", {" !BYTE -129"}, "Value out of range (-128 to 255)", true},
        ErrorCase{"word_too_large", {" !WORD 65536"}, "Value out of range (-32768 to 65535)", true},
        ErrorCase{"fill_too_long", {" !FILL 70000"}, "Fill count out of range (0 to 65535)", true},
        ErrorCase{
            "fill_value_too_large", {" !FILL 2, 300"}, "Value out of range (-128 to 255)", true},
        ErrorCase{"items_without_comma", {" !BYTE 1 2"}, "bad character `2'", true},
        ErrorCase{"foreign_character_in_data", {" !BYTE 1+@"}, "bad character `@'", true},
        ErrorCase{"open_text", {" !TEXT \"AB"}, "quotation mark missing", true},
        ErrorCase{"binary_without_name", {" !BINARY"}, "file name missing", true},
        ErrorCase{"binary_missing",
                  {" !BINARY \"none.bin\""},
                  "cannot read \"none.bin\": not found",
                  true},
        ErrorCase{
            "binary_too_short", {" !BIN \"short.bin\", 3"}, "file too short: \"short.bin\"", true},
        ErrorCase{"binary_skip_past_the_end",
                  {" !BIN \"short.bin\", , 3"},
                  "file too short: \"short.bin\"",
                  true},
        ErrorCase{"zero_page_switch", {"!ZEROPAGE MAYBE"}, "ON or OFF expected", true},
        ErrorCase{"undefined_label_in_data", {" !BYTE NOWHERE"}, "undefined label", false, false},
        ErrorCase{"fill_count_defined_later",
                  {" !FILL LATER", "LATER = 2", " !BY 0"},
                  "Size uses a label defined later",
                  false,
                  true,
                  2},
        ErrorCase{"data_past_memory", {"* = $FFFF", " !WORD 1"}, kPastMemory, false},
        ErrorCase{"negative_operand", {" LDA #-129"}, "Value out of range (0 to 255)", false}),
    test_support::ByField<&ErrorCase::name>());

// Labels with a scope.
INSTANTIATE_TEST_SUITE_P(
    Scopes, SourceError,
    testing::Values(
        ErrorCase{
            "anonymous_given_a_value", {"- = 5"}, "anonymous label cannot be given a value", true},
        ErrorCase{
            "anonymous_set", {"!set ++ = 5"}, "anonymous label cannot be given a value", true},
        ErrorCase{"set_without_equals", {"!set N 5"}, "!set needs NAME = value", true},
        ErrorCase{"set_without_a_name", {"!SET = 5"}, "!set needs NAME = value", true},
        ErrorCase{"backward_with_none_before", {" BNE -"}, "undefined label", false, false},
        ErrorCase{"forward_with_none_after", {"+ NOP", " JMP +"}, "undefined label", false, false},
        ErrorCase{"local_of_another_zone",
                  {".L NOP", "!zone", " JMP .L"},
                  "undefined label",
                  false,
                  false},
        ErrorCase{"cheap_local_of_another_global",
                  {"@X NOP", "G NOP", " JMP @X"},
                  "undefined label",
                  false,
                  false},
        ErrorCase{"local_twice_in_one_zone", {".L NOP", ".L NOP"}, "Duplicate label.", false},
        ErrorCase{"equate_with_another_value", {"N = 1", "N = 2"}, "Duplicate label.", false},
        ErrorCase{"equate_after_set_with_another_value",
                  {"!set N = 1", "N = 2"},
                  "Duplicate label.",
                  false}),
    test_support::ByField<&ErrorCase::name>());

// The errors of ACME's operators, groups and one-line statements.
INSTANTIATE_TEST_SUITE_P(
    Acme, SourceError,
    testing::Values(
        ErrorCase{"group_not_closed", {" LDA #(1+2"}, ") missing", true},
        ErrorCase{"group_not_closed_in_data", {" !BY (1"}, ") missing", true},
        ErrorCase{"empty_group", {" !BY ()"}, "value missing", true},
        ErrorCase{"negative_exponent", {" !BY 2^-1"}, "exponent is negative", true},
        ErrorCase{"remainder_by_zero", {" !BY 7 mod 0"}, "division by zero", true},
        ErrorCase{"div_by_zero", {" LDA #7 DIV 0"}, "division by zero", true},
        ErrorCase{
            "shift_past_a_word", {" !16 1<<16"}, "Value out of range (-32768 to 65535)", true},
        ErrorCase{"triple_too_large",
                  {" !24 $1000000"},
                  "Value out of range (-8388608 to 16777215)",
                  true},
        ErrorCase{"quad_too_large", {" !32 2^32"}, "Value out of range (32 bits)", true},
        ErrorCase{"hex_odd_digit", {" !HEX 0a0"}, "hex digits are not given in pairs", true},
        ErrorCase{
            "hex_blank_in_a_pair", {" !H f0f 1f2"}, "hex digits are not given in pairs", true},
        ErrorCase{"hex_with_a_dollar", {" !HEX $00"}, "bad character `$'", true},
        ErrorCase{"scrxor_without_text", {" !SCRXOR $80"}, "value missing", true},
        ErrorCase{"skip_too_long", {" !SKIP 70000"}, "Fill count out of range (0 to 65535)", true},
        ErrorCase{
            "align_never_reached", {" !ALIGN 1, 2"}, "!ALIGN never reaches its address", true},
        ErrorCase{"align_without_value", {" !ALIGN 255"}, "value missing", true},
        ErrorCase{"align_past_memory", {"* = $FFF0", " !ALIGN 255, 1"}, kPastMemory, false},
        ErrorCase{"another_cpu", {" !CPU 65c02"}, "unknown processor (only 6502)", true},
        ErrorCase{"error_statement", {" !ERROR \"no \", 7"}, "!error: no 7 (0x7)", false},
        ErrorCase{"serious_statement", {" !SERIOUS \"stop\""}, "!serious: stop", false},
        ErrorCase{"to_in_an_unknown_format",
                  {" !TO \"x.bin\", apple"},
                  "unknown output format (cbm or plain)",
                  true},
        ErrorCase{"to_without_a_name", {" !TO plain"}, "file name missing", true},
        ErrorCase{
            "sl_with_a_format", {" !SL \"s.a\", plain"}, "nothing may follow the file name", true},
        ErrorCase{"error_text_open", {" !ERROR \"no"}, "quotation mark missing", true}),
    test_support::ByField<&ErrorCase::name>());

// Values are 64-bit; where one is used it must fit there.
INSTANTIATE_TEST_SUITE_P(
    Wide, SourceError,
    testing::Values(
        ErrorCase{"wide_symbol_as_an_address",
                  {"BIG = 1<<40", " LDA BIG"},
                  "Value out of range (0 to 65535)",
                  false},
        ErrorCase{"wide_symbol_as_a_byte",
                  {"BIG = $80000000", " LDA #BIG"},
                  "Value out of range (0 to 255)",
                  false},
        ErrorCase{"wide_data_byte", {" !BY 1<<32"}, "Value out of range (-128 to 255)", true},
        ErrorCase{"wide_origin", {"* = $100000000"}, "Origin out of range (0 to 65535)", true},
        ErrorCase{"quad_below_32_bits", {" !32 -$80000001"}, "Value out of range (32 bits)", true},
        ErrorCase{"warn_prints_64_bits",
                  {" !ERROR -1, 1<<40"},
                  "!error: -1 (0xffffffffffffffff)1099511627776 (0x10000000000)",
                  false}),
    test_support::ByField<&ErrorCase::name>());

}  // namespace
}  // namespace tavro
