// The CPU against outside data kept in tests/data/ (origin and licence in
// its README): Klaus Dormann's 6502 functional test (GPL) and the table of
// the documented opcodes. Both are read at run time; a missing file fails.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sim/cpu.h"

namespace tavro::sim {
namespace {

const std::string kTestData = TAVRO_TEST_DATA;

std::optional<std::vector<char>> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// The 2017 build of the test: a 64 KiB image started at $0400 (not through
// the RESET vector, which points at a failure trap). Every check that fails
// ends in a jump or branch to itself; so does success, at the trap the
// listing shows under its S U C C E S S banner (6502_functional_test.lst,
// line 13377):
//   3469 : 4c6934          >        jmp *           ;test passed, no errors
// On the way it writes the number of the running section to $0200.
constexpr u16 kStart = 0x0400;
constexpr u16 kSuccess = 0x3469;
constexpr u16 kTestCase = 0x0200;
constexpr u64 kCycleLimit = 200'000'000;  // the full run takes about 96 million

TEST(FunctionalTest, ReachesTheSuccessTrap) {
  const auto image = readFile(kTestData + "/6502_functional_test.bin");
  ASSERT_TRUE(image) << "no functional test image in " << kTestData;
  ASSERT_EQ(image->size(), 0x10000u);
  FlatRam ram;
  std::copy(image->begin(), image->end(), ram.memory.begin());
  Cpu cpu(ram);
  cpu.PC = kStart;
  u16 before;
  do {
    before = cpu.PC;
    cpu.step();
  } while (cpu.PC != before && cpu.cycles() < kCycleLimit);
  EXPECT_EQ(cpu.PC, kSuccess) << std::hex << "trapped at $" << cpu.PC << " in section $"
                              << int(ram.memory[kTestCase]) << " after " << std::dec << cpu.cycles()
                              << " cycles";
  EXPECT_EQ(ram.memory[kTestCase], 0xF0);
  EXPECT_FALSE(cpu.jammed());
}

struct OpcodeRow {
  std::string mnemonic;
  std::string mode;
  u32 bytes = 0;
  u32 cycles = 0;
};

// 6502-opcodes.tsv: opcode, mnemonic, mode, bytes, cycles, extra rule.
std::array<std::optional<OpcodeRow>, 256> readOpcodeTable(const std::string& text) {
  std::array<std::optional<OpcodeRow>, 256> table;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#' || line.starts_with("opcode")) continue;
    std::istringstream fields(line);
    std::string opcode;
    OpcodeRow row;
    fields >> opcode >> row.mnemonic >> row.mode >> row.bytes >> row.cycles;
    table[std::stoul(opcode, nullptr, 16)] = row;
  }
  return table;
}

// Every opcode on its own, with X = Y = 0 and zeroed memory so that nothing
// crosses a page, and branches set up not to be taken: the documented ones
// take their base cycles and advance PC by their length, all others jam.
TEST(OpcodeTable, EveryOpcodeTakesItsBaseCyclesOrJams) {
  const auto text = readFile(kTestData + "/6502-opcodes.tsv");
  ASSERT_TRUE(text) << "no opcode table in " << kTestData;
  const auto table = readOpcodeTable(std::string(text->begin(), text->end()));
  const u8 branchFlags[4] = {flag::N, flag::V, flag::C, flag::Z};
  int documented = 0;
  for (std::size_t opcode = 0; opcode < 256; ++opcode) {
    SCOPED_TRACE(::testing::Message() << "opcode $" << std::hex << opcode);
    FlatRam ram;
    ram.memory[0x0200] = u8(opcode);
    Cpu cpu(ram);
    cpu.PC = 0x0200;
    cpu.S = 0xFD;
    const auto& row = table[opcode];
    if (row && row->mode == "relative")
      cpu.P = flag::U | ((opcode & 0x20) ? 0 : branchFlags[opcode >> 6]);
    const u32 used = cpu.step();
    if (!row) {
      EXPECT_TRUE(cpu.jammed());
      EXPECT_EQ(cpu.PC, 0x0200);
      continue;
    }
    ++documented;
    SCOPED_TRACE(row->mnemonic + " " + row->mode);
    EXPECT_FALSE(cpu.jammed());
    EXPECT_EQ(used, row->cycles);
    const bool jumps = row->mnemonic == "JMP" || row->mnemonic == "JSR" || row->mnemonic == "RTS" ||
                       row->mnemonic == "RTI" || row->mnemonic == "BRK";
    if (!jumps) {
      EXPECT_EQ(cpu.PC, 0x0200 + row->bytes);
    }
  }
  EXPECT_EQ(documented, 151);
}

}  // namespace
}  // namespace tavro::sim
