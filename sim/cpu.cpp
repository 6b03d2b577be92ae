#include "sim/cpu.h"

#include <array>
#include <cstdint>

namespace tavro::sim {

namespace {
// An interrupt's entry and BRK push in cycles 2 to 4 of their 7.
constexpr u8 kEntryWrites = 0x1C;
// An NMI edge up to this many cycles into an IRQ or BRK entry still takes
// over its vector: the vector is chosen as it is fetched.
constexpr u64 kHijackCycles = 3;
}  // namespace

// ---- memory ---------------------------------------------------------------

inline u8 Cpu::read(u16 address) { return bus_.read(address); }

inline void Cpu::write(u16 address, u8 value) { bus_.write(address, value); }

inline u8 Cpu::fetch() { return bus_.read(PC++); }

inline u16 Cpu::fetch16() {
  const u16 low = fetch();
  return u16(low | fetch() << 8);
}

inline u16 Cpu::read16(u16 address) {
  const u16 low = read(address);
  return u16(low | read(u16(address + 1)) << 8);
}

// A pointer in zero page wraps from $FF to $00.
inline u16 Cpu::readZeroPage16(u8 address) {
  const u16 low = read(address);
  return u16(low | read(u8(address + 1)) << 8);
}

inline void Cpu::push(u8 value) { write(0x0100 | S--, value); }

inline u8 Cpu::pull() { return read(0x0100 | ++S); }

// ---- addresses ------------------------------------------------------------

// Zero-page indexing stays in zero page.
inline u16 Cpu::addressZeroPage() { return fetch(); }
inline u16 Cpu::addressZeroPageX() { return u8(fetch() + X); }
inline u16 Cpu::addressZeroPageY() { return u8(fetch() + Y); }
inline u16 Cpu::addressAbsolute() { return fetch16(); }
inline u16 Cpu::addressAbsoluteX() { return addressIndexed(fetch16(), X); }
inline u16 Cpu::addressAbsoluteY() { return addressIndexed(fetch16(), Y); }
inline u16 Cpu::addressAbsoluteXRead() { return addressIndexedRead(fetch16(), X); }
inline u16 Cpu::addressAbsoluteYRead() { return addressIndexedRead(fetch16(), Y); }
inline u16 Cpu::addressIndirectX() { return readZeroPage16(u8(fetch() + X)); }
inline u16 Cpu::addressIndirectY() { return addressIndexed(readZeroPage16(fetch()), Y); }
inline u16 Cpu::addressIndirectYRead() { return addressIndexedRead(readZeroPage16(fetch()), Y); }

inline u16 Cpu::addressIndexed(u16 base, u8 index) { return u16(base + index); }

// A read through an index takes one cycle more when the carry of the low
// byte reaches the high byte. Stores and read-modify-writes always spend
// that cycle: it is in their base count.
inline u16 Cpu::addressIndexedRead(u16 base, u8 index) {
  const u16 address = u16(base + index);
  cycles_ += ((base ^ address) & 0xFF00) != 0;
  return address;
}

// ---- algorithms -----------------------------------------------------------

inline u8 Cpu::setNZ(u8 value) {
  P = u8((P & ~(flag::N | flag::Z)) | (value & flag::N) | (value == 0 ? flag::Z : 0));
  return value;
}

// PLP and RTI: the pulled byte's B and bit 5 have no latch to land in.
inline void Cpu::setP(u8 value) { P = u8((value & ~flag::B) | flag::U); }

// CLI, SEI and PLP change I after the IRQ poll of their last cycle: the old
// I still decides before the next instruction.
inline void Cpu::setPWithIrqDelay(u8 value) {
  if ((P ^ value) & flag::I) {
    previousI_ = P & flag::I;
    attention_ |= kIDelayed;
  }
  setP(value);
}

inline void Cpu::addBinary(u8 value) {
  const unsigned sum = unsigned{A} + value + (P & flag::C);
  const unsigned overflow = ~(A ^ value) & (A ^ sum) & 0x80;
  P = u8((P & static_cast<u8>(~(flag::C | flag::V))) | (sum >> 8) | (overflow >> 1));
  A = setNZ(u8(sum));
}

// NMOS decimal addition: N and V come from the sum after the low digit is
// adjusted but before the high digit is, Z from the binary sum.
void Cpu::addDecimal(u8 value) {
  const unsigned carry = P & flag::C;
  unsigned low = (A & 0x0F) + (value & 0x0F) + carry;
  if (low >= 0x0A) low = ((low + 0x06) & 0x0F) + 0x10;
  unsigned sum = (A & 0xF0) + (value & 0xF0) + low;
  const unsigned overflow = ~(A ^ value) & (A ^ sum) & 0x80;
  const unsigned zero = u8(A + value + carry) == 0 ? flag::Z : 0;
  const unsigned flags = (sum & flag::N) | (overflow >> 1) | zero;
  if (sum >= 0xA0) sum += 0x60;
  P = u8((P & static_cast<u8>(~(flag::C | flag::Z | flag::V | flag::N))) | flags |
         (sum >= 0x100 ? flag::C : 0));
  A = u8(sum);
}

inline void Cpu::algorithmADC(u8 value) {
  if (P & flag::D) [[unlikely]]
    return addDecimal(value);
  addBinary(value);
}

// NMOS decimal subtraction: all four flags are those of the binary one.
inline void Cpu::algorithmSBC(u8 value) {
  if (!(P & flag::D)) [[likely]]
    return addBinary(u8(~value));
  const int borrow = (P & flag::C) ? 0 : 1;
  int low = (A & 0x0F) - (value & 0x0F) - borrow;
  if (low < 0) low = ((low - 0x06) & 0x0F) - 0x10;
  int result = (A & 0xF0) - (value & 0xF0) + low;
  if (result < 0) result -= 0x60;
  addBinary(u8(~value));
  A = u8(result);
}

inline void Cpu::algorithmAND(u8 value) { A = setNZ(A & value); }
inline void Cpu::algorithmORA(u8 value) { A = setNZ(A | value); }
inline void Cpu::algorithmEOR(u8 value) { A = setNZ(A ^ value); }

// BIT copies bits 7 and 6 of memory into N and V.
inline void Cpu::algorithmBIT(u8 value) {
  P = u8((P & ~(flag::N | flag::V | flag::Z)) | (value & (flag::N | flag::V)) |
         ((A & value) == 0 ? flag::Z : 0));
}

inline void Cpu::algorithmCompare(u8 reg, u8 value) {
  P = u8((P & ~flag::C) | (reg >= value ? flag::C : 0));
  setNZ(u8(reg - value));
}

inline u8 Cpu::algorithmASL(u8 value) {
  P = u8((P & ~flag::C) | value >> 7);
  return setNZ(u8(value << 1));
}

inline u8 Cpu::algorithmLSR(u8 value) {
  P = u8((P & ~flag::C) | (value & 1));
  return setNZ(value >> 1);
}

inline u8 Cpu::algorithmROL(u8 value) {
  const u8 carry = P & flag::C;
  P = u8((P & ~flag::C) | value >> 7);
  return setNZ(u8(value << 1 | carry));
}

inline u8 Cpu::algorithmROR(u8 value) {
  const u8 carry = P & flag::C;
  P = u8((P & ~flag::C) | (value & 1));
  return setNZ(u8(value >> 1 | carry << 7));
}

inline u8 Cpu::algorithmINC(u8 value) { return setNZ(u8(value + 1)); }
inline u8 Cpu::algorithmDEC(u8 value) { return setNZ(u8(value - 1)); }

// ---- instructions ---------------------------------------------------------

// Read-modify-write: the chip writes the byte back unchanged in the cycle
// it computes the result, then writes the result.
template <u8 (Cpu::*algorithm)(u8)>
inline void Cpu::modify(u16 address) {
  cycles_ -= 2;
  const u8 value = read(address);
  ++cycles_;
  write(address, value);
  ++cycles_;
  write(address, (this->*algorithm)(value));
}

// Taken: one cycle more, and one more again when the target lies in another
// page than the next instruction.
inline void Cpu::branch(bool taken) {
  const auto offset = static_cast<std::int8_t>(fetch());
  if (!taken) return;
  const u16 target = u16(PC + offset);
  const bool crossed = ((PC ^ target) & 0xFF00) != 0;
  cycles_ += 1 + crossed;
  // Without a page crossing the chip skips the poll of the last cycle.
  if (!crossed) quietBranchEnd_ = cycles_ + 1;
  PC = target;
}

// BRK skips the byte after it: the pushed address is its own plus two.
// The vector is chosen only when it is fetched: an NMI that came while BRK
// pushed takes the BRK through the NMI vector, B set in the pushed P, and
// is spent (the NMOS chip's collision).
inline void Cpu::instructionBRK() {
  entryStart_ = cycles_ - 6;
  entryEnd_ = cycles_ + 1;
  ++PC;
  push(u8(PC >> 8));
  push(u8(PC));
  push(P | flag::B | flag::U);
  P |= flag::I;
  PC = read16(entryVector(kIrqVector));
}

// JSR pushes the address of its own last byte, which it reads after pushing.
inline void Cpu::instructionJSR() {
  const u16 low = fetch();
  push(u8(PC >> 8));
  push(u8(PC));
  PC = u16(low | read(PC) << 8);
}

inline void Cpu::instructionRTS() {
  const u16 low = pull();
  PC = u16((low | pull() << 8) + 1);
}

// RTI restores I at once: an IRQ waiting behind it is taken right after.
inline void Cpu::instructionRTI() {
  setP(pull());
  const u16 low = pull();
  PC = u16(low | pull() << 8);
}

// The pointer's high byte comes from the start of the same page when the
// pointer sits at $xxFF.
inline void Cpu::instructionJMPIndirect() {
  const u16 pointer = fetch16();
  const u16 low = read(pointer);
  PC = u16(low | read(u16((pointer & 0xFF00) | u8(pointer + 1))) << 8);
}

void Cpu::jam() {
  --PC;
  attention_ |= kJammed;
}

// The base cycles of each opcode (2 for the jams); page crossings and
// taken branches add theirs on the way.
constexpr std::array<u8, 256> kBaseCycles = {
    7, 6, 2, 2, 2, 3, 5, 2, 3, 2, 2, 2, 2, 4, 6, 2,  // $00
    2, 5, 2, 2, 2, 4, 6, 2, 2, 4, 2, 2, 2, 4, 7, 2,  // $10
    6, 6, 2, 2, 3, 3, 5, 2, 4, 2, 2, 2, 4, 4, 6, 2,  // $20
    2, 5, 2, 2, 2, 4, 6, 2, 2, 4, 2, 2, 2, 4, 7, 2,  // $30
    6, 6, 2, 2, 2, 3, 5, 2, 3, 2, 2, 2, 3, 4, 6, 2,  // $40
    2, 5, 2, 2, 2, 4, 6, 2, 2, 4, 2, 2, 2, 4, 7, 2,  // $50
    6, 6, 2, 2, 2, 3, 5, 2, 4, 2, 2, 2, 5, 4, 6, 2,  // $60
    2, 5, 2, 2, 2, 4, 6, 2, 2, 4, 2, 2, 2, 4, 7, 2,  // $70
    2, 6, 2, 2, 3, 3, 3, 2, 2, 2, 2, 2, 4, 4, 4, 2,  // $80
    2, 6, 2, 2, 4, 4, 4, 2, 2, 5, 2, 2, 2, 5, 2, 2,  // $90
    2, 6, 2, 2, 3, 3, 3, 2, 2, 2, 2, 2, 4, 4, 4, 2,  // $A0
    2, 5, 2, 2, 4, 4, 4, 2, 2, 4, 2, 2, 4, 4, 4, 2,  // $B0
    2, 6, 2, 2, 3, 3, 5, 2, 2, 2, 2, 2, 4, 4, 6, 2,  // $C0
    2, 5, 2, 2, 2, 4, 6, 2, 2, 4, 2, 2, 2, 4, 7, 2,  // $D0
    2, 6, 2, 2, 3, 3, 5, 2, 2, 2, 2, 2, 4, 4, 6, 2,  // $E0
    2, 5, 2, 2, 2, 4, 6, 2, 2, 4, 2, 2, 2, 4, 7, 2,  // $F0
};

// The cycles of each opcode that write (bit n: cycle n): RDY stops the CPU
// only in a read cycle. Stores write last, read-modify-writes in their last
// two cycles, PHA and PHP in their third, JSR pushes in its fourth and
// fifth, BRK (and an interrupt's entry) in its third to fifth.
constexpr std::array<u8, 256> kWriteCycles = [] {
  std::array<u8, 256> writes{};
  for (int op : {0x81, 0x84, 0x85, 0x86, 0x8C, 0x8D, 0x8E, 0x91, 0x94, 0x95, 0x96, 0x99, 0x9D})
    writes[std::size_t(op)] = u8(1 << (kBaseCycles[std::size_t(op)] - 1));
  for (int op : {0x06, 0x0E, 0x16, 0x1E, 0x26, 0x2E, 0x36, 0x3E, 0x46, 0x4E, 0x56, 0x5E,
                 0x66, 0x6E, 0x76, 0x7E, 0xC6, 0xCE, 0xD6, 0xDE, 0xE6, 0xEE, 0xF6, 0xFE})
    writes[std::size_t(op)] = u8(3 << (kBaseCycles[std::size_t(op)] - 2));
  writes[0x08] = writes[0x48] = 0x04;
  writes[0x20] = 0x18;
  writes[0x00] = kEntryWrites;
  return writes;
}();

// One flat switch, one line an opcode, and long on purpose: it becomes one
// jump table with every case inlined. A table of handler functions ran the
// functional test at about 55 % of its speed (an indirect call each
// instruction), and families split off into functions of their own would
// each still be a table of one-line cases. While it runs, cycles_ stands on
// the instruction's last cycle, where its data access happens.
// NOLINTNEXTLINE(readability-function-size)
inline void Cpu::execute(u8 opcode) {
  switch (opcode) {
    case 0x00: instructionBRK(); return;
    case 0x01: algorithmORA(read(addressIndirectX())); return;
    case 0x05: algorithmORA(read(addressZeroPage())); return;
    case 0x06: modify<&Cpu::algorithmASL>(addressZeroPage()); return;
    case 0x08: push(P | flag::B | flag::U); return;
    case 0x09: algorithmORA(fetch()); return;
    case 0x0A: A = algorithmASL(A); return;
    case 0x0D: algorithmORA(read(addressAbsolute())); return;
    case 0x0E: modify<&Cpu::algorithmASL>(addressAbsolute()); return;
    case 0x10: branch(!(P & flag::N)); return;
    case 0x11: algorithmORA(read(addressIndirectYRead())); return;
    case 0x15: algorithmORA(read(addressZeroPageX())); return;
    case 0x16: modify<&Cpu::algorithmASL>(addressZeroPageX()); return;
    case 0x18: P &= static_cast<u8>(~flag::C); return;
    case 0x19: algorithmORA(read(addressAbsoluteYRead())); return;
    case 0x1D: algorithmORA(read(addressAbsoluteXRead())); return;
    case 0x1E: modify<&Cpu::algorithmASL>(addressAbsoluteX()); return;
    case 0x20: instructionJSR(); return;
    case 0x21: algorithmAND(read(addressIndirectX())); return;
    case 0x24: algorithmBIT(read(addressZeroPage())); return;
    case 0x25: algorithmAND(read(addressZeroPage())); return;
    case 0x26: modify<&Cpu::algorithmROL>(addressZeroPage()); return;
    case 0x28: setPWithIrqDelay(pull()); return;
    case 0x29: algorithmAND(fetch()); return;
    case 0x2A: A = algorithmROL(A); return;
    case 0x2C: algorithmBIT(read(addressAbsolute())); return;
    case 0x2D: algorithmAND(read(addressAbsolute())); return;
    case 0x2E: modify<&Cpu::algorithmROL>(addressAbsolute()); return;
    case 0x30: branch(P & flag::N); return;
    case 0x31: algorithmAND(read(addressIndirectYRead())); return;
    case 0x35: algorithmAND(read(addressZeroPageX())); return;
    case 0x36: modify<&Cpu::algorithmROL>(addressZeroPageX()); return;
    case 0x38: P |= flag::C; return;
    case 0x39: algorithmAND(read(addressAbsoluteYRead())); return;
    case 0x3D: algorithmAND(read(addressAbsoluteXRead())); return;
    case 0x3E: modify<&Cpu::algorithmROL>(addressAbsoluteX()); return;
    case 0x40: instructionRTI(); return;
    case 0x41: algorithmEOR(read(addressIndirectX())); return;
    case 0x45: algorithmEOR(read(addressZeroPage())); return;
    case 0x46: modify<&Cpu::algorithmLSR>(addressZeroPage()); return;
    case 0x48: push(A); return;
    case 0x49: algorithmEOR(fetch()); return;
    case 0x4A: A = algorithmLSR(A); return;
    case 0x4C: PC = addressAbsolute(); return;
    case 0x4D: algorithmEOR(read(addressAbsolute())); return;
    case 0x4E: modify<&Cpu::algorithmLSR>(addressAbsolute()); return;
    case 0x50: branch(!(P & flag::V)); return;
    case 0x51: algorithmEOR(read(addressIndirectYRead())); return;
    case 0x55: algorithmEOR(read(addressZeroPageX())); return;
    case 0x56: modify<&Cpu::algorithmLSR>(addressZeroPageX()); return;
    case 0x58: setPWithIrqDelay(P & static_cast<u8>(~flag::I)); return;
    case 0x59: algorithmEOR(read(addressAbsoluteYRead())); return;
    case 0x5D: algorithmEOR(read(addressAbsoluteXRead())); return;
    case 0x5E: modify<&Cpu::algorithmLSR>(addressAbsoluteX()); return;
    case 0x60: instructionRTS(); return;
    case 0x61: algorithmADC(read(addressIndirectX())); return;
    case 0x65: algorithmADC(read(addressZeroPage())); return;
    case 0x66: modify<&Cpu::algorithmROR>(addressZeroPage()); return;
    case 0x68: A = setNZ(pull()); return;
    case 0x69: algorithmADC(fetch()); return;
    case 0x6A: A = algorithmROR(A); return;
    case 0x6C: instructionJMPIndirect(); return;
    case 0x6D: algorithmADC(read(addressAbsolute())); return;
    case 0x6E: modify<&Cpu::algorithmROR>(addressAbsolute()); return;
    case 0x70: branch(P & flag::V); return;
    case 0x71: algorithmADC(read(addressIndirectYRead())); return;
    case 0x75: algorithmADC(read(addressZeroPageX())); return;
    case 0x76: modify<&Cpu::algorithmROR>(addressZeroPageX()); return;
    case 0x78: setPWithIrqDelay(P | flag::I); return;
    case 0x79: algorithmADC(read(addressAbsoluteYRead())); return;
    case 0x7D: algorithmADC(read(addressAbsoluteXRead())); return;
    case 0x7E: modify<&Cpu::algorithmROR>(addressAbsoluteX()); return;
    case 0x81: write(addressIndirectX(), A); return;
    case 0x84: write(addressZeroPage(), Y); return;
    case 0x85: write(addressZeroPage(), A); return;
    case 0x86: write(addressZeroPage(), X); return;
    case 0x88: Y = setNZ(u8(Y - 1)); return;
    case 0x8A: A = setNZ(X); return;
    case 0x8C: write(addressAbsolute(), Y); return;
    case 0x8D: write(addressAbsolute(), A); return;
    case 0x8E: write(addressAbsolute(), X); return;
    case 0x90: branch(!(P & flag::C)); return;
    case 0x91: write(addressIndirectY(), A); return;
    case 0x94: write(addressZeroPageX(), Y); return;
    case 0x95: write(addressZeroPageX(), A); return;
    case 0x96: write(addressZeroPageY(), X); return;
    case 0x98: A = setNZ(Y); return;
    case 0x99: write(addressAbsoluteY(), A); return;
    case 0x9A: S = X; return;
    case 0x9D: write(addressAbsoluteX(), A); return;
    case 0xA0: Y = setNZ(fetch()); return;
    case 0xA1: A = setNZ(read(addressIndirectX())); return;
    case 0xA2: X = setNZ(fetch()); return;
    case 0xA4: Y = setNZ(read(addressZeroPage())); return;
    case 0xA5: A = setNZ(read(addressZeroPage())); return;
    case 0xA6: X = setNZ(read(addressZeroPage())); return;
    case 0xA8: Y = setNZ(A); return;
    case 0xA9: A = setNZ(fetch()); return;
    case 0xAA: X = setNZ(A); return;
    case 0xAC: Y = setNZ(read(addressAbsolute())); return;
    case 0xAD: A = setNZ(read(addressAbsolute())); return;
    case 0xAE: X = setNZ(read(addressAbsolute())); return;
    case 0xB0: branch(P & flag::C); return;
    case 0xB1: A = setNZ(read(addressIndirectYRead())); return;
    case 0xB4: Y = setNZ(read(addressZeroPageX())); return;
    case 0xB5: A = setNZ(read(addressZeroPageX())); return;
    case 0xB6: X = setNZ(read(addressZeroPageY())); return;
    case 0xB8: P &= static_cast<u8>(~flag::V); return;
    case 0xB9: A = setNZ(read(addressAbsoluteYRead())); return;
    case 0xBA: X = setNZ(S); return;
    case 0xBC: Y = setNZ(read(addressAbsoluteXRead())); return;
    case 0xBD: A = setNZ(read(addressAbsoluteXRead())); return;
    case 0xBE: X = setNZ(read(addressAbsoluteYRead())); return;
    case 0xC0: algorithmCompare(Y, fetch()); return;
    case 0xC1: algorithmCompare(A, read(addressIndirectX())); return;
    case 0xC4: algorithmCompare(Y, read(addressZeroPage())); return;
    case 0xC5: algorithmCompare(A, read(addressZeroPage())); return;
    case 0xC6: modify<&Cpu::algorithmDEC>(addressZeroPage()); return;
    case 0xC8: Y = setNZ(u8(Y + 1)); return;
    case 0xC9: algorithmCompare(A, fetch()); return;
    case 0xCA: X = setNZ(u8(X - 1)); return;
    case 0xCC: algorithmCompare(Y, read(addressAbsolute())); return;
    case 0xCD: algorithmCompare(A, read(addressAbsolute())); return;
    case 0xCE: modify<&Cpu::algorithmDEC>(addressAbsolute()); return;
    case 0xD0: branch(!(P & flag::Z)); return;
    case 0xD1: algorithmCompare(A, read(addressIndirectYRead())); return;
    case 0xD5: algorithmCompare(A, read(addressZeroPageX())); return;
    case 0xD6: modify<&Cpu::algorithmDEC>(addressZeroPageX()); return;
    case 0xD8: P &= static_cast<u8>(~flag::D); return;
    case 0xD9: algorithmCompare(A, read(addressAbsoluteYRead())); return;
    case 0xDD: algorithmCompare(A, read(addressAbsoluteXRead())); return;
    case 0xDE: modify<&Cpu::algorithmDEC>(addressAbsoluteX()); return;
    case 0xE0: algorithmCompare(X, fetch()); return;
    case 0xE1: algorithmSBC(read(addressIndirectX())); return;
    case 0xE4: algorithmCompare(X, read(addressZeroPage())); return;
    case 0xE5: algorithmSBC(read(addressZeroPage())); return;
    case 0xE6: modify<&Cpu::algorithmINC>(addressZeroPage()); return;
    case 0xE8: X = setNZ(u8(X + 1)); return;
    case 0xE9: algorithmSBC(fetch()); return;
    case 0xEA: return;
    case 0xEC: algorithmCompare(X, read(addressAbsolute())); return;
    case 0xED: algorithmSBC(read(addressAbsolute())); return;
    case 0xEE: modify<&Cpu::algorithmINC>(addressAbsolute()); return;
    case 0xF0: branch(P & flag::Z); return;
    case 0xF1: algorithmSBC(read(addressIndirectYRead())); return;
    case 0xF5: algorithmSBC(read(addressZeroPageX())); return;
    case 0xF6: modify<&Cpu::algorithmINC>(addressZeroPageX()); return;
    case 0xF8: P |= flag::D; return;
    case 0xF9: algorithmSBC(read(addressAbsoluteYRead())); return;
    case 0xFD: algorithmSBC(read(addressAbsoluteXRead())); return;
    case 0xFE: modify<&Cpu::algorithmINC>(addressAbsoluteX()); return;
    default: jam(); return;
  }
}

// ---- interrupts -----------------------------------------------------------

// An NMI seen by now takes over an IRQ or BRK entry's vector, and is spent.
inline u16 Cpu::entryVector(u16 vector) {
  if (vector == kIrqVector && (attention_ & kNmiPending)) {
    attention_ &= static_cast<u8>(~kNmiPending);
    return kNmiVector;
  }
  return vector;
}

void Cpu::interrupt(u16 vector) {
  if (attention_ & kRdyWindow) cycles_ += stall(7, kEntryWrites);
  entryStart_ = cycles_;
  push(u8(PC >> 8));
  push(u8(PC));
  push(u8((P & ~flag::B) | flag::U));
  P |= flag::I;
  cycles_ += 7;
  entryEnd_ = cycles_;
  PC = read16(entryVector(vector));
}

// RDY low from rdyFrom_ to rdyUntil_: the first read cycle of the next
// `length` cycles that falls in it waits until rdyUntil_ (writes go on, as
// the chip ignores RDY while it writes). The extra cycles, 0 when the window
// lies ahead or has passed.
u64 Cpu::stall(u8 length, u8 writes) {
  if (cycles_ >= rdyUntil_) {
    attention_ &= static_cast<u8>(~kRdyWindow);
    return 0;
  }
  if (cycles_ + length <= rdyFrom_) return 0;
  attention_ &= static_cast<u8>(~kRdyWindow);
  // Already inside: the last instruction's extra cycles (a taken branch, a
  // page crossing), all reads, began there; it waited at the first.
  if (cycles_ > rdyFrom_) return rdyUntil_ - rdyFrom_;
  for (u64 c = rdyFrom_; c < cycles_ + length; ++c)
    if (!((writes >> (c - cycles_)) & 1)) return rdyUntil_ - c;
  // Only writes left: the next opcode fetch waits.
  rdyFrom_ = cycles_ + length;
  attention_ |= kRdyWindow;
  return 0;
}

// The rare cases, found before the opcode fetch: a jam, an NMI or IRQ to
// take, RDY held low. The chip polls its interrupt inputs in the next to
// last cycle of an instruction (the second of a taken branch that stays in
// its page), so a line that falls later waits one more instruction; an
// entry polls nothing. True when an interrupt's entry ran instead.
bool Cpu::attend() {
  if (attention_ & kJammed) {
    cycles_ += 1;
    return true;
  }
  const u64 polled = cycles_ - (cycles_ == quietBranchEnd_ ? 1 : 0);
  if (attention_ & kNmiPending) {
    const bool lateInEntry = cycles_ == entryEnd_ && nmiReady_ >= entryStart_ + 2;
    if (nmiReady_ <= polled && !lateInEntry) {
      attention_ &= static_cast<u8>(~(kNmiPending | kIDelayed));
      interrupt(kNmiVector);
      return true;
    }
  }
  const bool masked = (attention_ & kIDelayed) ? previousI_ : (P & flag::I);
  attention_ &= static_cast<u8>(~kIDelayed);
  if ((attention_ & kIrqLine) && !masked && irqReady_ <= polled) {
    interrupt(kIrqVector);
    return true;
  }
  if (attention_ & kRdyWindow) {
    const u8 opcode = read(PC);
    cycles_ += stall(kBaseCycles[opcode], kWriteCycles[opcode]);
  }
  return false;
}

void Cpu::irq(bool level) { irq(level, 0); }

void Cpu::irq(bool level, u64 since) {
  if (!level) {
    attention_ &= static_cast<u8>(~kIrqLine);
    return;
  }
  attention_ |= kIrqLine;
  irqReady_ = since == 0 ? 0 : since + 2;
}

void Cpu::nmi() {
  attention_ |= kNmiPending;
  nmiReady_ = 0;
}

// An edge in the first cycles of the entry that has just run took over its
// vector: fetch the NMI vector in its place.
void Cpu::nmi(u64 at) {
  if (cycles_ == entryEnd_ && at >= entryStart_ && at <= entryStart_ + kHijackCycles &&
      PC == read16(kIrqVector)) {
    PC = read16(kNmiVector);
    return;
  }
  attention_ |= kNmiPending;
  nmiReady_ = at + 2;
}

void Cpu::halt(u64 from, u64 until) {
  rdyFrom_ = from;
  rdyUntil_ = until;
  if (until > cycles_) attention_ |= kRdyWindow;
  else attention_ &= static_cast<u8>(~kRdyWindow);
}

void Cpu::reset() {
  attention_ &= kIrqLine;
  S = u8(S - 3);
  P = u8((P & ~flag::B) | flag::U | flag::I);
  PC = read16(kResetVector);
  cycles_ += 7;
}

// ---- running --------------------------------------------------------------

inline void Cpu::instruction() {
  const u8 opcode = fetch();
  cycles_ += kBaseCycles[opcode] - 1u;
  execute(opcode);
  ++cycles_;
}

u32 Cpu::step() {
  const u64 before = cycles_;
  if (attention_) [[unlikely]] {
    if (attend()) return u32(cycles_ - before);
  }
  instruction();
  return u32(cycles_ - before);
}

u64 Cpu::run(u64 cycles) {
  const u64 start = cycles_;
  const u64 end = start + cycles;
  while (cycles_ < end) {
    if (attention_) [[unlikely]] {
      if (attention_ & kJammed) {
        cycles_ = end;
        break;
      }
      if (attend()) continue;
    }
    instruction();
  }
  return cycles_ - start;
}

}  // namespace tavro::sim
