#include "sim/cpu.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <utility>
#include <vector>

namespace tavro::sim {
namespace {

class CpuTest : public ::testing::Test {
 protected:
  // Bytes at `address`, and PC on the first.
  void program(u16 address, std::initializer_list<u8> bytes) {
    poke(address, bytes);
    cpu.PC = address;
  }
  void poke(u16 address, std::initializer_list<u8> bytes) {
    for (const u8 byte : bytes) ram.memory[address++] = byte;
  }
  void vector(u16 address, u16 target) { poke(address, {u8(target), u8(target >> 8)}); }
  u8 peek(u16 address) const { return ram.memory[address]; }

  FlatRam ram;
  Cpu cpu{ram};
};

// ---- cycle counts ---------------------------------------------------------

struct CycleCase {
  const char* name;
  u16 address;
  std::vector<u8> bytes;
  u8 x = 0;
  u8 y = 0;
  u8 p = flag::U;
  u32 cycles = 0;
  u16 pcAfter = 0;
};

// Zero page holds two pointers: $80 -> $12F0 and $82 -> $1300. Above S = $FA
// the stack holds $33 $12 $00: RTS returns to $1234, RTI pulls P = $33 and
// returns to $0012.
const std::vector<CycleCase> kCycleCases = {
    {"LDA #", 0x1000, {0xA9, 0x44}, 0, 0, flag::U, 2, 0x1002},
    {"LDA zp", 0x1000, {0xA5, 0x80}, 0, 0, flag::U, 3, 0x1002},
    {"LDA zp,X", 0x1000, {0xB5, 0x80}, 1, 0, flag::U, 4, 0x1002},
    {"LDX zp,Y", 0x1000, {0xB6, 0x80}, 0, 1, flag::U, 4, 0x1002},
    {"LDA abs", 0x1000, {0xAD, 0x00, 0x20}, 0, 0, flag::U, 4, 0x1003},
    {"LDA abs,X in the page", 0x1000, {0xBD, 0x00, 0x20}, 0xFF, 0, flag::U, 4, 0x1003},
    {"LDA abs,X crossing", 0x1000, {0xBD, 0x01, 0x20}, 0xFF, 0, flag::U, 5, 0x1003},
    {"LDA abs,Y crossing", 0x1000, {0xB9, 0x80, 0x20}, 0, 0x80, flag::U, 5, 0x1003},
    {"LDA abs,X wrapping past $FFFF", 0x1000, {0xBD, 0xFF, 0xFF}, 1, 0, flag::U, 5, 0x1003},
    {"LDY abs,X crossing", 0x1000, {0xBC, 0xFF, 0x20}, 1, 0, flag::U, 5, 0x1003},
    {"LDA (zp,X)", 0x1000, {0xA1, 0x7E}, 2, 0, flag::U, 6, 0x1002},
    {"LDA (zp),Y in the page", 0x1000, {0xB1, 0x80}, 0, 0x0F, flag::U, 5, 0x1002},
    {"LDA (zp),Y crossing", 0x1000, {0xB1, 0x80}, 0, 0x10, flag::U, 6, 0x1002},
    {"STA abs,X always 5", 0x1000, {0x9D, 0x00, 0x20}, 0, 0, flag::U, 5, 0x1003},
    {"STA abs,Y crossing still 5", 0x1000, {0x99, 0xFF, 0x20}, 0, 1, flag::U, 5, 0x1003},
    {"STA (zp),Y always 6", 0x1000, {0x91, 0x82}, 0, 0, flag::U, 6, 0x1002},
    {"ASL A", 0x1000, {0x0A}, 0, 0, flag::U, 2, 0x1001},
    {"INC zp", 0x1000, {0xE6, 0x80}, 0, 0, flag::U, 5, 0x1002},
    {"INC zp,X", 0x1000, {0xF6, 0x80}, 1, 0, flag::U, 6, 0x1002},
    {"INC abs", 0x1000, {0xEE, 0x00, 0x20}, 0, 0, flag::U, 6, 0x1003},
    {"INC abs,X crossing still 7", 0x1000, {0xFE, 0xFF, 0x20}, 1, 0, flag::U, 7, 0x1003},
    {"JMP abs", 0x1000, {0x4C, 0x00, 0x30}, 0, 0, flag::U, 3, 0x3000},
    {"JMP (ind)", 0x1000, {0x6C, 0x80, 0x00}, 0, 0, flag::U, 5, 0x12F0},
    {"JSR", 0x1000, {0x20, 0x00, 0x30}, 0, 0, flag::U, 6, 0x3000},
    {"RTS", 0x1000, {0x60}, 0, 0, flag::U, 6, 0x1234},
    {"RTI", 0x1000, {0x40}, 0, 0, flag::U, 6, 0x0012},
    {"BRK", 0x1000, {0x00}, 0, 0, flag::U, 7, 0x4000},
    {"PHA", 0x1000, {0x48}, 0, 0, flag::U, 3, 0x1001},
    {"PLA", 0x1000, {0x68}, 0, 0, flag::U, 4, 0x1001},
    {"PHP", 0x1000, {0x08}, 0, 0, flag::U, 3, 0x1001},
    {"PLP", 0x1000, {0x28}, 0, 0, flag::U, 4, 0x1001},
    {"BNE not taken", 0x1000, {0xD0, 0x10}, 0, 0, flag::U | flag::Z, 2, 0x1002},
    {"BNE taken forward", 0x1000, {0xD0, 0x10}, 0, 0, flag::U, 3, 0x1012},
    {"BNE taken backward", 0x1010, {0xD0, 0xF0}, 0, 0, flag::U, 3, 0x1002},
    {"BNE taken crossing forward", 0x10F0, {0xD0, 0x10}, 0, 0, flag::U, 4, 0x1102},
    {"BNE taken crossing backward", 0x1000, {0xD0, 0xFC}, 0, 0, flag::U, 4, 0x0FFE},
    // The page of the next instruction counts, not that of the branch.
    {"BNE +0 onto the next page", 0x10FE, {0xD0, 0x00}, 0, 0, flag::U, 3, 0x1100},
    {"BNE +1 from the page's end", 0x10FD, {0xD0, 0x01}, 0, 0, flag::U, 4, 0x1100},
    {"BCS taken", 0x1000, {0xB0, 0x02}, 0, 0, flag::U | flag::C, 3, 0x1004},
};

TEST_F(CpuTest, CycleCountsByAddressingModeAndPageCrossing) {
  for (const CycleCase& c : kCycleCases) {
    SCOPED_TRACE(c.name);
    ram.memory.fill(0);
    poke(0x0080, {0xF0, 0x12, 0x00, 0x13});
    poke(0x01FB, {0x33, 0x12, 0x00});
    vector(kIrqVector, 0x4000);
    for (std::size_t i = 0; i < c.bytes.size(); ++i) ram.memory[u16(c.address + i)] = c.bytes[i];
    cpu.PC = c.address;
    cpu.X = c.x;
    cpu.Y = c.y;
    cpu.P = c.p;
    cpu.S = 0xFA;
    const u64 before = cpu.cycles();
    EXPECT_EQ(cpu.step(), c.cycles);
    EXPECT_EQ(cpu.cycles() - before, c.cycles);
    EXPECT_EQ(cpu.PC, c.pcAfter);
  }
}

// ---- addressing -----------------------------------------------------------

TEST_F(CpuTest, ZeroPageIndexingAndPointersWrapInZeroPage) {
  struct Case {
    const char* name;
    std::initializer_list<u8> bytes;
    u8 x, y, expected;
  };
  const Case cases[] = {
      {"LDA $F0,X reads $0010", {0xB5, 0xF0}, 0x20, 0, 0x11},
      {"LDX $F0,Y reads $0010", {0xB6, 0xF0}, 0, 0x20, 0x11},
      {"LDA ($FF,X) takes its pointer from $FF and $00", {0xA1, 0xFF}, 0, 0, 0x22},
      {"LDA ($80,X) indexes the pointer's address", {0xA1, 0x80}, 0x7F, 0, 0x22},
      {"LDA ($FF),Y takes its pointer from $FF and $00", {0xB1, 0xFF}, 0, 1, 0x33},
  };
  poke(0x0000, {0x30});  // pointer high byte at $00
  poke(0x0010, {0x11});
  poke(0x0110, {0xEE});  // no indexed zero-page access may reach page 1
  poke(0x00FF, {0x00});  // pointer low byte at $FF: $3000
  poke(0x3000, {0x22, 0x33});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    program(0x1000, c.bytes);
    cpu.X = c.x;
    cpu.Y = c.y;
    cpu.step();
    EXPECT_EQ(c.bytes.begin()[0] == 0xB6 ? cpu.X : cpu.A, c.expected);
  }
}

// The high byte of the pointer comes from $1000, not from $1100.
TEST_F(CpuTest, JmpIndirectAtPageEndReadsHighByteFromSamePage) {
  poke(0x10FF, {0x34});
  poke(0x1000, {0x12});
  poke(0x1100, {0x56});
  program(0x0200, {0x6C, 0xFF, 0x10});
  cpu.step();
  EXPECT_EQ(cpu.PC, 0x1234);
}

TEST_F(CpuTest, StackWrapsInPageOne) {
  program(0x1000, {0x48, 0x68});  // PHA; PLA
  cpu.S = 0x00;
  cpu.A = 0x5A;
  cpu.step();
  EXPECT_EQ(peek(0x0100), 0x5A);
  EXPECT_EQ(cpu.S, 0xFF);
  cpu.A = 0;
  cpu.step();
  EXPECT_EQ(cpu.A, 0x5A);
  EXPECT_EQ(cpu.S, 0x00);
}

// A read-modify-write stores the unmodified byte before the result, which
// is what acknowledges a latched I/O flag.
TEST_F(CpuTest, ReadModifyWriteWritesTwice) {
  struct Recorder final : Bus {
    u8 read(u16 address) override { return ram.memory[address]; }
    void write(u16 address, u8 value) override {
      writes.emplace_back(address, value);
      ram.memory[address] = value;
    }
    FlatRam ram;
    std::vector<std::pair<u16, u8>> writes;
  } bus;
  Cpu cpu6502(bus);
  bus.ram.memory[0xD019] = 0x81;
  bus.ram.memory[0x1000] = 0x0E;  // ASL $D019
  bus.ram.memory[0x1001] = 0x19;
  bus.ram.memory[0x1002] = 0xD0;
  cpu6502.PC = 0x1000;
  cpu6502.step();
  const std::vector<std::pair<u16, u8>> expected = {{0xD019, 0x81}, {0xD019, 0x02}};
  EXPECT_EQ(bus.writes, expected);
  EXPECT_TRUE(cpu6502.P & flag::C);
}

// ---- decimal mode ---------------------------------------------------------

struct DecimalCase {
  u8 opcode;  // $69 ADC #, $E9 SBC #
  u8 a;
  u8 operand;
  bool carry;
  u8 result;
  u8 flags;  // of N, V, Z, C
};

// N and V of ADC are those of the sum after the low digit's adjustment, Z is
// that of the binary sum; SBC sets all four as in binary.
const DecimalCase kDecimalCases[] = {
    {0x69, 0x12, 0x34, false, 0x46, 0},
    {0x69, 0x58, 0x46, true, 0x05, flag::N | flag::V | flag::C},  // $A5 before the high digit
    {0x69, 0x09, 0x01, false, 0x10, 0},
    {0x69, 0x81, 0x92, false, 0x73, flag::C | flag::V},
    {0x69, 0x99, 0x01, false, 0x00, flag::N | flag::C},  // binary $9A: Z clear
    {0x69, 0x79, 0x00, true, 0x80, flag::N | flag::V},
    {0x69, 0x80, 0x80, false, 0x60, flag::Z | flag::V | flag::C},  // binary $00: Z set
    {0xE9, 0x46, 0x12, true, 0x34, flag::C},
    {0xE9, 0x40, 0x13, true, 0x27, flag::C},
    {0xE9, 0x32, 0x02, false, 0x29, flag::C},
    {0xE9, 0x12, 0x21, true, 0x91, flag::N},
    {0xE9, 0x00, 0x01, true, 0x99, flag::N},
    {0xE9, 0x50, 0x50, true, 0x00, flag::Z | flag::C},
    {0xE9, 0x80, 0x01, true, 0x79, flag::V | flag::C},
};

TEST_F(CpuTest, DecimalModeAdcAndSbc) {
  for (const DecimalCase& c : kDecimalCases) {
    SCOPED_TRACE(::testing::Message() << (c.opcode == 0x69 ? "ADC " : "SBC ") << std::hex
                                      << int(c.a) << ", " << int(c.operand) << " C=" << c.carry);
    program(0x1000, {c.opcode, c.operand});
    cpu.A = c.a;
    cpu.P = flag::U | flag::D | (c.carry ? flag::C : 0);
    EXPECT_EQ(cpu.step(), 2u);
    EXPECT_EQ(cpu.A, c.result);
    EXPECT_EQ(cpu.P & (flag::N | flag::V | flag::Z | flag::C), c.flags);
  }
}

TEST_F(CpuTest, BinaryAdcAndSbcSetCarryAndOverflow) {
  program(0x1000, {0x69, 0x50, 0xE9, 0x01});  // ADC #$50; SBC #$01
  cpu.A = 0x50;
  cpu.P = flag::U;
  cpu.step();
  EXPECT_EQ(cpu.A, 0xA0);
  EXPECT_EQ(cpu.P & (flag::N | flag::V | flag::Z | flag::C), flag::N | flag::V);
  cpu.step();  // C clear: subtracts one more
  EXPECT_EQ(cpu.A, 0x9E);
  EXPECT_EQ(cpu.P & (flag::N | flag::V | flag::Z | flag::C), flag::N | flag::C);
}

// ---- BRK, IRQ, NMI, RESET -------------------------------------------------

class InterruptTest : public CpuTest {
 protected:
  void SetUp() override {
    vector(kNmiVector, 0x3000);
    vector(kResetVector, 0x2000);
    vector(kIrqVector, 0x4000);
    poke(0x2000, {0xEA});
    poke(0x3000, {0xEA});
    poke(0x4000, {0xEA});
    cpu.S = 0xFD;
  }
};

TEST_F(InterruptTest, BrkPushesPcPlusTwoAndBAndReturnsPastItsSignatureByte) {
  program(0x1000, {0x00, 0xEA});  // BRK, signature byte
  poke(0x4000, {0x40});           // RTI
  cpu.P = flag::U | flag::C;
  EXPECT_EQ(cpu.step(), 7u);
  EXPECT_EQ(cpu.PC, 0x4000);
  EXPECT_EQ(peek(0x01FD), 0x10);
  EXPECT_EQ(peek(0x01FC), 0x02);
  EXPECT_EQ(peek(0x01FB), flag::B | flag::U | flag::C);
  EXPECT_TRUE(cpu.P & flag::I);
  EXPECT_EQ(cpu.step(), 6u);
  EXPECT_EQ(cpu.PC, 0x1002);
  EXPECT_EQ(cpu.P, flag::U | flag::C);
  EXPECT_EQ(cpu.S, 0xFD);
}

TEST_F(InterruptTest, PhpPushesBAndPlpLeavesItOut) {
  program(0x1000, {0x08, 0xA9, 0xFF, 0x48, 0x28});  // PHP; LDA #$FF; PHA; PLP
  cpu.P = flag::U;
  cpu.step();
  EXPECT_EQ(peek(0x01FD), flag::B | flag::U);
  cpu.step();
  cpu.step();
  cpu.step();
  EXPECT_EQ(cpu.P, 0xFF & ~flag::B);
}

TEST_F(InterruptTest, IrqPushesPcAndPWithoutBAndSetsI) {
  program(0x1000, {0xEA});
  cpu.P = flag::U | flag::Z;
  cpu.irq(true);
  EXPECT_EQ(cpu.step(), 7u);
  EXPECT_EQ(cpu.PC, 0x4000);
  EXPECT_EQ(peek(0x01FD), 0x10);
  EXPECT_EQ(peek(0x01FC), 0x00);
  EXPECT_EQ(peek(0x01FB), flag::U | flag::Z);
  EXPECT_TRUE(cpu.P & flag::I);
  // The line is still held, but I now masks it: the handler runs.
  EXPECT_EQ(cpu.step(), 2u);
  EXPECT_EQ(cpu.PC, 0x4001);
}

TEST_F(InterruptTest, IrqWaitsWhileIIsSetAndOneInstructionPastCli) {
  program(0x1000, {0xEA, 0x58, 0xEA, 0xEA});  // NOP; CLI; NOP; NOP
  cpu.P = flag::U | flag::I;
  cpu.irq(true);
  cpu.step();
  EXPECT_EQ(cpu.PC, 0x1001);
  cpu.step();  // CLI
  cpu.step();  // still runs: the poll in CLI's last cycle saw I set
  EXPECT_EQ(cpu.PC, 0x1003);
  EXPECT_EQ(cpu.step(), 7u);
  EXPECT_EQ(cpu.PC, 0x4000);
  EXPECT_EQ(peek(0x01FC), 0x03);
}

TEST_F(InterruptTest, IrqTakenRightAfterRtiClearsI) {
  program(0x4000, {0x40});  // RTI to $1000 with P = $20
  poke(0x01FB, {0x20, 0x00, 0x10});
  cpu.S = 0xFA;
  cpu.P = flag::U | flag::I;
  cpu.irq(true);
  cpu.step();
  EXPECT_EQ(cpu.PC, 0x1000);
  EXPECT_EQ(cpu.step(), 7u);
  EXPECT_EQ(cpu.PC, 0x4000);
  EXPECT_EQ(peek(0x01FC), 0x00);
  EXPECT_EQ(peek(0x01FD), 0x10);
}

TEST_F(InterruptTest, ReleasedIrqLineIsNotTaken) {
  program(0x1000, {0xEA});
  cpu.P = flag::U;
  cpu.irq(true);
  cpu.irq(false);
  EXPECT_EQ(cpu.step(), 2u);
  EXPECT_EQ(cpu.PC, 0x1001);
}

TEST_F(InterruptTest, NmiIgnoresIAndIsTakenOncePerEdgeBeforeIrq) {
  program(0x1000, {0xEA});
  cpu.P = flag::U | flag::I;
  cpu.nmi();
  cpu.irq(true);
  EXPECT_EQ(cpu.step(), 7u);
  EXPECT_EQ(cpu.PC, 0x3000);
  EXPECT_EQ(peek(0x01FB), flag::U | flag::I);
  EXPECT_EQ(cpu.step(), 2u);  // the handler's NOP; I masks the IRQ
  EXPECT_EQ(cpu.PC, 0x3001);
}

// An NMI whose edge comes while BRK pushes (here: on BRK's first stack
// write) takes the BRK through the NMI vector with B set in the pushed P;
// the NMI is spent, so the IRQ/BRK handler never runs.
TEST(BrkNmiCollision, NmiDuringBrkTakesTheNmiVectorWithBSet) {
  struct NmiOnStackWrite final : Bus {
    u8 read(u16 address) override { return memory[address]; }
    void write(u16 address, u8 value) override {
      memory[address] = value;
      if ((address >> 8) == 0x01 && cpu && !fired) {
        fired = true;
        cpu->nmi();
      }
    }
    std::array<u8, 0x10000> memory{};
    Cpu* cpu = nullptr;
    bool fired = false;
  } bus;
  Cpu cpu{bus};
  bus.cpu = &cpu;
  bus.memory[0x1000] = 0x00;                             // BRK
  bus.memory[0xFFFA] = 0x00, bus.memory[0xFFFB] = 0x30;  // NMI -> $3000
  bus.memory[0xFFFE] = 0x00, bus.memory[0xFFFF] = 0x40;  // IRQ/BRK -> $4000
  bus.memory[0x3000] = 0xEA;
  cpu.PC = 0x1000;
  cpu.S = 0xFD;
  cpu.P = flag::U;
  EXPECT_EQ(cpu.step(), 7u);
  EXPECT_EQ(cpu.PC, 0x3000);
  EXPECT_EQ(bus.memory[0x01FB], flag::B | flag::U) << "the NMI handler must see B set";
  EXPECT_EQ(bus.memory[0x01FC], 0x02);
  EXPECT_EQ(cpu.step(), 2u) << "no second entry: the NMI was taken with the BRK";
  EXPECT_EQ(cpu.PC, 0x3001);
}

// An NMI edge in the first four cycles of an IRQ's entry takes over its
// vector (the pushed P keeps B clear); one later waits until the IRQ
// handler's first instruction has run.
TEST(InterruptTiming, NmiEarlyInAnIrqEntryTakesItsVector) {
  struct Case {
    u64 edge;  // cycles into the entry
    u16 pc_after_entry;
    u16 pc_after_next_step;
  };
  for (const Case& c : {Case{0, 0x3000, 0x3001}, Case{3, 0x3000, 0x3001}, Case{4, 0x4000, 0x4001},
                        Case{6, 0x4000, 0x4001}}) {
    SCOPED_TRACE(c.edge);
    FlatRam ram;
    Cpu cpu{ram};
    ram.memory[0xFFFA] = 0x00, ram.memory[0xFFFB] = 0x30;
    ram.memory[0xFFFE] = 0x00, ram.memory[0xFFFF] = 0x40;
    ram.memory[0x1000] = ram.memory[0x3000] = ram.memory[0x4000] = 0xEA;
    cpu.PC = 0x1000;
    cpu.S = 0xFD;
    cpu.P = flag::U;
    cpu.irq(true);
    const u64 start = cpu.cycles();
    EXPECT_EQ(cpu.step(), 7u);  // the IRQ's entry
    cpu.nmi(start + c.edge);    // as the machine reports it after the entry
    EXPECT_EQ(cpu.PC, c.pc_after_entry);
    EXPECT_EQ(ram.memory[0x01FB] & flag::B, 0);
    cpu.step();
    EXPECT_EQ(cpu.PC, c.pc_after_next_step);
    if (c.pc_after_entry == 0x4000) {
      EXPECT_EQ(cpu.step(), 7u) << "the NMI after the handler's first instruction";
      EXPECT_EQ(cpu.PC, 0x3000);
    }
  }
}

// A line that falls in an instruction's last cycle is taken after the next
// one; in its next to last cycle, right after it.
TEST(InterruptTiming, IrqIsPolledInTheNextToLastCycle) {
  for (u64 fell : {2u, 3u}) {  // NOP at cycles 0-1, then another at 2-3
    SCOPED_TRACE(fell);
    FlatRam ram;
    Cpu cpu{ram};
    ram.memory[0xFFFE] = 0x00, ram.memory[0xFFFF] = 0x40;
    for (u16 a = 0x1000; a < 0x1004; ++a) ram.memory[a] = 0xEA;
    cpu.PC = 0x1000;
    cpu.S = 0xFD;
    cpu.P = flag::U;
    cpu.step();
    cpu.irq(true, fell);
    cpu.step();
    if (fell == 2) {
      EXPECT_EQ(cpu.step(), 7u);
      EXPECT_EQ(cpu.PC, 0x4000);
    } else {
      EXPECT_EQ(cpu.step(), 2u);
      EXPECT_EQ(cpu.step(), 7u);
    }
  }
}

// RDY low from cycle 100 until 143 (a Bad Line): the CPU stops in its
// first read cycle from 100 on and goes on at 143; writes go on, so a line
// takes 40 to 43 cycles. Each case runs, from `start`, one instruction and
// the NOP after it; `ends` is the cycle the NOP ends.
TEST(RdyHalt, StopsInTheFirstReadCycleSoALineTakes40To43Cycles) {
  struct Case {
    const char* what;
    u64 start;
    std::vector<u8> code;
    u64 ends;
  };
  const std::vector<Case> cases = {
      {"NOP reads at 100: 43", 100, {0xEA, 0xEA}, 147},
      {"STA writes at 100, the NOP waits: 42", 97, {0x8D, 0x00, 0x20, 0xEA}, 145},
      {"INC reads at 100: 43", 97, {0xEE, 0x00, 0x20, 0xEA}, 148},
      {"INC writes at 100 and 101: 41", 96, {0xEE, 0x00, 0x20, 0xEA}, 145},
      {"JSR pushes at 100 and 101, reads at 102: 41", 97, {0x20, 0x00, 0x30}, 146},
      {"BRK pushes at 100 to 102: 40", 98, {0x00, 0xEA}, 147},
      {"a NOP that ends at 100 goes on, the next waits: 43", 98, {0xEA, 0xEA}, 145},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlatRam ram;
    Cpu cpu{ram};
    u16 at = 0x1000;
    int prefix = 0;
    if (c.start % 2) ram.memory[at++] = 0x24, ram.memory[at++] = 0x00, ++prefix;  // BIT $00: 3
    for (u64 n = (c.start - (c.start % 2) * 3) / 2; n > 0; --n) ram.memory[at++] = 0xEA, ++prefix;
    for (u8 b : c.code) ram.memory[at++] = b;
    ram.memory[0x3000] = 0xEA;                             // JSR's target
    ram.memory[0xFFFE] = 0x00, ram.memory[0xFFFF] = 0x40;  // BRK's
    ram.memory[0x4000] = 0xEA;
    cpu.PC = 0x1000;
    cpu.S = 0xFD;
    cpu.P = flag::U | flag::I;
    cpu.halt(100, 143);
    for (int i = 0; i < prefix; ++i) cpu.step();
    ASSERT_EQ(cpu.cycles(), c.start);
    cpu.step();
    cpu.step();
    EXPECT_EQ(cpu.cycles(), c.ends);
  }
}

TEST(RdyHalt, AWindowTakenBackBeforeItComesHoldsNothing) {
  FlatRam ram;
  Cpu cpu{ram};
  for (u16 a = 0x1000; a < 0x1100; ++a) ram.memory[a] = 0xEA;
  cpu.PC = 0x1000;
  cpu.halt(10, 53);
  cpu.step();
  cpu.halt(0, 0);  // the condition went away (YSCROLL changed)
  while (cpu.cycles() < 20) cpu.step();
  EXPECT_EQ(cpu.cycles(), 20u);
}

TEST_F(InterruptTest, ResetLoadsVectorSetsIAndLowersS) {
  cpu.S = 0x00;  // as at power-on
  cpu.P = flag::U | flag::D;
  cpu.reset();
  EXPECT_EQ(cpu.PC, 0x2000);
  EXPECT_EQ(cpu.S, 0xFD);
  EXPECT_EQ(cpu.P, flag::U | flag::D | flag::I);  // the NMOS chip leaves D alone
  EXPECT_EQ(cpu.cycles(), 7u);
}

// ---- undocumented opcodes, run() ------------------------------------------

TEST_F(InterruptTest, UndocumentedOpcodeJamsUntilReset) {
  program(0x1000, {0x02});
  cpu.step();
  EXPECT_TRUE(cpu.jammed());
  EXPECT_EQ(cpu.PC, 0x1000);
  cpu.nmi();
  cpu.irq(true);
  EXPECT_EQ(cpu.step(), 1u);  // time passes, nothing else
  EXPECT_EQ(cpu.PC, 0x1000);
  EXPECT_EQ(cpu.run(1000), 1000u);
  EXPECT_EQ(cpu.PC, 0x1000);
  cpu.irq(false);
  cpu.reset();
  EXPECT_FALSE(cpu.jammed());
  EXPECT_EQ(cpu.PC, 0x2000);
  EXPECT_EQ(cpu.step(), 2u);  // the NMI that came while jammed is gone
  EXPECT_EQ(cpu.PC, 0x2001);
}

TEST_F(CpuTest, RunFinishesTheInstructionThatCrossesTheBudget) {
  program(0x1000, {0xEA, 0xEA, 0xEA, 0xEA});
  EXPECT_EQ(cpu.run(5), 6u);
  EXPECT_EQ(cpu.PC, 0x1003);
  EXPECT_EQ(cpu.run(0), 0u);
  EXPECT_EQ(cpu.cycles(), 6u);
}

TEST_F(InterruptTest, RunTakesInterruptsBetweenInstructions) {
  program(0x1000, {0xEA, 0xEA});
  cpu.P = flag::U;
  cpu.irq(true);
  EXPECT_EQ(cpu.run(8), 9u);  // entry 7, then the handler's NOP
  EXPECT_EQ(cpu.PC, 0x4001);
}

}  // namespace
}  // namespace tavro::sim
