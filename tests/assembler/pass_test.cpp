// One pass over the program text (ASSEMBLEFILE), the two passes of an
// assemble command (run_passes) and the object file they build.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "assembler/label_table.h"
#include "assembler/object_image.h"
#include "assembler/opcode_table.h"
#include "assembler/pass.h"
#include "assembler/reporter.h"
#include "assembler/source_stream.h"
#include "assembler/state.h"
#include "command/asm_command.h"
#include "platform/headless/memory_files.h"
#include "tests/support/test_files.h"
#include "text/source_file.h"

namespace tavro::assembler {
namespace {

using test_support::read_file;
using test_support::shipped_table;

// A state ready for one ASSEMBLEFILE call of the first pass, as the
// assemble command prepares it.
State first_pass() {
  State state;
  state.machine = shipped_table();
  state.PASS = 1;
  state.POSS = 2;
  return state;
}

using Bytes = std::vector<u8>;

class Transcript final : public Reporter {
 public:
  void print(std::string_view text) override { lines.emplace_back(text); }
  void error(i32 line, std::string_view message) override {
    errors.push_back(std::to_string(line) + ": " + std::string(message));
  }
  std::vector<std::string> lines;
  std::vector<std::string> errors;
};

// Every byte the sink was handed, by position, in the order of the calls.
class Recorder final : public ByteSink {
 public:
  bool put(i32 where, u8 byte) override {
    puts.emplace_back(where, byte);
    return true;
  }
  std::vector<std::pair<i32, u8>> puts;
};

// A source as the editor holds it: line 0 is the file's title line.
std::vector<std::string> source(std::vector<std::string> program) {
  program.insert(program.begin(), "; title line, never assembled");
  return program;
}

i32 linecount(const std::vector<std::string>& text) { return static_cast<i32>(text.size() - 1); }

struct Assembly {
  State state;
  Transcript transcript;
  ObjectImage image;
  Bytes object() const { return image.bytes(); }
};

// Both passes to an object image, cut to its length as the batch command does.
void assemble(Assembly& a, const std::vector<std::string>& text) {
  a.state.machine = shipped_table();
  run_passes(a.state, text, linecount(text), a.image, a.transcript);
  a.image.finish(a.state.LOADLINK);
}

TEST(StripComment, CutsAtTheFirstSemicolonOutsideQuotes) {
  struct Case {
    std::string_view line, kept;
  } cases[] = {
      {"LDA #1 ;comment", "LDA #1 "},
      {"; only a comment", ""},
      {"NOP", "NOP"},
      {"LDA #\";\" ;x", "LDA #\";\" "},
      {"\"a;b\";c", "\"a;b\""},
      {"\"\";c", "\"\""},
      {"X ; one ; two", "X "},
      {"\"unclosed ;", "\"unclosed ;"},  // the rest of the line is quoted
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(strip_comment(c.line), c.kept) << c.line;
}

TEST(AssembleFile, FeedsLinesWithoutTheirComments) {
  State state = first_pass();
  ObjectImage image;
  Transcript transcript;
  // A ";" between quotes stays in the operand: cut there, the line would lack
  // its closing quote and be rejected.
  auto text = source(
      {"LDA #1 ;comment", "; only a comment", "      ", "LDA #\";\" ; quoted", "", "RTS"});
  ASSEMBLEFILE(state, text, linecount(text), image, transcript);
  EXPECT_EQ(state.ERRORCOUNT, 0);
  EXPECT_TRUE(transcript.lines.empty());
  EXPECT_EQ(image.bytes(), (Bytes{0, 0, 0xA9, 0x01, 0xA9, ';', 0x60}));
  EXPECT_EQ(state.LINES, linecount(text));
}

TEST(AssembleFile, LineZeroIsNeverAssembled) {
  State state = first_pass();
  ObjectImage image;
  Transcript transcript;
  std::vector<std::string> text = {"NOP", "RTS"};
  ASSEMBLEFILE(state, text, 1, image, transcript);
  EXPECT_EQ(image.bytes(), (Bytes{0, 0, 0x60}));
}

TEST(AssembleFile, FirstRejectedLineEndsThePass) {
  State state = first_pass();
  ObjectImage image;
  Transcript transcript;
  auto text = source({"NOP", "X FOO", "LATER NOP", "JMP LATER"});
  ASSEMBLEFILE(state, text, linecount(text), image, transcript);
  EXPECT_EQ(state.LINES, 2);
  EXPECT_EQ(state.ERRORCOUNT, 1);
  EXPECT_EQ(state.ERRORMESSAGE, "illegal mnemonic");
  EXPECT_EQ(image.bytes(), (Bytes{0, 0, 0xEA}));
  // The lines after it defined nothing either.
  EXPECT_EQ(state.symbols.find("LATER"), 0);
}

TEST(RunPasses, NoOriginGivesHeaderZeroAndStartsAtZero) {
  Assembly a;
  assemble(a, source({"L NOP", "JMP L"}));
  EXPECT_EQ(a.object(), (Bytes{0x00, 0x00, 0xEA, 0x4C, 0x00, 0x00}));
  EXPECT_EQ(a.state.LOADLINK, 0);
  EXPECT_EQ(a.state.ERRORCOUNT, 0);
}

TEST(RunPasses, TwoOriginsPlaceTheSecondBlockAtItsAddress) {
  Assembly a;
  assemble(a, source({"* = $1000", "LDA #1", "STA $D020", "* = $2000", "JMP *"}));
  // Header from the first origin; zeros up to $2000, where the second block
  // is assembled for and loads.
  Bytes want = {0x00, 0x10, 0xA9, 0x01, 0x8D, 0x20, 0xD0};
  want.resize(2 + 0x1000, 0);
  want.insert(want.end(), {0x4C, 0x00, 0x20});
  EXPECT_EQ(a.object(), want);
  EXPECT_EQ(a.state.PC, 0x2003);
}

TEST(RunPasses, SourceOfEmptyLinesAndCommentsGivesOnlyTheHeader) {
  Assembly a;
  assemble(a, source({"", "; nothing here", "   ", "  ; indented comment"}));
  EXPECT_EQ(a.object(), (Bytes{0x00, 0x00}));
  EXPECT_EQ(a.state.ERRORCOUNT, 0);
}

TEST(RunPasses, ForwardReferencesResolveInPassTwo) {
  Assembly a;
  assemble(a, source({"* = $1000", "JMP LATER", "LDA #<LATER", "LDX #>LATER", "BNE LATER",
                      "LATER RTS"}));
  EXPECT_EQ(a.state.ERRORCOUNT, 0);
  EXPECT_EQ(a.object(),
            (Bytes{0x00, 0x10, 0x4C, 0x09, 0x10, 0xA9, 0x09, 0xA2, 0x10, 0xD0, 0x00, 0x60}));
}

TEST(RunPasses, ErrorCountIsNotResetBetweenPasses) {
  Assembly a;
  assemble(a, source({"NOP", "LOOP FOO"}));  // rejected in both passes
  EXPECT_EQ(a.state.ERRORCOUNT, 2);
  EXPECT_EQ(errors_line(a.state.ERRORCOUNT), "         errors :  2 ");
}

TEST(RunPasses, ForwardEquateIsReportedInPassTwo) {
  Assembly a;
  assemble(a, source({"V = LATER", "LDA V", "LATER NOP"}));
  EXPECT_EQ(a.state.ERRORCOUNT, 1);
  EXPECT_EQ(a.transcript.errors,
            (std::vector<std::string>{"1: Equate uses a label defined later"}));
  EXPECT_NE(std::find(a.transcript.lines.begin(), a.transcript.lines.end(),
                      "ERROR: Equate uses a label defined later"),
            a.transcript.lines.end());
}

TEST(RunPasses, ForwardOriginIsReportedInPassTwo) {
  Assembly a;
  assemble(a, source({"* = START", "NOP", "START NOP"}));
  EXPECT_EQ(a.state.ERRORCOUNT, 1);
  EXPECT_EQ(a.transcript.errors,
            (std::vector<std::string>{"1: Origin uses a label defined later"}));
}

// Sources that once left freed bytes, an empty message or a wrapped PC in
// the transcript: every error carries its message, and the summaries show
// addresses inside memory.
struct FaultySource {
  const char* name;
  std::vector<std::string> program;
  std::vector<std::string> errors;  // line: message, in the order reported
  std::vector<std::string> last;    // "last  adress" of pass 1 and of pass 2
};

void PrintTo(const FaultySource& c, std::ostream* os) { *os << c.name; }

class FaultySources : public testing::TestWithParam<FaultySource> {};

TEST_P(FaultySources, ReportEveryErrorInWords) {
  Assembly a;
  assemble(a, source(GetParam().program));
  EXPECT_EQ(a.transcript.errors, GetParam().errors);
  EXPECT_EQ(a.state.ERRORCOUNT, static_cast<i32>(GetParam().errors.size()));
  // "N: " alone would be an error without words.
  for (const std::string& message : a.transcript.errors) EXPECT_NE(message.back(), ' ') << message;
  for (const std::string& line : a.transcript.lines) {
    for (char c : line) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << line;
  }
  std::vector<std::string> last;
  for (const std::string& line : a.transcript.lines) {
    if (line.rfind("         last  adress : ", 0) == 0) last.push_back(line.substr(24));
  }
  EXPECT_EQ(last, GetParam().last);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FaultySources,
    testing::Values(
        FaultySource{"SelfEquate",
                     {"A~ = A~", "NOP"},
                     {"1: bad character `~'", "1: bad character `~'", "1: label has no value yet"},
                     {"0000", "0000"}},
        // Two names, not one: every character counts.
        FaultySource{"SharedFirstSixteen",
                     {"SPRITE_POINTER_BASE = SPRITE_POINTER_BASE_ADDR"},
                     {"1: undefined label"},
                     {"0000", "0000"}},
        FaultySource{"EquateOfALaterEquate",
                     {"LDA #A", "A = B", "B = 5"},
                     {"1: label has no value yet"},
                     {"0002", "0000"}},
        FaultySource{"DecimalOriginPastMemory",
                     {"* = 99999999999", "LDA #1"},
                     {"1: Origin out of range (0 to 65535)", "1: Origin out of range (0 to 65535)"},
                     {"0000", "0000"}},
        FaultySource{"HexOriginPastMemory",
                     {"* = $FFFFFFFFF", "LDA #1"},
                     {"1: Origin out of range (0 to 65535)", "1: Origin out of range (0 to 65535)"},
                     {"0000", "0000"}},
        FaultySource{"CodePastTheLastAddress",
                     {"* = $FFFF", "LDA $1234"},
                     {"2: Code runs past the end of memory ($FFFF)",
                      "2: Code runs past the end of memory ($FFFF)"},
                     {"FFFF", "FFFF"}},
        FaultySource{"NulInAnOperand",
                     {"LDA " + std::string(1, '\0')},
                     {"1: Bad character `^@'.", "1: Addressing mode not available",
                      "1: Bad character `^@'.", "1: Addressing mode not available"},
                     {"0000", "0000"}}),
    [](const testing::TestParamInfo<FaultySource>& p) { return std::string(p.param.name); });

TEST(RunPasses, EachRunStartsWithAnEmptyTableAndNoLoadAddress) {
  State state;
  state.machine = shipped_table();
  auto run = [&](const std::vector<std::string>& text) {
    ObjectImage image;
    Transcript transcript;
    run_passes(state, text, linecount(text), image, transcript);
    image.finish(state.LOADLINK);
    return image.bytes();
  };
  auto with_origin = source({"* = $2000", "L NOP"});
  EXPECT_EQ(run(with_origin), (Bytes{0x00, 0x20, 0xEA}));
  // Again on the same state: L is not a duplicate of the last run's L.
  EXPECT_EQ(run(with_origin), (Bytes{0x00, 0x20, 0xEA}));
  EXPECT_EQ(state.ERRORCOUNT, 0);
  // Without an origin the load address is 0 again, and L is gone.
  EXPECT_EQ(run(source({"NOP"})), (Bytes{0x00, 0x00, 0xEA}));
  EXPECT_EQ(state.symbols.NUMLABELS, 0);
  run(source({"JMP L"}));
  EXPECT_EQ(state.ERRORCOUNT, 1);
  EXPECT_EQ(state.ERRORMESSAGE, "undefined label");
  EXPECT_EQ(state.PASS, 0);
}

TEST(RunPasses, PrintsTheSummaryOfEachPass) {
  Assembly a;
  assemble(a, source({"* = $1000", "LDA #1", "RTS"}));
  EXPECT_EQ(a.transcript.lines, (std::vector<std::string>{
                                    "",
                                    "         ***** end of pass 1 ",
                                    "         first adress : 1000",
                                    "         last  adress : 1003",
                                    "",
                                    "         ***** end of pass 2 ",
                                    "         first adress : 1000",
                                    "         last  adress : 1003",
                                }));
  EXPECT_EQ(errors_line(0), "         errors :  0 ");
}

TEST(RunPasses, NoOriginShowsFirstAddressZero) {
  Assembly a;
  assemble(a, source({"NOP"}));
  ASSERT_EQ(a.transcript.lines.size(), 8u);
  EXPECT_EQ(a.transcript.lines[2], "         first adress : 0000");
  EXPECT_EQ(a.transcript.lines[3], "         last  adress : 0001");
}

TEST(RunPasses, NamesThatShareTheirFirstSixteenCharactersAreTwoSymbols) {
  Assembly a;
  assemble(a, source({"* = $1000", "SCREENCOLOURTABLELOW NOP", "SCREENCOLOURTABLEHIGH NOP",
                      "JMP SCREENCOLOURTABLEHIGH", "JMP SCREENCOLOURTABLELOW"}));
  EXPECT_EQ(a.state.ERRORCOUNT, 0) << testing::PrintToString(a.transcript.errors);
  EXPECT_EQ(a.object(), (Bytes{0x00, 0x10, 0xEA, 0xEA, 0x4C, 0x01, 0x10, 0x4C, 0x00, 0x10}));
}

// More symbols than a 16-bit count holds: the entries past 32767 are
// still the ones the second pass checks and the operands find.
TEST(RunPasses, FortyThousandLongNamedLabels) {
  constexpr i32 kCount = 40000;
  std::vector<std::string> program = {"* = $1000"};
  auto name = [](i32 i) { return "LABELWITHALONGCOMMONPREFIX" + std::to_string(i); };
  for (i32 i = 0; i < kCount; ++i) program.push_back(name(i) + " NOP");
  program.push_back("JMP " + name(kCount - 1));
  program.push_back("JMP " + name(33000));
  Assembly a;
  assemble(a, source(program));
  EXPECT_EQ(a.state.ERRORCOUNT, 0) << testing::PrintToString(a.transcript.errors);
  EXPECT_EQ(a.state.symbols.NUMLABELS, kCount);
  Bytes object = a.object();
  ASSERT_EQ(object.size(), 2u + kCount + 6);
  const i32 last = 0x1000 + kCount - 1, chosen = 0x1000 + 33000;
  EXPECT_EQ(Bytes(object.end() - 6, object.end()),
            (Bytes{0x4C, static_cast<u8>(last & 255), static_cast<u8>(last >> 8), 0x4C,
                   static_cast<u8>(chosen & 255), static_cast<u8>(chosen >> 8)}));
}

TEST(PrintedNumbers, BlankOrMinusBeforeAndBlankAfter) {
  EXPECT_EQ(printed_number(0), " 0 ");
  EXPECT_EQ(printed_number(12), " 12 ");
  EXPECT_EQ(printed_number(-3), "-3 ");
}

TEST(PrintedNumbers, Hex4KeepsTheLastFourDigits) {
  EXPECT_EQ(hex4(0), "0000");
  EXPECT_EQ(hex4(0xABC), "0ABC");
  EXPECT_EQ(hex4(0xFFFF), "FFFF");
  EXPECT_EQ(hex4(0x12345), "2345");
}

TEST(RunPasses, ClientOutputWritesAtPcAndNoHeader) {
  State state;
  state.machine = shipped_table();
  state.ASSDEST = 1;
  Recorder client;
  Transcript transcript;
  auto text = source({"* = $C000", "LDA #1", "JMP $C000"});
  run_passes(state, text, linecount(text), client, transcript);
  std::vector<std::pair<i32, u8>> one_pass = {
      {0xC000, 0xA9}, {0xC001, 0x01}, {0xC002, 0x4C}, {0xC003, 0x00}, {0xC004, 0xC0}};
  std::vector<std::pair<i32, u8>> both = one_pass;
  both.insert(both.end(), one_pass.begin(), one_pass.end());
  EXPECT_EQ(client.puts, both);
}

// A second pass that stops before the end (an error) leaves none of the
// first pass's bytes behind its own.
TEST(ObjectImage, ShorterSecondPassLeavesNoBytesOfTheFirst) {
  Assembly a;
  assemble(a, source({"* = $1000", "NOP", "LDA #LATER", "NOP", "LATER = 300"}));
  EXPECT_EQ(a.state.ERRORCOUNT, 1);
  // Pass 2 wrote the opcode of the refused line, nothing after it.
  EXPECT_EQ(a.object(), (Bytes{0x00, 0x10, 0xEA}));
}

// An older, longer object file of the same name leaves nothing behind the
// new program.
TEST(ObjectImage, OlderLongerFileLeavesNoStaleBytes) {
  platform::MemoryFiles files;
  files.files["/data/tavro.opc"] = read_file(TAVRO_DATA "/tavro.opc");
  files.files["x.asm"] = "; short\r\n* = $1000\r\nRTS\r\n";
  files.files["x.prg"] = std::string(300, '\xEE');
  std::ostringstream out, err;
  command::AsmEnvironment env{files, {"/data"}, out, err};
  ASSERT_EQ(command::run_asm_command({"x.asm"}, env), command::kExitOk) << err.str();
  EXPECT_EQ(files.files["x.prg"], std::string("\x00\x10\x60", 3));
}

// A file read whole is searched for block forms by their first bytes; it
// finds what the line-by-line search over the same lines finds.
TEST(BlockForms, AreFoundInAWholeFileAsLineByLine) {
  struct Case {
    const char* what;
    std::string bytes;
    i32 linecount;  // -1: every line
    bool found;
  };
  const Case cases[] = {
      {"none", "; t\n LDA #1\nL STA L+1\n !BYTE 1\n", -1, false},
      {"title line only", "!source \"x\"\n NOP\n", -1, false},
      {"after blanks", "; t\n NOP\n     !if 1 {\n NOP\n }\n", -1, true},
      {"first byte of the first line", "; t\n!for I, 1, 2 {\n}\n", -1, true},
      {"a call", "; t\n\n+poke 1, 2\n", -1, true},
      {"plus inside an operand", "; t\n LDA X+1\n BNE +\n+ NOP\n", -1, false},
      {"close alone", "; t\n}\n", -1, true},
      {"CR LF line ends", "; t\r\n NOP\r\n !src \"a\"\r\n", -1, true},
      {"CR line ends", "; t\r NOP\r}\r", -1, true},
      {"past the line count", "; t\n NOP\n !if 1 {\n}\n", 1, false},
      {"after the end of data", "; t\n NOP\n\x1a!if 1 {\n}\n", -1, false},
      {"inside a comment", "; t\n NOP ; !if 1 {\n", -1, false},
      {"tab before it", "; t\n\t!macro m {\n\t}\n", -1, true},
      {"empty", "", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = c.bytes;
    text::SourceLines whole(std::span<char>(bytes.data(), bytes.size()));
    std::vector<std::string> lines = text::read_source_lines(c.bytes);
    i32 count = c.linecount >= 0 ? c.linecount : static_cast<i32>(lines.size());
    EXPECT_EQ(has_block_forms(whole, count), c.found);
    EXPECT_EQ(has_block_forms(lines, count), c.found);
  }
}

}  // namespace
}  // namespace tavro::assembler
