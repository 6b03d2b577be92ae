// Every documented NMOS 6502 opcode, generated from the reference table in
// tests/fixtures: each row is written as a TAVRO source line, assembled with
// the shipped data/tavro.opc, and its bytes checked.
//
// TAVRO's operand rules decide which rows can be written as source: a plain
// operand is always absolute, so the zero-page rows are reached only where a
// mnemonic has no absolute indexed form (STX zp,Y and STY zp,X). For every
// other zero-page row the test checks that the opcode table holds the entry
// with the right mode, and that the same operand written in source takes the
// absolute form instead.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "assembler/modes.h"
#include "assembler/object_image.h"
#include "assembler/opcode_table.h"
#include "assembler/pass.h"
#include "assembler/reporter.h"
#include "assembler/state.h"
#include "tests/support/test_files.h"

namespace tavro::assembler {
namespace {

using test_support::find_entry;

using test_support::read_file;
using test_support::shipped_table;

struct Row {
  int opcode = 0;
  std::string mnemonic;
  std::string mode;  // the reference table's mode name
  int length = 0;    // instruction length including the opcode byte
};

// Shown in test output instead of the bytes of the struct.
void PrintTo(const Row& row, std::ostream* os) {
  *os << std::hex << row.opcode << std::dec << " " << row.mnemonic << " " << row.mode;
}

std::vector<Row> reference_rows() {
  std::vector<Row> rows;
  std::istringstream in(read_file(TAVRO_TEST_DATA "/6502-opcodes.tsv"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("opcode_hex", 0) == 0) continue;
    std::istringstream fields(line);
    std::string hex, mnemonic, mode, length;
    std::getline(fields, hex, '\t');
    std::getline(fields, mnemonic, '\t');
    std::getline(fields, mode, '\t');
    std::getline(fields, length, '\t');
    rows.push_back({std::stoi(hex, nullptr, 16), mnemonic, mode, std::stoi(length)});
  }
  return rows;
}

i16 tavro_mode(const std::string& mode) {
  static const std::map<std::string, i16> modes = {
      {"implied", IMPLIED},   {"accumulator", IMPLIED},  {"immediate", IMMEDIATE},
      {"absolute", ABSOLUTE}, {"absolute_x", ABSOLUTEX}, {"absolute_y", ABSOLUTEY},
      {"zeropage", ZEROPAGE}, {"zeropage_x", ZEROPAGEX}, {"zeropage_y", ZEROPAGEY},
      {"indirect", INDIRECT}, {"indirect_x", INDIRECTX}, {"indirect_y", INDIRECTY},
      {"relative", RELATIVE}};
  auto it = modes.find(mode);
  return it == modes.end() ? static_cast<i16>(BAD) : it->second;
}

// The one zero-page form a plain operand can reach: the mnemonic has no
// absolute indexed entry to take instead.
bool reachable_zero_page(const Row& row) {
  return (row.mnemonic == "STX" && row.mode == "zeropage_y") ||
         (row.mnemonic == "STY" && row.mode == "zeropage_x");
}

class Errors final : public Reporter {
 public:
  void print(std::string_view) override {}
  void error(i32 line, std::string_view message) override {
    messages += std::to_string(line) + ": " + std::string(message) + "\n";
  }
  std::string messages;
};

// Assembles `lines` after "* = $1000" and returns the program bytes (no header).
std::vector<u8> assemble_at_1000(const std::vector<std::string>& lines, std::string& errors) {
  State state;
  state.machine = shipped_table();
  std::vector<std::string> text = {"; title line, never assembled", "* = $1000"};
  text.insert(text.end(), lines.begin(), lines.end());
  ObjectImage image;
  Errors reporter;
  run_passes(state, text, static_cast<i32>(text.size() - 1), image, reporter);
  image.finish(state.LOADLINK);
  errors = reporter.messages;
  if (state.ERRORCOUNT != 0 && errors.empty())
    errors = "ERRORCOUNT " + std::to_string(state.ERRORCOUNT);
  return std::vector<u8>(image.bytes().begin() + 2, image.bytes().end());
}

TEST(AllOpcodesTable, ReferenceTableHasEveryDocumentedOpcodeOnce) {
  std::vector<Row> rows = reference_rows();
  ASSERT_EQ(rows.size(), 151u) << "could not read " TAVRO_TEST_DATA "/6502-opcodes.tsv";
  std::map<int, int> seen;
  for (const Row& row : rows)
    EXPECT_EQ(++seen[row.opcode], 1) << "opcode listed twice: " << row.opcode;
  EXPECT_EQ(shipped_table().NUMOPCODES, 151);
}

class AllOpcodes : public ::testing::TestWithParam<Row> {};

// Each row is in the shipped table under its own mnemonic and mode.
TEST_P(AllOpcodes, TableHoldsTheEntry) {
  const Row& row = GetParam();
  i16 mode = tavro_mode(row.mode);
  ASSERT_NE(mode, BAD) << "unknown mode name " << row.mode;
  i16 index = find_entry(shipped_table(), mnemonic_key(row.mnemonic), mode);
  ASSERT_NE(index, 0) << row.mnemonic << " " << row.mode << " missing from tavro.opc";
  EXPECT_EQ(shipped_table().OPCODES[static_cast<std::size_t>(index)].OPCODE, row.opcode);
  EXPECT_EQ(operand_bytes(mode) + 1, row.length);
}

TEST_P(AllOpcodes, AssemblesToItsBytes) {
  const Row& row = GetParam();
  const u8 op = static_cast<u8>(row.opcode);
  const std::string& m = row.mnemonic;
  std::vector<std::string> lines;
  std::vector<u8> expected;

  if (row.mode == "implied") {
    lines = {m};
    expected = {op};
  } else if (row.mode == "accumulator") {
    lines = {m + " A"};
    expected = {op};
  } else if (row.mode == "immediate") {
    lines = {m + " #$12"};
    expected = {op, 0x12};
  } else if (row.mode == "absolute") {
    lines = {m + " $3456"};
    expected = {op, 0x56, 0x34};
  } else if (row.mode == "absolute_x") {
    lines = {m + " $3456,X"};
    expected = {op, 0x56, 0x34};
  } else if (row.mode == "absolute_y") {
    lines = {m + " $3456,Y"};
    expected = {op, 0x56, 0x34};
  } else if (row.mode == "indirect") {
    lines = {m + " ($3456)"};
    expected = {op, 0x56, 0x34};
  } else if (row.mode == "indirect_x") {
    lines = {m + " ($12,X)"};
    expected = {op, 0x12};
  } else if (row.mode == "indirect_y") {
    lines = {m + " ($12),Y"};
    expected = {op, 0x12};
  } else if (row.mode == "relative") {
    // At $1000 forward to $1010 (offset $0E), then at $1002 back to $1000 ($FC).
    lines = {m + " $1010", m + " $1000"};
    expected = {op, 0x0E, op, 0xFC};
  } else if (reachable_zero_page(row)) {
    lines = {m + " $12," + (row.mode == "zeropage_y" ? "Y" : "X")};
    expected = {op, 0x12};
  } else {
    // Not reachable from source: the same operand takes the absolute entry.
    std::string index = row.mode == "zeropage_x" ? ",X" : row.mode == "zeropage_y" ? ",Y" : "";
    std::string errors;
    std::vector<u8> bytes = assemble_at_1000({m + " $12" + index}, errors);
    EXPECT_EQ(errors, "");
    ASSERT_EQ(bytes.size(), 3u) << m << " $12" << index << " should take the absolute form";
    EXPECT_NE(bytes[0], op);
    EXPECT_EQ(bytes[1], 0x12);
    EXPECT_EQ(bytes[2], 0x00);
    return;
  }

  ASSERT_EQ(expected.size() % static_cast<std::size_t>(row.length), 0u);
  std::string errors;
  EXPECT_EQ(assemble_at_1000(lines, errors), expected) << lines.front();
  EXPECT_EQ(errors, "") << lines.front();
}

std::string row_name(const ::testing::TestParamInfo<Row>& info) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02X", info.param.opcode);
  return std::string(hex) + "_" + info.param.mnemonic + "_" + info.param.mode;
}

INSTANTIATE_TEST_SUITE_P(ReferenceTable, AllOpcodes, ::testing::ValuesIn(reference_rows()),
                         row_name);

}  // namespace
}  // namespace tavro::assembler
