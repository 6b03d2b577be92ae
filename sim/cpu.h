// The NMOS 6502 of the virtual C64: the 151 documented opcodes with their
// cycle counts, decimal mode as the NMOS chip computes it, IRQ, NMI and RESET.
//
// It works a whole instruction at a time. The bus accesses that carry data
// happen in the chip's order, and a read-modify-write writes the unmodified
// byte before the result, as the chip does (I/O registers see both writes).
// The dummy reads of the idle cycles are left out. While an instruction
// runs, cycles() stands on the cycle of its data access (its last cycle; a
// read-modify-write's read and writes in its last three), so the chips see
// an I/O access at the cycle the chip makes it.
//
// Interrupts are taken where the chip takes them: the inputs are polled in
// the next to last cycle of each instruction, so a line that falls in the
// last cycle waits one more instruction; a taken branch that stays in its
// page polls in its second cycle only; an NMI edge in the first cycles of
// an IRQ or BRK entry takes over the vector. The caller says when a line
// fell (irq(level, since), nmi(at)).
//
// The 105 undocumented opcodes jam the CPU, as the twelve KIL opcodes do on
// the real chip: PC stays on the opcode, jammed() turns true, time still
// passes, and only reset() starts it again.
#pragma once

#include "platform/widths.h"
#include "sim/bus.h"

namespace tavro::sim {

// The bits of P.
namespace flag {
inline constexpr u8 C = 0x01;  // carry
inline constexpr u8 Z = 0x02;  // zero
inline constexpr u8 I = 0x04;  // IRQ disable
inline constexpr u8 D = 0x08;  // decimal
inline constexpr u8 B = 0x10;  // set only in the copy BRK and PHP push
inline constexpr u8 U = 0x20;  // unused, reads as 1
inline constexpr u8 V = 0x40;  // overflow
inline constexpr u8 N = 0x80;  // negative
}  // namespace flag

inline constexpr u16 kNmiVector = 0xFFFA;
inline constexpr u16 kResetVector = 0xFFFC;
inline constexpr u16 kIrqVector = 0xFFFE;  // IRQ and BRK

class Cpu {
 public:
  explicit Cpu(Bus& bus) : bus_(bus) {}

  // The RESET sequence: S steps down by three without writing, I is set, PC
  // comes from $FFFC. 7 cycles. Clears a jam and a pending NMI.
  void reset();
  // One instruction, or the entry into a pending interrupt (7 cycles): the
  // cycles it took. A jammed CPU lets one cycle pass.
  u32 step();
  // Whole instructions until at least `cycles` have passed: the cycles run,
  // which may exceed `cycles` by the rest of the last instruction.
  u64 run(u64 cycles);
  // The level of the IRQ input, true while any source pulls it, pulled
  // since the cycle `since` (0: long enough to be seen by the next poll). It
  // is taken between instructions while I is clear.
  void irq(bool level);
  void irq(bool level, u64 since);
  // An edge on the NMI input (in the cycle `at`, or long enough ago): taken
  // before the next instruction, whatever I.
  void nmi();
  void nmi(u64 at);
  // RDY held low from the cycle `from` until `until` (the VIC's Bad Line):
  // the first read cycle in that time waits until `until`. A window that
  // has passed (halt(0, 0)) takes back one not yet reached.
  void halt(u64 from, u64 until);

  u64 cycles() const { return cycles_; }
  bool jammed() const { return attention_ & kJammed; }

  u8 A = 0;
  u8 X = 0;
  u8 Y = 0;
  u8 S = 0;                  // RESET takes it to $FD from power-on
  u8 P = flag::U | flag::I;  // U always set and B always clear here: the chip has no such latches
  u16 PC = 0;

 private:
  // Reasons for step() to look past the next opcode.
  static constexpr u8 kIrqLine = 0x01;
  static constexpr u8 kNmiPending = 0x02;
  static constexpr u8 kIDelayed = 0x04;  // I changed by CLI, SEI or PLP in the last instruction
  static constexpr u8 kJammed = 0x08;
  static constexpr u8 kRdyWindow = 0x10;  // a halt() lies ahead

  // memory
  u8 read(u16 address);
  void write(u16 address, u8 value);
  u8 fetch();
  u16 fetch16();
  u16 read16(u16 address);
  u16 readZeroPage16(u8 address);
  void push(u8 value);
  u8 pull();

  // addresses
  u16 addressZeroPage();
  u16 addressZeroPageX();
  u16 addressZeroPageY();
  u16 addressAbsolute();
  u16 addressAbsoluteX();
  u16 addressAbsoluteY();
  u16 addressAbsoluteXRead();
  u16 addressAbsoluteYRead();
  u16 addressIndirectX();
  u16 addressIndirectY();
  u16 addressIndirectYRead();
  u16 addressIndexed(u16 base, u8 index);
  u16 addressIndexedRead(u16 base, u8 index);

  // algorithms
  u8 setNZ(u8 value);
  void setP(u8 value);
  void setPWithIrqDelay(u8 value);
  void algorithmADC(u8 value);
  void algorithmSBC(u8 value);
  void algorithmAND(u8 value);
  void algorithmORA(u8 value);
  void algorithmEOR(u8 value);
  void algorithmBIT(u8 value);
  void algorithmCompare(u8 reg, u8 value);
  u8 algorithmASL(u8 value);
  u8 algorithmLSR(u8 value);
  u8 algorithmROL(u8 value);
  u8 algorithmROR(u8 value);
  u8 algorithmINC(u8 value);
  u8 algorithmDEC(u8 value);
  void addBinary(u8 value);
  void addDecimal(u8 value);

  // instructions
  void instruction();
  void execute(u8 opcode);
  template <u8 (Cpu::*algorithm)(u8)>
  void modify(u16 address);
  void branch(bool taken);
  void instructionBRK();
  void instructionJSR();
  void instructionRTS();
  void instructionRTI();
  void instructionJMPIndirect();
  void jam();

  // interrupts
  bool attend();
  void interrupt(u16 vector);
  u16 entryVector(u16 vector);
  u64 stall(u8 length, u8 writes);

  Bus& bus_;
  u64 cycles_ = 0;
  u8 attention_ = 0;                // kIrqLine | kNmiPending | kIDelayed | kJammed | kRdyWindow
  u8 previousI_ = 0;                // the I flag that gates IRQ until one more instruction has run
  u64 irqReady_ = 0;                // the first cycle count at which a poll sees the IRQ line
  u64 nmiReady_ = 0;                // the same for the pending NMI edge
  u64 quietBranchEnd_ = ~u64{0};    // where the last taken branch in its page ended
  u64 entryStart_ = ~u64{0};        // the last IRQ, NMI or BRK entry: its first cycle
  u64 entryEnd_ = ~u64{0};          // and the cycle count after it
  u64 rdyFrom_ = 0, rdyUntil_ = 0;  // the halt() to come
};

}  // namespace tavro::sim
