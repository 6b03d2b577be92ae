#include "sim/cia.h"

#include <algorithm>

namespace tavro::sim {

namespace {
constexpr u8 kStart = 0x01;
constexpr u8 kOneShot = 0x08;
constexpr u8 kLoad = 0x10;
constexpr u8 kTodFiftyHz = 0x80;   // CRA bit 7
constexpr u8 kAlarmWrites = 0x80;  // CRB bit 7
constexpr u8 kAlarmFlag = 0x04;
// A started timer holds its value for this many cycles after the write
// before it counts, and a stopped one counts on for kStopDelay more (as a
// real 6526 and x64sc show it).
constexpr u64 kStartDelay = 3;
constexpr u64 kStopDelay = 2;
// The 6526 of the first C64s pulls its interrupt line a cycle after the
// flag is set (the 6526A/8521 of the C64C in the same cycle).
constexpr u64 kIrqDelay = 1;
}  // namespace

// Timer A counts the clock unless bit 5 picks the CNT pin (which nothing
// drives here); timer B counts the clock (mode 00) or timer A's underflows
// (modes 10 and 11).
bool Cia::Timer::counts_cycles() const { return (control & kStart) && (control & 0x60) == 0; }
bool Cia::Timer::counts_a() const { return (control & kStart) && (control & 0x40); }

void Cia::reset() {
  pra_ = prb_ = ddra_ = ddrb_ = 0;
  timers_ = {};
  other_.fill(0);
  tod_.reset();
  flags_ = mask_ = 0;
  next_event_ = kNever;
}

void Cia::schedule() {
  next_event_ = std::min({timers_[0].underflow_at(), timers_[1].underflow_at(), tod_.next_pulse()});
}

void Cia::run_timers(u64 now) {
  while (next_event_ <= now) {
    const u64 at = next_event_;
    if (timers_[0].underflow_at() == at) underflow(0, at);
    if (timers_[1].underflow_at() == at) underflow(1, at);
    if (tod_.next_pulse() == at && tod_.advance(at, timers_[0].control & kTodFiftyHz))
      raise(kAlarmFlag, at);
    schedule();
  }
}

void Cia::underflow(int which, u64 at) {
  Timer& t = timers_[static_cast<std::size_t>(which)];
  t.counter = t.latch;
  t.base = at + 1;
  t.started_at_zero = false;
  raise(static_cast<u8>(1 << which), at);
  if (t.control & kOneShot) t.control &= static_cast<u8>(~kStart);
  if (which == 0) {
    Timer& b = timers_[1];
    if (b.counts_a()) {
      if (b.counter == 0) underflow(1, at);
      else --b.counter;
    }
  }
}

void Cia::raise(u8 flag, u64 at) {
  const bool was = interrupt();
  flags_ |= flag;
  if (!was && interrupt()) irq_since_ = at + kIrqDelay;
}

u8 Cia::read(u8 reg, u64 now) {
  advance(now);
  switch (reg & 0x0F) {
    case 0x0: return pra_;
    case 0x1: return prb_;
    case 0x2: return ddra_;
    case 0x3: return ddrb_;
    case 0x4: return static_cast<u8>(timers_[0].value(now) & 0xFF);
    case 0x5: return static_cast<u8>(timers_[0].value(now) >> 8);
    case 0x6: return static_cast<u8>(timers_[1].value(now) & 0xFF);
    case 0x7: return static_cast<u8>(timers_[1].value(now) >> 8);
    case 0xD: {
      // Reading clears what was seen and lets go of the interrupt line.
      u8 value = static_cast<u8>(flags_ | (interrupt() ? 0x80 : 0));
      flags_ = 0;
      return value;
    }
    case 0x8:
    case 0x9:
    case 0xA:
    case 0xB: return tod_.read(static_cast<u8>((reg & 0x0F) - 0x8));
    case 0xE: return static_cast<u8>(timers_[0].control & ~kLoad);
    case 0xF: return static_cast<u8>(timers_[1].control & ~kLoad);
    default: return other_[reg & 0x0F];
  }
}

void Cia::set_control(int which, u8 value, u64 now) {
  Timer& t = timers_[static_cast<std::size_t>(which)];
  const bool was = t.counts_cycles();
  u16 current = t.value(now);
  const u64 held_until = t.base;
  const u64 underflow = t.underflow_at();
  t.control = static_cast<u8>(value & ~kLoad);
  if (was && !t.counts_cycles() && underflow > now)  // it counts on a little
    current = t.value_while_running(std::min(now + kStopDelay, underflow - 1));
  t.counter = (value & kLoad) ? t.latch : current;
  if (!was || (value & kLoad)) {
    t.base = now + kStartDelay;
    t.started_at_zero = t.counter == 0;
  } else {
    t.base = std::max(now, held_until);
  }
}

void Cia::write(u8 reg, u8 value, u64 now) {
  advance(now);
  switch (reg & 0x0F) {
    case 0x0: pra_ = value; break;
    case 0x1: prb_ = value; break;
    case 0x2: ddra_ = value; break;
    case 0x3: ddrb_ = value; break;
    case 0x4:
    case 0x6: {
      Timer& t = timers_[(reg & 0x0F) == 0x4 ? 0 : 1];
      t.latch = static_cast<u16>((t.latch & 0xFF00) | value);
      break;
    }
    case 0x5:
    case 0x7: {
      // The high byte loads a stopped timer from the latch.
      Timer& t = timers_[(reg & 0x0F) == 0x5 ? 0 : 1];
      t.latch = static_cast<u16>((t.latch & 0x00FF) | value << 8);
      if (!(t.control & kStart)) {
        t.counter = t.latch;
        t.base = now;
      }
      break;
    }
    case 0xD: {
      const bool was = interrupt();
      if (value & 0x80) mask_ |= value & 0x1F;
      else mask_ &= static_cast<u8>(~value);
      if (!was && interrupt()) irq_since_ = now + kIrqDelay;
      break;
    }
    case 0x8:
    case 0x9:
    case 0xA:
    case 0xB:
      if (tod_.write(static_cast<u8>((reg & 0x0F) - 0x8), value, timers_[1].control & kAlarmWrites))
        raise(kAlarmFlag, now);
      break;
    case 0xE: set_control(0, value, now); break;
    case 0xF: set_control(1, value, now); break;
    default: other_[reg & 0x0F] = value;
  }
  schedule();
}

}  // namespace tavro::sim
