// Includes, conditional blocks, loops, macros, !pseudopc and zone blocks
// through tavro-asm on an in-memory disk: the bytes they make, and every
// error they can give, named by the file and line of the including chain.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "assembler/messages.h"
#include "command/asm_command.h"
#include "platform/headless/memory_files.h"
#include "tests/support/test_files.h"

namespace tavro {
namespace {

using test_support::read_file;

// Lines joined into a file.
std::string file_of(const std::vector<std::string>& lines) {
  // The line end goes after the last line too, so {"DE"} becomes the three bytes D, E and 0A, and
  // an empty list becomes an empty file. The !binary cases depend on it: of deep.bin, a length of
  // 1 gives D, and skipping 1 byte gives E and the line end. Lines are joined as strings with a
  // length, so a NUL byte inside one survives into the file.
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// What is kept of a run, copied out because the in-memory disk and both streams end with
// assemble(). The object stays empty when there is no t.prg, when it is shorter than two bytes, or
// when it does not begin with 00 10. The error tests look for exactly this empty object.
struct Outcome {
  int status = 0;
  std::string out, err;
  std::vector<u8> object;  // without the load address
};

// t.asm is the title line, "* = $1000" and `program`; `others` are the
// other files of the disk; `library` is ACME's library folder.
Outcome assemble(const std::vector<std::string>& program,
                 const std::map<std::string, std::vector<std::string>>& others = {},
                 std::vector<std::string> args = {}, const std::string& library = "") {
  // A new disk for every call, so no object file or include of an earlier run can be found by a
  // later one. A test that assembles twice has to pass its files again.
  platform::MemoryFiles files;
  // The opcode table is the one thing taken from the real disk. It is put under the plain name
  // tavro.opc beside t.asm, since the command sees nothing but this in-memory disk.
  files.files["tavro.opc"] = read_file(TAVRO_DATA "/tavro.opc");
  std::vector<std::string> source{"; title", "* = $1000"};
  source.insert(source.end(), program.begin(), program.end());
  files.files["t.asm"] = file_of(source);
  // A name with a folder, such as "lib/one.a", is stored whole as the key; no folder has to be
  // made first. These files are written after t.asm and tavro.opc, so an entry with one of those
  // names would replace the file set up above.
  for (const auto& [name, lines] : others) files.files[name] = file_of(lines);
  std::ostringstream out, err;
  // The streams are handed over to be written to, and the disk is where t.prg turns up, so all
  // three must outlive the command and are read only after it has returned.
  command::AsmEnvironment env{files, {}, out, err};
  env.library_dir = library;
  // The source name goes in front of the options. With {"-I"} the command gets "t.asm -I" and the
  // option is left without a value; the other way round, "-I t.asm" would offer the source name as
  // the folder.
  args.insert(args.begin(), "t.asm");
  Outcome run;
  run.status = command::run_asm_command(args, env);
  run.out = out.str();
  run.err = err.str();
  // Asking with count() first matters, because the [] below would otherwise make an empty t.prg
  // where the command wrote none.
  if (files.files.count("t.prg") != 0) {
    const std::string& prg = files.files["t.prg"];
    // The load address stands low byte first, so $1000 is 00 10. A file of 00 10 EA 60 gives the
    // object EA 60. The size is tested before the two bytes are read. Both values lie below 0x80,
    // so the comparison holds whether char is signed or not.
    if (prg.size() >= 2 && prg[0] == 0x00 && prg[1] == 0x10)
      run.object.assign(prg.begin() + 2, prg.end());
  }
  return run;
}

// One program that must assemble. The args follow t.asm on the command line, and the bytes are
// those after the load address. The name becomes part of the test's name, so it may hold only
// letters, digits and underscores and must be unique within its suite.
struct BytesCase {
  std::string name;
  std::vector<std::string> program;
  std::map<std::string, std::vector<std::string>> others;
  std::vector<std::string> args;
  std::vector<u8> bytes;
};

// GoogleTest finds this overload through the namespace of the type, so it has to stay beside
// BytesCase. Without it a failure would list the raw bytes of the struct instead of the name of
// the case.
void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.name; }

// An empty fixture that carries the parameter. Two suites, Forms and Files, feed the same test
// body with their own cases.
class BlockBytes : public testing::TestWithParam<BytesCase> {};

// Both checks are EXPECT, so a run with a wrong status still shows the bytes it made. The status
// check prints standard error, which is where the reason for a failed assembly is found.
TEST_P(BlockBytes, AssembleToTheirBytes) {
  const BytesCase& c = GetParam();
  Outcome run = assemble(c.program, c.others, c.args);
  EXPECT_EQ(run.status, command::kExitOk) << run.err;
  EXPECT_EQ(run.object, c.bytes);
}

// Two cases by their numbers. In the do loops, NOP repeats while $1003 - * is not zero, at $1000
// to $1002; INX is tested after its body and runs at $1003 and $1004; DEX leaves * at $1006, where
// * - $1005 is 1, so "until" stops after one round. In the !pseudopc case the first JMP fills
// $1000 to $1002 and the block's JMP lies at $1003 but is worked out for $C000, so THERE is $C000;
// after the block the count goes on at $1006, the value of AFTER.
INSTANTIATE_TEST_SUITE_P(
    Forms, BlockBytes,
    testing::Values(
        BytesCase{"include_two_levels_beside_each_other",
                  {" LDA #1", "!source \"lib/one.a\"", " RTS"},
                  {{"lib/one.a", {" LDX #2", "!src \"two.a\""}}, {"lib/two.a", {" LDY #3"}}},
                  {},
                  {0xA9, 1, 0xA2, 2, 0xA0, 3, 0x60}},
        BytesCase{"include_found_through_dash_i",
                  {"!source \"two.a\"", "!source \"one.a\""},
                  {{"inc/two.a", {" NOP"}}, {"more/one.a", {" INX"}}},
                  {"-I", "inc", "-Imore"},
                  {0xEA, 0xE8}},
        BytesCase{"labels_of_an_include_are_everyones",
                  {" JMP SUB", "!source \"sub.a\""},
                  {{"sub.a", {"SUB RTS"}}},
                  {},
                  {0x4C, 0x03, 0x10, 0x60}},
        BytesCase{"nested_conditions_with_else",
                  {"A = 1", "!if A {", " !if A - 1 {", "  NOP", " } else {", "  INX", " }",
                   "} else {", " DEX", "}", "!ifdef A {", " INY", "}", "!ifndef B {", " DEY", "}",
                   "!ifdef B {", " BRK", "}"},
                  {},
                  {},
                  {0xE8, 0xC8, 0x88}},
        BytesCase{"for_counts_up_down_and_from_one",
                  {"!for I, 1, 3 {", " !byte I", "}", "!for I, 2, 0 {", " !byte I*2", "}",
                   "!for J, 2 {", " !byte J+8", "}", "!for J, 0 {", " BRK", "}"},
                  {},
                  {},
                  {1, 2, 3, 4, 2, 0, 9, 10}},
        BytesCase{"do_with_conditions_before_and_after",
                  {"!do while $1003 - * {", " NOP", "}", "!do {", " INX", "} while $1005 - *",
                   "!do {", " DEX", "} until * - $1005", "!while 0 {", " BRK", "}"},
                  {},
                  {},
                  {0xEA, 0xEA, 0xEA, 0xE8, 0xE8, 0xCA}},
        BytesCase{"macro_with_arguments_and_a_call_inside",
                  {"!macro POKE ADR, VAL {", " LDA #VAL", " STA ADR", "}", "!macro TWICE V {",
                   " +POKE $D020, V", " +POKE $D021, V+1", "}", " +TWICE 5", " +POKE $FB, 3 * 2"},
                  {},
                  {},
                  // Without !ZEROPAGE ON an address is absolute, as everywhere.
                  {0xA9, 5, 0x8D, 0x20, 0xD0, 0xA9, 6, 0x8D, 0x21, 0xD0, 0xA9, 6, 0x8D, 0xFB, 0}},
        BytesCase{"pseudopc_assembles_for_one_address_and_places_at_another",
                  {" JMP THERE", "!pseudopc $C000 {", "THERE JMP THERE", "}", "AFTER JMP AFTER"},
                  {},
                  {},
                  {0x4C, 0x00, 0xC0, 0x4C, 0x00, 0xC0, 0x4C, 0x06, 0x10}},
        BytesCase{"zone_block", {"!zone inner {", " NOP", "}", " RTS"}, {}, {}, {0xEA, 0x60}},
        BytesCase{"statements_after_colons",
                  {" LDA #1 : STA $D020", "!by 1:!by 2", "L: NOP", " LDA #':' : JMP L"},
                  {},
                  {},
                  {0xA9, 1, 0x8D, 0x20, 0xD0, 1, 2, 0xEA, 0xA9, ':', 0x4C, 0x07, 0x10}},
        BytesCase{"one_line_blocks",
                  {"!for I,0,2 { !byte I }", "!if 0 { NOP } else if 1 { INX } else { DEX }",
                   "!macro M { INY }", " +M : +M", "!if 1 { !if 0 { BRK }else{ !by 9 } }"},
                  {},
                  {},
                  {0, 1, 2, 0xE8, 0xC8, 0xC8, 9}},
        // The taken block runs before the next condition is worked out.
        BytesCase{"else_if_after_a_block_that_defines_its_symbol",
                  {"!if 1 { X = 1 } else if X { BRK }", " !by X"},
                  {},
                  {},
                  {1}},
        BytesCase{"ifdef_with_a_statement",
                  {"A = 1", "!ifdef A !by 5", "!ifndef A !by 6 : !by 7", "!ifdef B { BRK }"},
                  {},
                  {},
                  {5, 7}},
        BytesCase{"parameters_by_reference_and_signatures",
                  {"!macro SET ~.V, .W { .V = .W*2 }", " +SET ~R, 3", " !by R",
                   "!macro SET .W { !by .W }", " +SET 9", "!macro ADD ~.V { !set .V = .V + 1 }",
                   "!set C = 1", " +ADD ~C : +ADD ~C : !by C"},
                  {},
                  {},
                  {6, 9, 3}},
        BytesCase{"eof_ends_an_include_and_the_source",
                  {"!source \"a.a\"", " !by 3", "!eof", "junk }"},
                  {{"a.a", {" !by 1 : !eof : !by 9", " !by 8"}}},
                  {},
                  {1, 3}},
        BytesCase{
            "label_before_a_form", {"L !if 1 { NOP }", " JMP L"}, {}, {}, {0xEA, 0x4C, 0, 0x10}},
        BytesCase{"comments_and_blanks_around_braces",
                  {"!if 1 { ; yes", "  NOP ; in", "  }  ; out"},
                  {},
                  {},
                  {0xEA}}),
    [](const testing::TestParamInfo<BytesCase>& p) { return p.param.name; });

// "!if 1 { " n times, then as many "} ": blocks inside blocks on one line.
std::string nested_ifs(int n) {
  std::string line;
  for (int k = 0; k < n; ++k) line += "!if 1 { ";
  for (int k = 0; k < n; ++k) line += "} ";
  return line;
}

// One program that must fail. There is no field for arguments, so these cases run without -I
// folders. The diagnostic is searched for inside standard error and may be just the beginning of a
// line: macro_calling_itself stops at "(from t.asm:4" because the chain of callers goes on after
// it.
struct ErrorCase {
  std::string name;
  std::vector<std::string> program;
  std::map<std::string, std::vector<std::string>> others;
  std::string diagnostic;  // the line on standard error
};

// The case types share no base, so this one needs its own overload to be shown by name.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// Shared by the suites Faults and FileFaults, which must have different prefixes because they
// instantiate the same fixture.
class BlockError : public testing::TestWithParam<ErrorCase> {};

// A fault has to show in three ways: the exit status for assembly errors, the diagnostic with its
// file and line, and no object bytes. The last guards against a run that reports the error and
// still leaves a program behind.
TEST_P(BlockError, IsNamedByFileAndLine) {
  const ErrorCase& c = GetParam();
  Outcome run = assemble(c.program, c.others);
  EXPECT_EQ(run.status, command::kExitAssemblyErrors);
  // A search and not a comparison, since one fault may bring further diagnostics with it and their
  // number is not part of the case.
  EXPECT_NE(run.err.find(c.diagnostic), std::string::npos) << run.err;
  EXPECT_TRUE(run.object.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BlockError,
    testing::Values(
        ErrorCase{
            "file_not_found", {"!source \"nope.a\""}, {}, "t.asm:3: error: cannot read \"nope.a\""},
        ErrorCase{"no_file_name", {"!source nope.a"}, {}, "t.asm:3: error: string missing"},
        ErrorCase{"file_includes_itself",
                  {"!source \"a.a\""},
                  {{"a.a", {" NOP", "!source \"a.a\""}}},
                  "a.a:2: error: file includes itself: \"a.a\" (from t.asm:3)"},
        ErrorCase{"files_include_each_other",
                  {"!source \"a.a\""},
                  {{"a.a", {"!source \"b.a\""}}, {"b.a", {"!source \"a.a\""}}},
                  "b.a:1: error: file includes itself: \"a.a\" (from a.a:1 from t.asm:3)"},
        ErrorCase{"source_includes_itself",
                  {"!source \"t.asm\""},
                  {},
                  "t.asm:3: error: file includes itself: \"t.asm\""},
        ErrorCase{"error_inside_an_include",
                  {" NOP", "!source \"a.a\""},
                  {{"a.a", {" NOP", " LDA #300"}}},
                  "a.a:2: error: Value out of range (0 to 255) (from t.asm:4)"},
        ErrorCase{"close_without_block", {" NOP", "}"}, {}, "t.asm:4: error: `}' without a block"},
        ErrorCase{"block_not_closed", {"!if 1 {", " NOP"}, {}, "t.asm:3: error: `}' missing"},
        ErrorCase{"no_opening_brace", {"!for I, 1, 2", " NOP"}, {}, "t.asm:3: error: `{' expected"},
        ErrorCase{"condition_defined_later",
                  {"!if LATER {", "}", "LATER = 1"},
                  {},
                  "t.asm:3: error: Value not defined"},
        ErrorCase{
            "junk_after_block", {"!if 1 {", "} elsewhere"}, {}, "t.asm:4: error: junk after `}'"},
        ErrorCase{"ifdef_without_name", {"!ifdef {", "}"}, {}, "t.asm:3: error: name missing"},
        ErrorCase{"for_without_end", {"!for I {", "}"}, {}, "t.asm:3: error: `,' expected"},
        ErrorCase{"loop_that_never_ends",
                  {"!do while 1 {", "}"},
                  {},
                  "t.asm:3: error: Loop runs too long (1000000 times at most)"},
        ErrorCase{"loop_over_half_of_64_bits",
                  {"!for I, 0, (1<<63)-1 {", "}"},
                  {},
                  "t.asm:3: error: Loop runs too long (1000000 times at most)"},
        ErrorCase{"loop_over_all_of_64_bits",
                  {"!for I, (1<<63)-1, 1<<63 {", "}"},
                  {},
                  "t.asm:3: error: Loop runs too long (1000000 times at most)"},
        ErrorCase{"macro_not_defined",
                  {" +NOWHERE 1"},
                  {},
                  "t.asm:3: error: macro not defined (or wrong signature)"},
        // A macro's signature is its name and its parameters' count and kinds.
        ErrorCase{"macro_arguments",
                  {"!macro M A, B {", "}", " +M 1"},
                  {},
                  "t.asm:5: error: macro not defined (or wrong signature)"},
        ErrorCase{"macro_twice",
                  {"!macro M {", "}", "!macro M {", "}"},
                  {},
                  "t.asm:5: error: macro already defined"},
        ErrorCase{"macro_by_reference_called_by_value",
                  {"!macro M ~A {", "}", " +M 1"},
                  {},
                  "t.asm:5: error: macro not defined (or wrong signature)"},
        ErrorCase{"argument_by_reference_for_a_value",
                  {"!macro M A {", "}", " +M ~B"},
                  {},
                  "t.asm:5: error: macro not defined (or wrong signature)"},
        ErrorCase{"reference_that_is_no_name",
                  {"!macro M ~A {", "}", " +M ~(1+2)"},
                  {},
                  "t.asm:5: error: name missing"},
        ErrorCase{"parameter_that_is_no_name",
                  {"!macro M ~1 {", "}"},
                  {},
                  "t.asm:3: error: name missing"},
        ErrorCase{"macro_calling_itself",
                  {"!macro M {", " +M", "}", " +M"},
                  {},
                  "t.asm:4: error: Nesting too deep (includes, macro calls and blocks: 64 at most) "
                  "(from t.asm:4"},
        ErrorCase{
            "macro_calling_itself_twice",
            {"!macro M {", " +M", " +M", "}", " +M"},
            {},
            "t.asm:4: error: Nesting too deep (includes, macro calls and blocks: 64 at most)"},
        ErrorCase{"loops_inside_loops",
                  {"!for I, 1, 1000 {", "!for J, 1, 1000 {", "!for K, 1, 1000 {", " ; no bytes",
                   "}", "}", "}"},
                  {},
                  "t.asm:5: error: Loops and macros make too many statements (1000000 at most)"},
        ErrorCase{"error_inside_a_macro",
                  {"!macro M V {", " LDA #V", "}", " NOP", " +M 999"},
                  {},
                  "t.asm:4: error: Value out of range (0 to 255) (from t.asm:7)"},
        ErrorCase{"error_in_the_second_statement",
                  {" NOP", " NOP : LDA #300"},
                  {},
                  "t.asm:4: error: Value out of range (0 to 255)"},
        ErrorCase{"error_after_a_closing_brace",
                  {"!for I,0,1 {", " NOP", "} : LDA #300"},
                  {},
                  "t.asm:5: error: Value out of range (0 to 255)"},
        ErrorCase{"else_without_if",
                  {"!for I,0,1 { NOP } else { NOP }"},
                  {},
                  "t.asm:3: error: else without !if"},
        ErrorCase{"junk_after_a_one_line_block",
                  {"!for I,0,1 { NOP } NOP"},
                  {},
                  "t.asm:3: error: junk after `}'"},
        ErrorCase{"block_after_a_statement",
                  {" NOP { RTS }"},
                  {},
                  "t.asm:3: error: no block may follow this statement"},
        ErrorCase{"else_if_defined_later",
                  {"!if 0 { NOP } else if LATER { NOP }", "LATER = 1"},
                  {},
                  "t.asm:3: error: Value not defined"},
        ErrorCase{"else_if_after_a_taken_branch_is_still_worked_out",
                  {"!if 1 { NOP } else if 1/0 { BRK }"},
                  {},
                  "t.asm:3: error: division by zero"},
        ErrorCase{
            "eof_inside_a_block", {"!if 1 {", "!eof", "}"}, {}, "t.asm:4: error: `}' missing"},
        ErrorCase{"eof_with_more", {"!eof now"}, {}, "t.asm:3: error: nothing may follow !eof"},
        ErrorCase{"empty_loops_inside_loops",
                  {"!for I,1,1000 { !for J,1,1000 { !for K,1,1000 { } } }"},
                  {},
                  "t.asm:3: error: Loops and macros make too many statements (1000000 at most)"},
        ErrorCase{
            "one_line_blocks_too_deep",
            {nested_ifs(70)},
            {},
            "t.asm:3: error: Nesting too deep (includes, macro calls and blocks: 64 at most)"},
        ErrorCase{"pseudopc_past_memory",
                  {"!pseudopc $10000 {", "}"},
                  {},
                  "t.asm:3: error: Origin out of range (0 to 65535)"}),
    [](const testing::TestParamInfo<ErrorCase>& p) { return p.param.name; });

// Where !source and !binary find their files: "name" beside the file that
// holds the line, then beside the main source, then in the -I
// folders; <name> in the -I folders, then in ACME's library folder. A file
// of `others` is its lines with a line end each: "AB" is 41 42 0A.
INSTANTIATE_TEST_SUITE_P(
    Files, BlockBytes,
    testing::Values(BytesCase{"binary_beside_the_including_file_first",
                              {"!source \"lib/one.a\"", " !binary \"data.bin\", 2"},
                              {{"lib/one.a", {" !binary \"data.bin\", 2"}},
                               {"lib/data.bin", {"AB"}},
                               {"data.bin", {"XY"}}},
                              {},
                              {'A', 'B', 'X', 'Y'}},
                    BytesCase{"binary_of_an_include_beside_the_main_source",
                              {"!source \"lib/one.a\""},
                              {{"lib/one.a", {" !bin \"main.bin\", 2"}}, {"main.bin", {"MN"}}},
                              {},
                              {'M', 'N'}},
                    // ACME's way of writing it: names from the project's folder.
                    BytesCase{"source_of_an_include_beside_the_main_source",
                              {"!source \"lib/one.a\""},
                              {{"lib/one.a", {"!source \"lib/two.a\""}}, {"lib/two.a", {" INX"}}},
                              {},
                              {0xE8}},
                    BytesCase{"source_beside_the_including_file_first",
                              {"!source \"lib/one.a\""},
                              {{"lib/one.a", {"!source \"two.a\""}},
                               {"lib/two.a", {" INX"}},
                               {"two.a", {" BRK"}}},
                              {},
                              {0xE8}},
                    BytesCase{"binary_through_dash_i_last",
                              {"!source \"lib/one.a\"", " !binary \"deep.bin\", , 1"},
                              {{"lib/one.a", {" !binary \"deep.bin\", 1"}},
                               {"inc/deep.bin", {"DE"}}},
                              {"-I", "inc"},
                              {'D', 'E', '\n'}},
                    BytesCase{"binary_of_a_macro_beside_the_file_that_defines_it",
                              {"!source \"lib/m.a\"", " +LOAD"},
                              {{"lib/m.a", {"!macro LOAD {", " !binary \"m.bin\", 1", "}"}},
                               {"lib/m.bin", {"L"}},
                               {"m.bin", {"X"}}},
                              {},
                              {'L'}},
                    BytesCase{"library_source_through_dash_i",
                              {"!source <6502/std.a>"},
                              {{"inc/6502/std.a", {" NOP"}}, {"6502/std.a", {" BRK"}}},
                              {"-I", "inc"},
                              {0xEA}},
                    BytesCase{"library_binary_through_dash_i",
                              {" !binary <gfx.bin>, 1"},
                              {{"more/gfx.bin", {"G"}}},
                              {"-Imore"},
                              {'G'}}),
    [](const testing::TestParamInfo<BytesCase>& p) { return p.param.name; });

// In both "nowhere" cases the file does exist, under the very name in the angle brackets and
// beside t.asm. They fail only because a <name> is not looked for beside the source; a search that
// fell back to that folder would assemble them. The last case has a quoted name inside an include,
// so the diagnostic names the include's line first and the !source line of t.asm after it.
INSTANTIATE_TEST_SUITE_P(
    FileFaults, BlockError,
    testing::Values(
        ErrorCase{"library_source_nowhere",
                  {"!source <6502/std.a>"},
                  {{"6502/std.a", {" NOP"}}},
                  "t.asm:3: error: library file not found: <6502/std.a>"},
        ErrorCase{"library_binary_nowhere",
                  {" !binary <gfx.bin>"},
                  {{"gfx.bin", {"G"}}},
                  "t.asm:3: error: library file not found: <gfx.bin>"},
        ErrorCase{"library_name_not_closed",
                  {"!source <6502/std.a"},
                  {},
                  "t.asm:3: error: string missing"},
        ErrorCase{"binary_of_an_include_nowhere",
                  {"!source \"lib/one.a\""},
                  {{"lib/one.a", {" !binary \"none.bin\""}}},
                  "lib/one.a:1: error: cannot read \"none.bin\": not found (from t.asm:3)"}),
    [](const testing::TestParamInfo<ErrorCase>& p) { return p.param.name; });

// Two runs show the order of the search. In the first the files exist in the library folder alone;
// in the second a file of the same name is added to an -I folder and has to win.
TEST(BlockFiles, ALibraryNameIsLookedForInTheLibraryFolderAfterTheDashIFolders) {
  std::map<std::string, std::vector<std::string>> files{{"acme/6502/std.a", {" INX"}},
                                                        {"acme/gfx.bin", {"Z"}}};
  // The object is E8 for the INX of std.a and then Z. The length of 1 cuts off the line end that
  // follows Z in gfx.bin.
  Outcome run = assemble({"!source <6502/std.a>", " !binary <gfx.bin>, 1"}, files, {}, "acme");
  EXPECT_EQ(run.status, command::kExitOk) << run.err;
  EXPECT_EQ(run.object, (std::vector<u8>{0xE8, 'Z'}));
  // The added file holds a different instruction on purpose: INY is C8 and INX is E8, so the
  // single byte of the object tells which of the two files was opened.
  files["inc/6502/std.a"] = {" INY"};
  run = assemble({"!source <6502/std.a>"}, files, {"-I", "inc"}, "acme");
  EXPECT_EQ(run.object, (std::vector<u8>{0xC8})) << "the -I folders first";
}

// The lines are built with explicit lengths because a literal turned into a string without one
// ends at its first NUL, and the name would then be cut to an unclosed "a. The file "a" is on the
// disk so that a name shortened at the NUL would find something and be noticed.
TEST(BlockFiles, ANameWithANulByteOpensNothing) {
  // The file "a" exists; "a\0b" must not open it (the data statement's
  // reader refuses the byte before a file is looked for).
  Outcome run = assemble({std::string("!source \"a\0b\"", 13), std::string(" !bin \"a\0b\"", 12)},
                         {{"a", {" NOP"}}});
  EXPECT_EQ(run.status, command::kExitAssemblyErrors);
  EXPECT_TRUE(run.object.empty());
  EXPECT_NE(run.err.find("t.asm:3: error: cannot read"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("t.asm:4: error: "), std::string::npos) << run.err;
}

TEST(BlockTranscript, NamesTheBufferLineAndThePlaceOfAnIncludedFault) {
  Outcome run = assemble({" NOP", "!source \"a.a\""}, {{"a.a", {" LDA #300"}}});
  // The report line counts buffer lines, as for every other line.
  EXPECT_NE(run.out.find("00003  LDA #300\n"), std::string::npos) << run.out;
  // The place is given on a row of its own, with the include first and the line that includes it
  // second. The line ends on both sides make sure that nothing else stands on that row.
  EXPECT_NE(run.out.find("\n  in a.a:1 from t.asm:4\n"), std::string::npos) << run.out;
}

TEST(BlockTranscript, ALoopsStatementsAreCountedOnceEachTime) {
  // A label in a loop body is defined again each round: ACME's duplicate.
  Outcome run = assemble({"!for I, 1, 2 {", "L NOP", "}"});
  EXPECT_NE(run.err.find("t.asm:4: error: Duplicate label."), std::string::npos) << run.err;
}

TEST(BlockTranscript, AWarningAfterALoopNamesItsLine) {
  // LINES counts the statements of the stream; the warning names the line.
  Outcome run = assemble({"!for I, 1, 3 {", " NOP", "}", " NOP : !warn \"here\""});
  // A warning alone leaves the exit status at success.
  EXPECT_EQ(run.status, command::kExitOk) << run.err;
  EXPECT_NE(run.err.find("t.asm:6: warning: !warn: here"), std::string::npos) << run.err;
}

// The option is the last argument, so no folder can follow it. The status differs from the one for
// assembly errors: the command line is refused, whatever the source holds, and the NOP given here
// has no fault of its own.
TEST(BlockOptions, DashIWithoutAFolderIsRefused) {
  Outcome run = assemble({" NOP"}, {}, {"-I"});
  EXPECT_EQ(run.status, command::kExitUnusable);
  EXPECT_NE(run.err.find("option -I needs a folder"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace tavro
