#include "sim/tod.h"

namespace tavro::sim {

namespace {

constexpr u64 kPalCycles = 985248;  // a second of the PAL C64's clock
constexpr u64 kMainsHz = 50;

constexpr u64 pulse_cycle(u64 pulse) { return pulse * kPalCycles / kMainsHz; }

// One more in BCD within [first, last]; true when it went round.
bool bcd_step(u8& value, u8 first, u8 last) {
  if (value == last) {
    value = first;
    return true;
  }
  value = static_cast<u8>((value & 0x0F) == 9 ? (value & 0xF0) + 0x10 : value + 1);
  return false;
}

}  // namespace

void TodClock::reset() {
  time_ = {0, 0, 0, 1};  // 1:00:00.0 AM, stopped
  alarm_ = {0, 0, 0, 0};
  latched_ = false;
  stopped_ = true;
  divider_ = 0;
  pulse_ = 0;
  next_pulse_ = pulse_cycle(1);
}

void TodClock::tick() {
  if (!bcd_step(time_[0], 0, 9)) return;
  if (!bcd_step(time_[1], 0, 0x59)) return;
  if (!bcd_step(time_[2], 0, 0x59)) return;
  u8 hour = time_[3] & 0x1F;
  const u8 pm = time_[3] & 0x80;
  if (hour == 0x11) time_[3] = static_cast<u8>(0x12 | (pm ^ 0x80));
  else if (hour == 0x12) time_[3] = static_cast<u8>(0x01 | pm);
  else {
    bcd_step(hour, 1, 0x12);
    time_[3] = static_cast<u8>(hour | pm);
  }
}

bool TodClock::advance(u64 now, bool fifty_hz) {
  bool alarm = false;
  while (next_pulse_ <= now) {
    ++pulse_;
    next_pulse_ = pulse_cycle(pulse_ + 1);
    if (stopped_) continue;
    if (++divider_ < (fifty_hz ? 5 : 6)) continue;
    divider_ = 0;
    tick();
    alarm |= at_alarm();
  }
  return alarm;
}

u8 TodClock::read(u8 reg) {
  reg &= 3;
  if (reg == 3 && !latched_) {
    latch_ = time_;
    latched_ = true;
  }
  const u8 value = latched_ ? latch_[reg] : time_[reg];
  if (reg == 0) latched_ = false;
  return value;
}

bool TodClock::write(u8 reg, u8 value, bool alarm) {
  constexpr u8 kBits[4] = {0x0F, 0x7F, 0x7F, 0x9F};
  reg &= 3;
  value &= kBits[reg];
  if (alarm) {
    alarm_[reg] = value;
    return at_alarm();
  }
  if (reg == 3 && (value & 0x1F) == 0x12) value ^= 0x80;
  time_[reg] = value;
  if (reg == 3) stopped_ = true;
  if (reg == 0) {
    stopped_ = false;
    divider_ = 0;
  }
  return at_alarm();
}

}  // namespace tavro::sim
