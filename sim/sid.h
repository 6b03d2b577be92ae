// The SID as programs read it: voice 3's oscillator (OSC3, $D41B) and
// envelope (ENV3, $D41C), and the paddle inputs ($D419/$D41A, $FF with
// nothing attached). It makes no sound. The other registers are write
// only and read 0 here.
//
// Voice 3's 24-bit phase accumulator adds the frequency each cycle; OSC3
// is the top 8 bits of the waveform chosen in its control register:
// triangle, sawtooth, pulse (against the 12-bit pulse width) or noise (a
// 23-bit shift register clocked when the accumulator's bit 19 rises, read
// from 8 of its taps), more than one ANDed together. The test bit holds
// the accumulator at 0 and fills the shift register with ones. Hard sync
// and ring modulation (which need voices 1 and 2) are not modelled. The
// envelope climbs, falls to the sustain level and is released at the ADSR
// rates, the fall slowed at low levels as the chip's does. Like the other
// chips it is told the time at each access and steps lazily.
#pragma once

#include <array>

#include "platform/widths.h"

namespace tavro::sim {

class Sid {
 public:
  Sid() { reset(); }
  void reset();

  u8 read(u8 reg, u64 now);  // registers $00-$1F (the chip repeats them)
  void write(u8 reg, u8 value, u64 now);

 private:
  enum class Phase : u8 { kAttack, kDecay, kRelease };
  void advance(u64 now);
  void run_oscillator(u64 cycles);
  void run_envelope(u64 cycles);
  u32 rate_period() const;
  u8 waveform() const;

  std::array<u8, 32> regs_{};
  u64 last_ = 0;          // the cycle it was stepped to
  u32 accumulator_ = 0;   // voice 3, 24 bits
  u32 noise_ = 0x7FFFFF;  // 23 bits
  u8 envelope_ = 0;
  Phase phase_ = Phase::kRelease;
  u32 rate_count_ = 0;  // cycles toward the next envelope step
};

}  // namespace tavro::sim
