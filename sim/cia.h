// A 6526 CIA: two 8-bit ports with their direction registers, timers A and
// B, and the interrupt control register. Like the VIC it is told the time:
// advance(now) before each register access and whenever next_event() has
// passed. The owner wires the ports (what an input line reads) and the
// interrupt line (CIA 1 drives IRQ, CIA 2 NMI). The time-of-day clock runs
// from the 50 Hz input (sim/tod.h); the serial shift register keeps what is
// written and does not run.
#pragma once

#include <array>
#include <limits>

#include "platform/widths.h"
#include "sim/tod.h"

namespace tavro::sim {

class Cia {
 public:
  Cia() { reset(); }
  void reset();

  // Registers 0-15 (the chip repeats them through its 256 bytes). Port
  // reads are the owner's: it combines port_*_output() with its inputs.
  u8 read(u8 reg, u64 now);
  void write(u8 reg, u8 value, u64 now);

  void advance(u64 now) {
    if (now >= next_event_) run_timers(now);
  }
  u64 next_event() const { return next_event_; }
  bool interrupt() const { return (flags_ & mask_) != 0; }
  // The cycle the interrupt output went active (while interrupt()).
  u64 interrupt_since() const { return irq_since_; }

  // The port lines as the chip drives them: outputs as latched, inputs high.
  u8 port_a_output() const { return static_cast<u8>(pra_ | ~ddra_); }
  u8 port_b_output() const { return static_cast<u8>(prb_ | ~ddrb_); }
  u8 port_a_latch() const { return pra_; }
  u8 port_b_latch() const { return prb_; }
  u8 direction_a() const { return ddra_; }
  u8 direction_b() const { return ddrb_; }

  u16 timer_a(u64 now) const { return timers_[0].value(now); }
  u16 timer_b(u64 now) const { return timers_[1].value(now); }

 private:
  static constexpr u64 kNever = std::numeric_limits<u64>::max();
  struct Timer {
    u16 latch = 0xFFFF;
    u16 counter = 0xFFFF;  // the value at cycle `base`
    u64 base = 0;
    u8 control = 0;
    bool started_at_zero = false;
    bool counts_cycles() const;
    bool counts_a() const;
    // It holds `counter` until the cycle `base`, then counts down one a
    // cycle; in the cycle it would reach 0 it shows the latch again.
    // A timer started at 0 underflows a cycle sooner, once.
    u64 underflow_at() const {
      return counts_cycles() ? base + counter - (started_at_zero ? 1 : 0) : kNever;
    }
    u16 value(u64 now) const { return counts_cycles() ? value_while_running(now) : counter; }
    u16 value_while_running(u64 now) const {
      return now > base ? static_cast<u16>(counter - (now - base)) : counter;
    }
  };
  void run_timers(u64 now);
  void underflow(int which, u64 at);
  void schedule();
  void set_control(int which, u8 value, u64 now);

  u8 pra_ = 0, prb_ = 0, ddra_ = 0, ddrb_ = 0;
  std::array<Timer, 2> timers_{};
  std::array<u8, 16> other_{};  // the serial data register
  TodClock tod_;
  void raise(u8 flag, u64 at);

  u64 irq_since_ = 0;
  u8 flags_ = 0;  // ICR bits seen
  u8 mask_ = 0;   // ICR bits enabled
  u64 next_event_ = kNever;
};

}  // namespace tavro::sim
