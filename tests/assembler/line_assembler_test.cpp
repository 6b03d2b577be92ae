// ASSEMBLELINE on single lines with the shipped opcode table: the bytes it
// puts out, its result, ERRORMESSAGE, the errors it counts and the lines it
// prints, in each pass.
#include "assembler/line_assembler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "assembler/messages.h"
#include "assembler/modes.h"
#include "assembler/operand_parser.h"
#include "assembler/symbols.h"
#include "platform/host/host_files.h"
#include "tests/support/case_name.h"
#include "tests/support/test_files.h"

namespace tavro::assembler {
namespace {

using test_support::shipped_table;

// What the operand machine gives, copied out of its views and stores.
struct Operand {
  i16 MODE = 0;
  std::string VALUES;
  std::string error;
};
Operand parse_operand(std::string_view params) {
  std::string values_store, error_store;
  OperandView view = assembler::parse_operand(params, values_store, error_store);
  return Operand{view.MODE, std::string(view.VALUES), std::string(view.error)};
}

class RecordingSink final : public ByteSink {
 public:
  std::vector<std::pair<i32, u8>> puts;  // where, byte
  bool fail = false;
  bool put(i32 where, u8 byte) override {
    puts.emplace_back(where, byte);
    return !fail;
  }
  std::vector<int> bytes() const {
    std::vector<int> out;
    for (const auto& p : puts) out.push_back(p.second);
    return out;
  }
  std::vector<i32> places() const {
    std::vector<i32> out;
    for (const auto& p : puts) out.push_back(p.first);
    return out;
  }
};

class RecordingReporter final : public Reporter {
 public:
  std::vector<std::string> printed;
  void print(std::string_view text) override { printed.emplace_back(text); }
};

constexpr i32 kLine = 7;
constexpr i32 kStartPc = 0x1000;
constexpr i32 kStartPoss = 2;

class LineAssembler : public testing::Test {
 protected:
  std::unique_ptr<State> owned = std::make_unique<State>();
  State& s = *owned;
  RecordingSink sink;
  RecordingReporter reporter;

  void SetUp() override {
    s.machine = shipped_table();
    ASSERT_EQ(s.machine.NUMOPCODES, 151);
    s.LOADLINK = -1;
    for (auto [name, v] : {std::pair{"LOOP", 0x0FFE},
                           {"PTR", 0xFB},
                           {"ADDR", 0x1234},
                           {"addr", 0x5678},
                           {"HIGH", 0xC000}})
      ASSERT_EQ(REGISTERLABEL(s, name, Value{v}), kRegistered);
    s.LINES = kLine;
    s.PC = kStartPc;
    s.POSS = kStartPoss;
    s.ERRORMESSAGE = "stale";
  }

  i16 assemble(std::string_view line, i16 pass) {
    s.PASS = pass;
    return ASSEMBLELINE(s, line, sink, reporter);
  }
};

// ---------------------------------------------------------------------------
// One line, one pass: everything it leaves behind.

struct LineCase {
  const char* line;
  i16 pass;
  std::vector<int> bytes;
  i16 result = kAccepted;
  std::string message = "";
  i32 errors = 0;
  std::vector<std::string> printed = {};
  i32 pc = kStartPc;
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << "[" << c.line << "] pass " << c.pass << " at $" << std::hex << c.pc;
}

class LineTable : public LineAssembler, public testing::WithParamInterface<LineCase> {};

TEST_P(LineTable, EmitsReportsAndCounts) {
  const LineCase& c = GetParam();
  s.PC = c.pc;
  i16 result = assemble(c.line, c.pass);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(sink.bytes(), c.bytes);
  EXPECT_EQ(s.ERRORMESSAGE, c.message);
  EXPECT_EQ(s.ERRORCOUNT, c.errors);
  EXPECT_EQ(reporter.printed, c.printed);
  // Object-file output: each byte at its address, from PC; PC and POSS
  // move on by the length of what was written.
  std::vector<i32> places;
  for (std::size_t i = 0; i < c.bytes.size(); ++i) places.push_back(c.pc + static_cast<i32>(i));
  EXPECT_EQ(sink.places(), places);
  EXPECT_EQ(s.POSS, kStartPoss + static_cast<i32>(c.bytes.size()));
  EXPECT_EQ(s.PC, c.pc + static_cast<i32>(c.bytes.size()));
}

const std::string kNotAvailable(msg::kModeNotAvailable);
const std::string kNotAvailableReport(msg::kModeNotAvailableReport);
const std::string kUndefined(msg::kUndefinedLabel);
std::string error(std::string_view message) {
  return std::string(msg::kErrorPrefix) + std::string(message);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, LineTable,
    testing::Values(
        // Plain operands take the absolute form, whatever their value.
        LineCase{"LDA #$10", 2, {0xA9, 0x10}}, LineCase{"LDA $10", 2, {0xAD, 0x10, 0x00}},
        LineCase{"BIT $10", 2, {0x2C, 0x10, 0x00}}, LineCase{"lda #1", 2, {0xA9, 0x01}},
        LineCase{"  LDA #1  ", 2, {0xA9, 0x01}}, LineCase{"LDA #$FF", 2, {0xA9, 0xFF}},
        LineCase{"LDA #255", 2, {0xA9, 0xFF}}, LineCase{"LDA #", 2, {0xA9, 0x00}},
        LineCase{"LDA *", 2, {0xAD, 0x00, 0x10}}, LineCase{"LDA #<ADDR", 2, {0xA9, 0x34}},
        LineCase{"LDA #>HIGH", 2, {0xA9, 0xC0}},
        // The upper half of memory is ordinary.
        LineCase{"JSR $FFD2", 2, {0x20, 0xD2, 0xFF}},
        LineCase{"LDA $C000,X", 2, {0xBD, 0x00, 0xC0}},
        LineCase{"LDA $C000,Y", 2, {0xB9, 0x00, 0xC0}},
        LineCase{"LDA $FFFF", 2, {0xAD, 0xFF, 0xFF}}, LineCase{"JMP HIGH", 2, {0x4C, 0x00, 0xC0}},
        // Accumulator form, and operands that merely begin with an A.
        LineCase{"ASL A", 2, {0x0A}}, LineCase{"ASL", 2, {0x0A}}, LineCase{"asl a", 2, {0x0A}},
        LineCase{"ROR a", 2, {0x6A}}, LineCase{"LDA ADDR", 2, {0xAD, 0x34, 0x12}},
        LineCase{"lda addr", 2, {0xAD, 0x78, 0x56}}, LineCase{"LDA ADDR,X", 2, {0xBD, 0x34, 0x12}},
        // Indirect forms.
        LineCase{"JMP (LOOP)", 2, {0x6C, 0xFE, 0x0F}},
        LineCase{"JMP ($FFFC)", 2, {0x6C, 0xFC, 0xFF}}, LineCase{"LDA (PTR),Y", 2, {0xB1, 0xFB}},
        LineCase{"LDA (PTR,X)", 2, {0xA1, 0xFB}}, LineCase{"sta (PTR),y", 2, {0x91, 0xFB}},
        // Zero-page indexed only where the mnemonic has no absolute indexed form.
        LineCase{"STX $10,Y", 2, {0x96, 0x10}}, LineCase{"STY $10,X", 2, {0x94, 0x10}},
        LineCase{"STX PTR,Y", 2, {0x96, 0xFB}}, LineCase{"LDX $10,Y", 2, {0xBE, 0x10, 0x00}},
        LineCase{"STA $10,X", 2, {0x9D, 0x10, 0x00}},
        // Implied, with a quoted operand that an implied instruction ignores.
        LineCase{"NOP", 2, {0xEA}}, LineCase{"NOP \"HI\"", 2, {0xEA}},
        LineCase{"NOP \"A B\"", 2, {0xEA}},
        // A string of one character is its code, as in ACME.
        LineCase{"LDA #\"A\"", 2, {0xA9, 0x41}}, LineCase{"CMP #\"x\"", 2, {0xC9, 0x78}},
        LineCase{"LDA \"A\"", 2, {0xAD, 0x41, 0x00}}, LineCase{"LDA #(\"A\")", 2, {0xA9, 0x41}},
        // Branches: written as a plain address, range -128 to +127.
        LineCase{"BNE LOOP", 2, {0xD0, 0xFC}}, LineCase{"BNE $1081", 2, {0xD0, 0x7F}},
        LineCase{"BNE $0F82", 2, {0xD0, 0x80}}, LineCase{"BEQ *", 2, {0xF0, 0xFE}},
        // A label that is already known is not a duplicate in the second pass.
        LineCase{"LOOP NOP", 2, {0xEA}}, LineCase{"LOOP", 2, {}},
        // Comments and empty lines: accepted, nothing else happens.
        LineCase{"", 2, {}, kAccepted, "stale"}, LineCase{"    ", 2, {}, kAccepted, "stale"},
        LineCase{"; LDA (10", 2, {}, kAccepted, "stale"},
        LineCase{"   ;x", 1, {}, kAccepted, "stale"}),
    test_support::ByPrinted());

INSTANTIATE_TEST_SUITE_P(
    Failures, LineTable,
    testing::Values(
        // The word errors are shown like every other counted error: the
        // report line with the words as far as they were taken, then the
        // message.
        LineCase{"1LOOP LDA #1",
                 2,
                 {},
                 kRejected,
                 "illegal pseudo-op",
                 1,
                 {"00007 1LOOP  LDA #1", "ERROR: illegal pseudo-op"}},
        LineCase{"1LOOP LDA #1",
                 1,
                 {},
                 kRejected,
                 "illegal pseudo-op",
                 1,
                 {"00007 1LOOP  LDA #1", "ERROR: illegal pseudo-op"}},
        LineCase{"#1",
                 2,
                 {},
                 kRejected,
                 "illegal pseudo-op",
                 1,
                 {"00007 #1  ", "ERROR: illegal pseudo-op"}},
        // ".BYTE" is a local label's name, and "1" no mnemonic.
        LineCase{".BYTE 1",
                 1,
                 {},
                 kRejected,
                 "illegal mnemonic",
                 1,
                 {"00007 .BYTE 1 ", "ERROR: illegal mnemonic"}},
        LineCase{"LOOP FOO #1",
                 2,
                 {},
                 kRejected,
                 "illegal mnemonic",
                 1,
                 {"00007 LOOP FOO #1", "ERROR: illegal mnemonic"}},
        LineCase{"NEW FOO #1",
                 1,
                 {},
                 kRejected,
                 "illegal mnemonic",
                 1,
                 {"00007 NEW FOO #1", "ERROR: illegal mnemonic"}},
        LineCase{"NEW L",
                 1,
                 {},
                 kRejected,
                 "illegal mnemonic",
                 1,
                 {"00007 NEW L ", "ERROR: illegal mnemonic"}},
        // No entry for the mode.
        LineCase{
            "STA #1", 2, {}, kRejected, kNotAvailable, 1, {"00007  STA #1", kNotAvailableReport}},
        LineCase{"LDA (10)",
                 2,
                 {},
                 kRejected,
                 kNotAvailable,
                 1,
                 {"00007  LDA (10)", kNotAvailableReport}},
        LineCase{"STX $10,X",
                 2,
                 {},
                 kRejected,
                 kNotAvailable,
                 1,
                 {"00007  STX $10,X", kNotAvailableReport}},
        LineCase{
            "LDA A", 2, {}, kRejected, kNotAvailable, 1, {"00007  LDA A", kNotAvailableReport}},
        LineCase{"STA", 1, {}, kRejected, kNotAvailable, 1, {"00007  STA ", kNotAvailableReport}},
        // One bad operand fails twice: the syntax, then the mode search.
        LineCase{"LDA @1",
                 2,
                 {},
                 kRejected,
                 kNotAvailable,
                 2,
                 {"00007  LDA @1", "ERROR: Bad character `@'.", "00007  LDA @1",
                  kNotAvailableReport}},
        LineCase{"LDA (10",
                 1,
                 {},
                 kRejected,
                 kNotAvailable,
                 2,
                 {"00007  LDA (10", "ERROR: ) missing", "00007  LDA (10", kNotAvailableReport}},
        LineCase{"LOOP LDA 10~1",
                 2,
                 {},
                 kRejected,
                 kNotAvailable,
                 2,
                 {"00007 LOOP LDA 10~1", "ERROR: bad character `~'", "00007 LOOP LDA 10~1",
                  kNotAvailableReport}},
        // Undefined symbols in the second pass, for every operand size and selector.
        LineCase{
            "LDA #NOWHERE", 2, {}, kRejected, kUndefined, 1, {"00007  LDA #NOWHERE", kUndefined}},
        LineCase{
            "LDA NOWHERE", 2, {}, kRejected, kUndefined, 1, {"00007  LDA NOWHERE", kUndefined}},
        LineCase{
            "JMP NOWHERE", 2, {}, kRejected, kUndefined, 1, {"00007  JMP NOWHERE", kUndefined}},
        LineCase{
            "LDA NOWHERE,X", 2, {}, kRejected, kUndefined, 1, {"00007  LDA NOWHERE,X", kUndefined}},
        LineCase{
            "JMP (NOWHERE)", 2, {}, kRejected, kUndefined, 1, {"00007  JMP (NOWHERE)", kUndefined}},
        LineCase{"LDA (NOWHERE),Y",
                 2,
                 {},
                 kRejected,
                 kUndefined,
                 1,
                 {"00007  LDA (NOWHERE),Y", kUndefined}},
        LineCase{
            "BNE NOWHERE", 2, {}, kRejected, kUndefined, 1, {"00007  BNE NOWHERE", kUndefined}},
        LineCase{
            "LDA #<NOWHERE", 2, {}, kRejected, kUndefined, 1, {"00007  LDA #<NOWHERE", kUndefined}},
        LineCase{
            "LDA #>NOWHERE", 2, {}, kRejected, kUndefined, 1, {"00007  LDA #>NOWHERE", kUndefined}},
        LineCase{
            "JMP <NOWHERE", 2, {}, kRejected, kUndefined, 1, {"00007  JMP <NOWHERE", kUndefined}},
        LineCase{
            "STX NOWHERE,Y", 2, {}, kRejected, kUndefined, 1, {"00007  STX NOWHERE,Y", kUndefined}},
        // Values that do not fit.
        LineCase{"LDA #300",
                 2,
                 {},
                 kRejected,
                 std::string(msg::kByteRange),
                 1,
                 {"00007  LDA #300", error(msg::kByteRange)}},
        LineCase{"LDA #$100",
                 2,
                 {},
                 kRejected,
                 std::string(msg::kByteRange),
                 1,
                 {"00007  LDA #$100", error(msg::kByteRange)}},
        LineCase{"LDA ($100),Y",
                 2,
                 {},
                 kRejected,
                 std::string(msg::kByteRange),
                 1,
                 {"00007  LDA ($100),Y", error(msg::kByteRange)}},
        LineCase{"STX $100,Y",
                 2,
                 {},
                 kRejected,
                 std::string(msg::kByteRange),
                 1,
                 {"00007  STX $100,Y", error(msg::kByteRange)}},
        LineCase{"LDA $10000",
                 2,
                 {},
                 kRejected,
                 std::string(msg::kWordRange),
                 1,
                 {"00007  LDA $10000", error(msg::kWordRange)}},
        LineCase{"JMP 70000",
                 2,
                 {},
                 kRejected,
                 std::string(msg::kWordRange),
                 1,
                 {"00007  JMP 70000", error(msg::kWordRange)}},
        LineCase{"BNE $1082",
                 2,
                 {},
                 kRejected,
                 std::string(msg::kBranchRange),
                 1,
                 {"00007  BNE $1082", error(msg::kBranchRange)}},
        LineCase{"BNE $0F81",
                 2,
                 {},
                 kRejected,
                 std::string(msg::kBranchRange),
                 1,
                 {"00007  BNE $0F81", error(msg::kBranchRange)}},
        LineCase{"BNE $10000",
                 2,
                 {},
                 kRejected,
                 std::string(msg::kWordRange),
                 1,
                 {"00007  BNE $10000", error(msg::kWordRange)}}),
    test_support::ByPrinted());

INSTANTIATE_TEST_SUITE_P(
    EndOfMemory, LineTable,
    testing::Values(LineCase{"JMP $1000", 2, {0x4C, 0x00, 0x10}, kAccepted, "", 0, {}, 0xFFFD},
                    LineCase{"NOP", 2, {0xEA}, kAccepted, "", 0, {}, 0xFFFF},
                    LineCase{"JMP $1000",
                             2,
                             {},
                             kRejected,
                             std::string(msg::kPastMemory),
                             1,
                             {"00007  JMP $1000", error(msg::kPastMemory)},
                             0xFFFE},
                    LineCase{"LDA #1",
                             2,
                             {},
                             kRejected,
                             std::string(msg::kPastMemory),
                             1,
                             {"00007  LDA #1", error(msg::kPastMemory)},
                             0xFFFF},
                    LineCase{"NOP",
                             2,
                             {},
                             kRejected,
                             std::string(msg::kPastMemory),
                             1,
                             {"00007  NOP ", error(msg::kPastMemory)},
                             0x10000},
                    // No PC can make the test overflow.
                    LineCase{"LDA #1",
                             2,
                             {},
                             kRejected,
                             std::string(msg::kPastMemory),
                             1,
                             {"00007  LDA #1", error(msg::kPastMemory)},
                             0x7FFFFFFF},
                    LineCase{"JMP $1000",
                             1,
                             {},
                             kRejected,
                             std::string(msg::kPastMemory),
                             1,
                             {"00007  JMP $1000", error(msg::kPastMemory)},
                             0x7FFFFFFE}),
    test_support::ByPrinted());

// ---------------------------------------------------------------------------
// Every message of the operand state machine, verbatim.

struct SyntaxCase {
  const char* operand;
  const char* message;
};

void PrintTo(const SyntaxCase& c, std::ostream* os) { *os << "[" << c.operand << "]"; }

class OperandSyntax : public LineAssembler, public testing::WithParamInterface<SyntaxCase> {};

TEST_P(OperandSyntax, ParserGivesTheMessage) {
  Operand op = parse_operand(GetParam().operand);
  EXPECT_EQ(op.MODE, BAD);
  EXPECT_EQ(op.error, GetParam().message);
}

TEST_P(OperandSyntax, PassesPrintBothFailures) {
  const std::string line = std::string("LDA ") + GetParam().operand;
  const std::string report = "00007  " + line;
  for (i16 pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(testing::Message() << "pass " << pass);
    s.ERRORCOUNT = 0;
    reporter.printed.clear();
    EXPECT_EQ(assemble(line, pass), kRejected);
    EXPECT_EQ(s.ERRORCOUNT, 2);
    EXPECT_EQ(s.ERRORMESSAGE, kNotAvailable);
    EXPECT_EQ(reporter.printed, (std::vector<std::string>{report, error(GetParam().message), report,
                                                          kNotAvailableReport}));
  }
  EXPECT_TRUE(sink.puts.empty());
  EXPECT_EQ(s.PC, kStartPc);
}

TEST_P(OperandSyntax, EditorCheckCountsButPrintsNothing) {
  EXPECT_EQ(assemble(std::string("LDA ") + GetParam().operand, 0), kRejected);
  EXPECT_EQ(s.ERRORCOUNT, 2);
  EXPECT_EQ(s.ERRORMESSAGE, kNotAvailable);
  EXPECT_TRUE(reporter.printed.empty());
  EXPECT_TRUE(sink.puts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Messages, OperandSyntax,
    testing::Values(
        // state 0
        SyntaxCase{"~#1", "Bad character `~'."}, SyntaxCase{"@", "Bad character `@'."},
        // state 1
        SyntaxCase{"(10", ") missing"}, SyntaxCase{"(", ") missing"},
        SyntaxCase{"(1~0)", "bad character `~'."},
        // state 2
        SyntaxCase{"(10,Y)", "Indexed by something other than x."},
        SyntaxCase{"(10,", "Indexed by something other than x."},
        // state 3
        SyntaxCase{"(10,XY)", "Bad index `Y' (should be x)"},
        SyntaxCase{"(10,X", "Bad index `' (should be x)"},
        // state 4
        SyntaxCase{"(10)Z", "bad character `Z' - `,' or `)' expected"},
        // state 5
        SyntaxCase{"(10),Z", "bad index: `Z' (should be y)"},
        SyntaxCase{"(10),", "bad index: `' (should be y)"},
        // state 6
        SyntaxCase{"(10,X)Y", "junk after )"}, SyntaxCase{"(10,x),", "junk after )"},
        // state 7
        SyntaxCase{"(10),YZ", "bad index (should be y)"},
        // state 8
        SyntaxCase{"#1~2", "bad character `~'."},
        // state 10, without a closing period
        SyntaxCase{"10~1", "bad character `~'"}, SyntaxCase{"A~1", "bad character `~'"},
        // state 11: the whole rest of the operand
        SyntaxCase{"10,Z9", "Bad index `Z9' (x or y expected)"},
        SyntaxCase{"10,", "Bad index `' (x or y expected)"},
        // states 12 and 13
        SyntaxCase{"10,X5", "junk after ,x"}, SyntaxCase{"10,y5", "junk after ,y"},
        // states 14 to 17
        SyntaxCase{"\"AB", "quotation mark missing"}, SyntaxCase{"#\"AB", "quotation mark missing"},
        SyntaxCase{"(\"AB", "quotation mark missing"},
        SyntaxCase{"AB\"CD", "quotation mark missing"},
        SyntaxCase{"\"AB\"\"", "quotation mark missing"}),
    test_support::ByPrinted());

// The machine refuses these shapes, and the expression reader takes them
// as ACME does: a blank inside, a group after "#".
struct AcmeShapeCase {
  const char* line;
  const char* machine_message;
  std::vector<int> bytes;
};
void PrintTo(const AcmeShapeCase& c, std::ostream* os) { *os << "[" << c.line << "]"; }
class AcmeShapes : public LineAssembler, public testing::WithParamInterface<AcmeShapeCase> {};

TEST_P(AcmeShapes, MachineRefusesAndTheReaderTakes) {
  const AcmeShapeCase& c = GetParam();
  std::string_view line = c.line;
  Operand op = parse_operand(line.substr(4));
  EXPECT_EQ(op.MODE, BAD);
  EXPECT_EQ(op.error, c.machine_message);
  EXPECT_EQ(assemble(line, 2), kAccepted) << s.ERRORMESSAGE;
  EXPECT_EQ(sink.bytes(), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, AcmeShapes,
    testing::Values(AcmeShapeCase{"JMP ( 10)", "bad character ` '.", {0x6C, 0x0A, 0x00}},
                    AcmeShapeCase{"LDA #(1)", "bad character `('.", {0xA9, 0x01}},
                    AcmeShapeCase{"LDA 10 ,X", "bad character ` '", {0xBD, 0x0A, 0x00}}),
    test_support::ByPrinted());

// A number with characters that are not its digits is an operand error in
// every pass, the editor's check (pass 0) included: it is never read as far
// as its digits go ($1G is not $01).
TEST_F(LineAssembler, NumbersWithStrayCharactersAreOperandErrors) {
  for (const char* line : {"LDA #$1G", "LDA #$1G0", "LDA $10G,X", "LDA ($1G),Y", "JMP ($10Z)",
                           "LDA #12AB", "LDA #<$1G", "LDA >7EX"}) {
    SCOPED_TRACE(line);
    const std::string report = std::string("00007  ") + line;
    for (i16 pass = 0; pass <= 2; ++pass) {
      SCOPED_TRACE(testing::Message() << "pass " << pass);
      s.ERRORCOUNT = 0;
      reporter.printed.clear();
      EXPECT_EQ(assemble(line, pass), kRejected);
      // Said once: the mode search does not fail on top of it.
      EXPECT_EQ(s.ERRORCOUNT, 1);
      EXPECT_EQ(s.ERRORMESSAGE, "bad number");
      if (pass == 0) EXPECT_TRUE(reporter.printed.empty());
      else EXPECT_EQ(reporter.printed, (std::vector<std::string>{report, error("bad number")}));
    }
    EXPECT_EQ(check_line(s, line), kRejected) << "the editor marks the line";
  }
  EXPECT_TRUE(sink.puts.empty());
  // An equate or an origin has no mode to search: the one error.
  for (const char* line : {"X = $1G", "* = $1G00"}) {
    SCOPED_TRACE(line);
    s.ERRORCOUNT = 0;
    EXPECT_EQ(assemble(line, 1), kRejected);
    EXPECT_EQ(s.ERRORCOUNT, 1);
  }
  // Whole numbers stay numbers: a power of ten, hexadecimal in either case.
  for (const char* line : {"LDA #1E2", "LDA #2d1", "LDA #$fF", "LDA $C000,X", "LDA #<$1234"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(check_line(s, line), kAccepted);
  }
}

// Operands the machine refuses that a line reads as expressions (see
// expression_test.cpp): the machine's own messages for them.
class OperandMachineAlone : public testing::TestWithParam<SyntaxCase> {};

TEST_P(OperandMachineAlone, GivesTheMessage) {
  Operand op = parse_operand(GetParam().operand);
  EXPECT_EQ(op.MODE, BAD);
  EXPECT_EQ(op.error, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Messages, OperandMachineAlone,
                         testing::Values(SyntaxCase{" #1", "Bad character ` '."},
                                         SyntaxCase{"-1", "Bad character `-'."},
                                         SyntaxCase{"(1+0)", "bad character `+'."},
                                         SyntaxCase{"#1+2", "bad character `+'."},
                                         SyntaxCase{"10+1", "bad character `+'"},
                                         SyntaxCase{"A+1", "bad character `+'"},
                                         SyntaxCase{"10\t", "bad character `^I'"}),
                         test_support::ByPrinted());

// Control bytes in a bad operand reach no screen raw: the message and the
// report line show them in caret form.
struct ControlCase {
  std::string_view operand;
  const char* message;
  const char* report;
};

void PrintTo(const ControlCase& c, std::ostream* os) { *os << "[" << c.report << "]"; }

class ControlBytes : public LineAssembler, public testing::WithParamInterface<ControlCase> {};

TEST_P(ControlBytes, AreShownInCaretForm) {
  const ControlCase& c = GetParam();
  EXPECT_EQ(parse_operand(c.operand).error, c.message);
  EXPECT_EQ(assemble("LDA " + std::string(c.operand), 2), kRejected);
  ASSERT_EQ(reporter.printed.size(), 4u);
  EXPECT_EQ(reporter.printed[0], c.report);
  EXPECT_EQ(reporter.printed[1], error(c.message));
  for (const std::string& line : reporter.printed) {
    for (char ch : line) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << line;
  }
}

using namespace std::string_view_literals;
INSTANTIATE_TEST_SUITE_P(
    Messages, ControlBytes,
    testing::Values(
        ControlCase{"\0"sv, "Bad character `^@'.", "00007  LDA ^@"},
        ControlCase{"#\x01"sv, "bad character `^A'.", "00007  LDA #^A"},
        ControlCase{"10\x02"sv, "bad character `^B'", "00007  LDA 10^B"},
        ControlCase{"(10)\x7f"sv, "bad character `^?' - `,' or `)' expected", "00007  LDA (10)^?"},
        ControlCase{"10,\0\x1b"sv, "Bad index `^@^[' (x or y expected)", "00007  LDA 10,^@^["}));

// ---------------------------------------------------------------------------
// What the parser collects from good operands.

struct ModeCase {
  const char* operand;
  i16 mode;
  const char* values;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << "[" << c.operand << "]"; }

class OperandMode : public testing::TestWithParam<ModeCase> {};

TEST_P(OperandMode, GivesModeAndExpression) {
  Operand op = parse_operand(GetParam().operand);
  EXPECT_EQ(op.MODE, GetParam().mode);
  EXPECT_EQ(op.VALUES, GetParam().values);
  EXPECT_EQ(op.error, "");
}

INSTANTIATE_TEST_SUITE_P(
    Modes, OperandMode,
    testing::Values(ModeCase{"", IMPLIED, ""}, ModeCase{"A", IMPLIED, ""},
                    ModeCase{"a", IMPLIED, ""}, ModeCase{"#1", IMMEDIATE, "1"},
                    ModeCase{"#$10", IMMEDIATE, "$10"}, ModeCase{"#<LOOP", IMMEDIATE, "<LOOP"},
                    ModeCase{"#", IMMEDIATE, ""}, ModeCase{"$10", ABSOLUTE, "$10"},
                    ModeCase{"*", ABSOLUTE, "*"}, ModeCase{">LOOP", ABSOLUTE, ">LOOP"},
                    ModeCase{"ADDR", ABSOLUTE, "ADDR"}, ModeCase{"addr", ABSOLUTE, "addr"},
                    ModeCase{"A1", ABSOLUTE, "A1"}, ModeCase{"A,X", ABSOLUTEX, "A"},
                    ModeCase{"$10,X", ABSOLUTEX, "$10"}, ModeCase{"$10,x", ABSOLUTEX, "$10"},
                    ModeCase{"$10,Y", ABSOLUTEY, "$10"}, ModeCase{"(LOOP)", INDIRECT, "LOOP"},
                    ModeCase{"()", INDIRECT, ""}, ModeCase{"(PTR),Y", INDIRECTY, "PTR"},
                    ModeCase{"(ptr),y", INDIRECTY, "ptr"}, ModeCase{"(PTR,X)", INDIRECTX, "PTR"},
                    // Quotes: an opening quote replaces what was collected; inside
                    // parentheses the opening quote is dropped and the closing one kept.
                    ModeCase{"\"AB\"", IMPLIED, "\"AB\""},
                    ModeCase{"#\"A B\"", IMMEDIATE, "\"A B\""},
                    ModeCase{"#12\"X\"", IMMEDIATE, "\"X\""},
                    ModeCase{"LO\"X\"", ABSOLUTE, "\"X\""}, ModeCase{"A\"X\"", ABSOLUTE, "\"X\""},
                    ModeCase{"(\"AB\")", INDIRECT, "AB\""},
                    ModeCase{"(12\"AB\")", INDIRECT, "12AB\""}),
    test_support::ByPrinted());

// ---------------------------------------------------------------------------
// Definitions, origins and the three passes.

TEST(ReportLine, FiveDigitsThenLabelWordAndOperand) {
  EXPECT_EQ(report_line(12, "LOOP", "LDA", "#1+2"), "00012 LOOP LDA #1+2");
  EXPECT_EQ(report_line(12, "", "LDA", "(10"), "00012  LDA (10");
  EXPECT_EQ(report_line(0, "", "NOP", ""), "00000  NOP ");
  EXPECT_EQ(report_line(99999, "X", "=", "5"), "99999 X = 5");
  EXPECT_EQ(report_line(123456, "", "LDA", "#1"), "23456  LDA #1");  // only the last five digits
}

TEST_F(LineAssembler, ReportLineCarriesTheLineNumber) {
  s.LINES = 12;
  EXPECT_EQ(assemble("LOOP LDA #1~2", 2), kRejected);
  ASSERT_FALSE(reporter.printed.empty());
  EXPECT_EQ(reporter.printed[0], "00012 LOOP LDA #1~2");
  s.LINES = 1234567;
  reporter.printed.clear();
  EXPECT_EQ(assemble("STA #1", 2), kRejected);
  ASSERT_FALSE(reporter.printed.empty());
  EXPECT_EQ(reporter.printed[0], "34567  STA #1");
}

TEST_F(LineAssembler, ClientOutputWritesAtPcAndStillCountsPoss) {
  s.ASSDEST = 1;
  EXPECT_EQ(assemble("JSR $FFD2", 2), kAccepted);
  EXPECT_EQ(sink.places(), (std::vector<i32>{0x1000, 0x1001, 0x1002}));
  EXPECT_EQ(sink.bytes(), (std::vector<int>{0x20, 0xD2, 0xFF}));
  EXPECT_EQ(s.POSS, kStartPoss + 3);
  EXPECT_EQ(s.PC, 0x1003);
}

TEST_F(LineAssembler, FileOutputWritesAtPcAndStillCountsPoss) {
  s.ASSDEST = 0;
  s.POSS = 40;
  EXPECT_EQ(assemble("JSR $FFD2", 1), kAccepted);
  EXPECT_EQ(sink.places(), (std::vector<i32>{0x1000, 0x1001, 0x1002}));
  EXPECT_EQ(s.POSS, 43);
}

TEST_F(LineAssembler, RefusedByteIsAnError) {
  sink.fail = true;
  EXPECT_EQ(assemble("NOP", 2), kRejected);
  EXPECT_EQ(s.ERRORMESSAGE, msg::kOutputFailed);
  EXPECT_EQ(s.ERRORCOUNT, 1);
  EXPECT_EQ(reporter.printed, (std::vector<std::string>{"00007  NOP ", error(msg::kOutputFailed)}));
}

TEST_F(LineAssembler, FirstPassDefinesLabelsAtThePc) {
  EXPECT_EQ(assemble("START", 1), kAccepted);
  EXPECT_TRUE(sink.puts.empty());
  EXPECT_EQ(assemble("NEXT LDA #1", 1), kAccepted);
  EXPECT_EQ(sink.bytes(), (std::vector<int>{0xA9, 0x01}));
  EXPECT_EQ(LABELVALUE(s, "START"), (Value{0x1000}));
  EXPECT_EQ(LABELVALUE(s, "NEXT"), (Value{0x1000}));
  EXPECT_EQ(s.PC, 0x1002);
  EXPECT_EQ(s.ERRORCOUNT, 0);
  EXPECT_TRUE(reporter.printed.empty());
}

TEST_F(LineAssembler, LabelInTheUpperHalfOfMemoryWorks) {
  s.PC = 0x8000;
  EXPECT_EQ(assemble("UPPER NOP", 1), kAccepted);
  EXPECT_EQ(LABELVALUE(s, "UPPER"), (Value{0x8000}));
  s.PC = 0x1000;
  sink.puts.clear();
  EXPECT_EQ(assemble("JMP UPPER", 2), kAccepted);
  EXPECT_EQ(sink.bytes(), (std::vector<int>{0x4C, 0x00, 0x80}));
  sink.puts.clear();
  EXPECT_EQ(assemble("LDA #>UPPER", 2), kAccepted);
  EXPECT_EQ(sink.bytes(), (std::vector<int>{0xA9, 0x80}));
}

TEST_F(LineAssembler, SecondPassDefinesNothing) {
  i32 before = s.symbols.NUMLABELS;
  EXPECT_EQ(assemble("FRESH NOP", 2), kAccepted);
  EXPECT_EQ(assemble("OTHER = 5", 2), kAccepted);
  EXPECT_EQ(assemble("ALONE", 2), kAccepted);
  EXPECT_EQ(s.symbols.NUMLABELS, before);
  EXPECT_EQ(sink.bytes(), (std::vector<int>{0xEA}));  // the equate emits nothing
}

TEST_F(LineAssembler, EquateIsDefinedInTheFirstPassOnly) {
  EXPECT_EQ(assemble("X = 5", 1), kAccepted);
  EXPECT_EQ(assemble("BORDER = $D020", 1), kAccepted);
  EXPECT_EQ(LABELVALUE(s, "X"), (Value{5}));
  EXPECT_EQ(LABELVALUE(s, "BORDER"), (Value{0xD020}));
  EXPECT_TRUE(sink.puts.empty());
  EXPECT_EQ(s.PC, kStartPc);
  EXPECT_EQ(s.ERRORCOUNT, 0);
  // The same line in the second pass: nothing defined, nothing emitted.
  EXPECT_EQ(assemble("X = 5", 2), kAccepted);
  EXPECT_TRUE(sink.puts.empty());
  EXPECT_EQ(s.ERRORCOUNT, 0);
  EXPECT_TRUE(reporter.printed.empty());
}

TEST_F(LineAssembler, EquateWithABadOperandFailsOnceAndStillDefines) {
  EXPECT_EQ(assemble("X = 1~2", 1), kRejected);
  EXPECT_EQ(s.ERRORCOUNT, 1);
  EXPECT_EQ(reporter.printed,
            (std::vector<std::string>{"00007 X = 1~2", "ERROR: bad character `~'"}));
  EXPECT_EQ(LABELVALUE(s, "X"), (Value{1}));  // the raw text after "=" is evaluated
}

TEST_F(LineAssembler, DuplicateLabelInTheFirstPass) {
  for (const char* line : {"LOOP NOP", "LOOP", "LOOP = 5"}) {
    SCOPED_TRACE(line);
    s.ERRORCOUNT = 0;
    reporter.printed.clear();
    EXPECT_EQ(assemble(line, 1), kRejected);
    EXPECT_EQ(s.ERRORCOUNT, 1);
    EXPECT_EQ(s.ERRORMESSAGE, "");
    ASSERT_EQ(reporter.printed.size(), 2u);
    EXPECT_EQ(reporter.printed[1], msg::kDuplicateLabel);
    EXPECT_TRUE(sink.puts.empty());
    EXPECT_EQ(LABELVALUE(s, "LOOP"), (Value{0x0FFE}));
  }
  EXPECT_EQ(reporter.printed[0], "00007 LOOP = 5");
}

TEST_F(LineAssembler, FullLabelTable) {
  while (s.symbols.NUMLABELS < kLabelCapacity)
    ASSERT_EQ(REGISTERLABEL(s, "F" + std::to_string(s.symbols.NUMLABELS), Value{1}), kRegistered);
  for (auto [line, report] :
       {std::pair{"NEWONE NOP", "00007 NEWONE NOP "}, {"NEWONE = 5", "00007 NEWONE = 5"}}) {
    SCOPED_TRACE(line);
    s.ERRORCOUNT = 0;
    reporter.printed.clear();
    EXPECT_EQ(assemble(line, 1), kRejected);
    EXPECT_EQ(s.ERRORCOUNT, 1);
    EXPECT_EQ(reporter.printed,
              (std::vector<std::string>{report, std::string(msg::kTooManyLabels)}));
    EXPECT_TRUE(sink.puts.empty());
  }
  EXPECT_EQ(s.symbols.NUMLABELS, kLabelCapacity);
}

TEST_F(LineAssembler, BadOperandLeavesTheLabelUndefined) {
  EXPECT_EQ(assemble("HERE LDA (10", 1), kRejected);
  EXPECT_FALSE(LABELVALUE(s, "HERE").known());
}

TEST_F(LineAssembler, FirstPassTakesForwardReferencesAsZeroAndWaits) {
  // Unresolved and out-of-range values are reported in the second pass only;
  // the first pass still puts out an instruction of the final length.
  struct Forward {
    const char* line;
    std::size_t length;
  };
  for (Forward f : {Forward{"JMP FWD", 3},
                    {"LDA #FWD", 2},
                    {"BNE FWD", 2},
                    {"LDA #<FWD", 2},
                    {"LDA >FWD", 3},
                    {"LDA #300", 2},
                    {"BNE $2000", 2},
                    {"LDA $10000", 3},
                    {"STX $100,Y", 2}}) {
    SCOPED_TRACE(f.line);
    sink.puts.clear();
    s.PC = kStartPc;
    EXPECT_EQ(assemble(f.line, 1), kAccepted);
    EXPECT_EQ(sink.puts.size(), f.length);
    EXPECT_EQ(s.PC, kStartPc + static_cast<i32>(f.length));
    EXPECT_EQ(s.ERRORCOUNT, 0);
    EXPECT_TRUE(reporter.printed.empty());
  }
  sink.puts.clear();
  EXPECT_EQ(assemble("JMP FWD", 1), kAccepted);
  EXPECT_EQ(sink.bytes(), (std::vector<int>{0x4C, 0x00, 0x00}));
  EXPECT_EQ(s.ERRORMESSAGE, kUndefined);  // said, but not counted
}

TEST_F(LineAssembler, OriginSetsThePcInEveryPass) {
  i32 labels = s.symbols.NUMLABELS;
  for (i16 pass = 0; pass <= 2; ++pass) {
    SCOPED_TRACE(testing::Message() << "pass " << pass);
    s.PC = 0;
    EXPECT_EQ(assemble("* = $1000", pass), kAccepted);
    EXPECT_EQ(s.PC, 4096);
    EXPECT_EQ(assemble("* = $C000", pass), kAccepted);
    EXPECT_EQ(s.PC, 0xC000);
  }
  EXPECT_TRUE(sink.puts.empty());
  EXPECT_TRUE(reporter.printed.empty());
  EXPECT_EQ(s.symbols.NUMLABELS, labels);  // "*" is no symbol
}

TEST_F(LineAssembler, FirstOriginOfTheFirstPassIsTheLoadAddress) {
  s.LOADLINK = -1;
  EXPECT_EQ(assemble("* = $0801", 1), kAccepted);
  EXPECT_EQ(assemble("* = $2000", 1), kAccepted);
  EXPECT_EQ(s.LOADLINK, 0x0801);
  EXPECT_EQ(s.PC, 0x2000);
}

TEST_F(LineAssembler, OriginBeyondMemoryIsRefusedInEveryPass) {
  for (const char* line : {"* = $10000", "* = 99999999999", "* = $FFFFFFFFF", "* = 1E9"}) {
    for (i16 pass = 0; pass <= 2; ++pass) {
      SCOPED_TRACE(testing::Message() << line << " in pass " << pass);
      s.ERRORCOUNT = 0;
      s.PC = kStartPc;
      reporter.printed.clear();
      EXPECT_EQ(assemble(line, pass), kRejected);
      EXPECT_EQ(s.ERRORMESSAGE, msg::kOriginRange);
      EXPECT_EQ(s.ERRORCOUNT, 1);
      EXPECT_EQ(s.PC, kStartPc);  // the PC stays where it was
      EXPECT_EQ(s.LOADLINK, -1);
      if (pass == 0) EXPECT_TRUE(reporter.printed.empty());
      else
        EXPECT_EQ(reporter.printed, (std::vector<std::string>{"00007 " + std::string(line),
                                                              error(msg::kOriginRange)}));
    }
  }
  EXPECT_EQ(assemble("* = $FFFF", 1), kAccepted);  // the last address is still an origin
  EXPECT_EQ(s.PC, 0xFFFF);
}

// An equate of itself finds its own entry in the second pass: an entry
// without a value. A name that only shares its first 16 characters is
// another symbol, and undefined.
struct SelfCase {
  const char* line;
  const char* syntax;  // the operand's own error, printed first
  std::string_view message = msg::kNoValueYet;
};

void PrintTo(const SelfCase& c, std::ostream* os) { *os << "[" << c.line << "]"; }

class SelfEquate : public LineAssembler, public testing::WithParamInterface<SelfCase> {};

TEST_P(SelfEquate, SecondPassSaysTheLabelHasNoValueOrIsUndefined) {
  const std::string report = std::string("00007 ") + GetParam().line;
  EXPECT_EQ(assemble(GetParam().line, 1), kRejected);
  reporter.printed.clear();
  s.ERRORCOUNT = 0;
  EXPECT_EQ(assemble(GetParam().line, 2), kRejected);
  EXPECT_EQ(s.ERRORMESSAGE, GetParam().message);
  EXPECT_EQ(s.ERRORCOUNT, 2);
  EXPECT_EQ(reporter.printed, (std::vector<std::string>{report, error(GetParam().syntax), report,
                                                        std::string(GetParam().message)}));
}

INSTANTIATE_TEST_SUITE_P(Lines, SelfEquate,
                         testing::Values(SelfCase{"A~ = A~", "bad character `~'"},
                                         SelfCase{"SPRITE~POINTER~BASE = SPRITE~POINTER~BASE~ADDR",
                                                  "bad character `~'", msg::kUndefinedLabel},
                                         SelfCase{"SPRITEPOINTERBASEADDRESS = SPRITEPOINTERBASE~",
                                                  "bad character `~'", msg::kUndefinedLabel}));

TEST_F(LineAssembler, LabelWithoutAValueYetIsNamedInTheSecondPass) {
  EXPECT_EQ(assemble("EQA = LATERB", 1), kAccepted);  // LATERB comes further down
  s.LINES = kLine + 1;
  EXPECT_EQ(assemble("LATERB = 5", 1), kAccepted);
  s.LINES = kLine;
  EXPECT_EQ(s.ERRORCOUNT, 0);
  for (const char* line : {"LDA #EQA", "LDA EQA", "JMP (EQA)", "BNE EQA", "LDA #>EQA"}) {
    SCOPED_TRACE(line);
    s.ERRORCOUNT = 0;
    s.ERRORMESSAGE = "stale";
    reporter.printed.clear();
    EXPECT_EQ(assemble(line, 2), kRejected);
    EXPECT_EQ(s.ERRORMESSAGE, msg::kNoValueYet);
    EXPECT_EQ(s.ERRORCOUNT, 1);
    EXPECT_EQ(reporter.printed, (std::vector<std::string>{"00007  " + std::string(line),
                                                          std::string(msg::kNoValueYet)}));
  }
  EXPECT_TRUE(sink.puts.empty());
}

TEST_F(LineAssembler, ForwardReferencedEquateIsReportedInTheSecondPass) {
  EXPECT_EQ(assemble("LATEEQ = LATER", 1), kAccepted);
  s.LINES = kLine + 10;
  EXPECT_EQ(assemble("LATER NOP", 1), kAccepted);
  s.LINES = kLine;
  EXPECT_EQ(s.ERRORCOUNT, 0);
  EXPECT_EQ(assemble("LATEEQ = LATER", 2), kRejected);
  EXPECT_EQ(s.ERRORMESSAGE, msg::kForwardEquate);
  EXPECT_EQ(s.ERRORCOUNT, 1);
  EXPECT_EQ(reporter.printed,
            (std::vector<std::string>{"00007 LATEEQ = LATER", error(msg::kForwardEquate)}));
}

TEST_F(LineAssembler, EquateOfAnUndefinedSymbolIsReportedInTheSecondPass) {
  EXPECT_EQ(assemble("NEVEREQ = NEVER", 1), kAccepted);
  EXPECT_EQ(assemble("NEVEREQ = NEVER", 2), kRejected);
  EXPECT_EQ(s.ERRORMESSAGE, kUndefined);
  EXPECT_EQ(s.ERRORCOUNT, 1);
  EXPECT_EQ(reporter.printed, (std::vector<std::string>{"00007 NEVEREQ = NEVER", kUndefined}));
}

TEST_F(LineAssembler, ForwardReferencedOriginIsReportedInTheSecondPass) {
  EXPECT_EQ(assemble("* = START", 1), kAccepted);
  s.LINES = kLine + 10;
  s.PC = 0x2000;
  EXPECT_EQ(assemble("START NOP", 1), kAccepted);
  s.LINES = kLine;
  EXPECT_EQ(s.ERRORCOUNT, 0);
  EXPECT_EQ(assemble("* = START", 2), kRejected);
  EXPECT_EQ(s.ERRORMESSAGE, msg::kForwardOrigin);
  EXPECT_EQ(s.ERRORCOUNT, 1);
  EXPECT_EQ(reporter.printed,
            (std::vector<std::string>{"00007 * = START", error(msg::kForwardOrigin)}));
}

TEST_F(LineAssembler, OriginOfAnUndefinedSymbolIsReportedInTheSecondPass) {
  EXPECT_EQ(assemble("* = NEVER", 1), kAccepted);
  EXPECT_EQ(assemble("* = NEVER", 2), kRejected);
  EXPECT_EQ(s.ERRORMESSAGE, kUndefined);
  EXPECT_EQ(reporter.printed, (std::vector<std::string>{"00007 * = NEVER", kUndefined}));
}

TEST_F(LineAssembler, LabelAddressThatMovesBetweenPassesIsAnError) {
  EXPECT_EQ(assemble("PHASE NOP", 1), kAccepted);
  s.PC = kStartPc;
  sink.puts.clear();
  EXPECT_EQ(assemble("PHASE NOP", 2), kAccepted);  // same address: fine
  EXPECT_EQ(sink.bytes(), (std::vector<int>{0xEA}));
  s.PC = kStartPc + 1;
  sink.puts.clear();
  EXPECT_EQ(assemble("PHASE NOP", 2), kRejected);
  EXPECT_EQ(s.ERRORMESSAGE, msg::kPhase);
  EXPECT_EQ(s.ERRORCOUNT, 1);
  EXPECT_EQ(reporter.printed, (std::vector<std::string>{"00007 PHASE NOP ", error(msg::kPhase)}));
  EXPECT_TRUE(sink.puts.empty());
}

TEST_F(LineAssembler, EditorCheckDefinesEmitsAndPrintsNothing) {
  struct Check {
    const char* line;
    i16 result;
    const char* message;
    i32 errors;
  };
  i32 labels = s.symbols.NUMLABELS;
  for (Check c : {Check{"NEWL LDA #1", kAccepted, "", 0},
                  {"NEWEQ = 5", kAccepted, "", 0},
                  {"NEWL", kAccepted, "", 0},
                  {"LOOP NOP", kAccepted, "", 0},  // no duplicate: nothing is defined
                  {"JMP NOWHERE", kAccepted, "", 0},
                  {"LDA #300", kAccepted, "", 0},
                  {"BNE $2000", kAccepted, "", 0},
                  {"STA #1", kRejected, "Addressing mode not available", 1},
                  {"LDA (10", kRejected, "Addressing mode not available", 2},
                  {"1X NOP", kRejected, "illegal pseudo-op", 1},
                  {"X FOO", kRejected, "illegal mnemonic", 1}}) {
    SCOPED_TRACE(c.line);
    s.ERRORCOUNT = 0;
    EXPECT_EQ(assemble(c.line, 0), c.result);
    EXPECT_EQ(s.ERRORMESSAGE, c.message);
    EXPECT_EQ(s.ERRORCOUNT, c.errors);
    EXPECT_EQ(s.PC, kStartPc);
    EXPECT_EQ(s.POSS, kStartPoss);
  }
  EXPECT_EQ(s.symbols.NUMLABELS, labels);
  EXPECT_TRUE(sink.puts.empty());
  EXPECT_TRUE(reporter.printed.empty());
}

TEST_F(LineAssembler, CheckLineIsTheEditorPass) {
  s.PASS = 0;
  EXPECT_EQ(check_line(s, "LDA (10"), kRejected);
  EXPECT_EQ(s.ERRORMESSAGE, kNotAvailable);
  EXPECT_EQ(check_line(s, "* = $2000"), kAccepted);
  EXPECT_EQ(s.PC, 0x2000);
}

}  // namespace
}  // namespace tavro::assembler
