// A 6526's time-of-day clock: tenths, seconds, minutes and hours in BCD
// (hours 1-12, bit 7 PM), counted from the 50 Hz mains input of a PAL C64
// through a divider of 5 (CRA bit 7 set) or 6 (clear, meant for 60 Hz).
// Reading the hours latches all four until the tenths are read; writing the
// hours stops the clock until the tenths are written; writing 12 as the
// clock's hour turns AM into PM and back, as the chip does (the alarm's
// hour is kept as written). When the time equals
// the alarm, the owner's ICR bit 2 is raised.
#pragma once

#include <array>

#include "platform/widths.h"

namespace tavro::sim {

class TodClock {
 public:
  void reset();

  // The next input pulse at or after now, and the pulses up to `now`;
  // true when a tick of the clock made the time equal the alarm.
  u64 next_pulse() const { return next_pulse_; }
  bool advance(u64 now, bool fifty_hz);

  u8 read(u8 reg);  // 0 tenths, 1 seconds, 2 minutes, 3 hours
  // Writes the clock, or the alarm when `alarm`; true when the time now
  // equals the alarm.
  bool write(u8 reg, u8 value, bool alarm);

 private:
  void tick();
  bool at_alarm() const { return time_ == alarm_; }

  std::array<u8, 4> time_{};
  std::array<u8, 4> alarm_{};
  std::array<u8, 4> latch_{};
  bool latched_ = false;
  bool stopped_ = true;  // from reset until the tenths are written
  int divider_ = 0;      // input pulses since the last tenth
  u64 pulse_ = 0;        // pulses since power-on
  u64 next_pulse_ = 0;   // the cycle of the next one
};

}  // namespace tavro::sim
