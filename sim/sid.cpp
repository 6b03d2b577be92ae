#include "sim/sid.h"

namespace tavro::sim {

namespace {

constexpr u8 kFrequencyLow = 0x0E;  // voice 3's registers
constexpr u8 kFrequencyHigh = 0x0F;
constexpr u8 kPulseLow = 0x10;
constexpr u8 kPulseHigh = 0x11;
constexpr u8 kControl = 0x12;
constexpr u8 kAttackDecay = 0x13;
constexpr u8 kSustainRelease = 0x14;
constexpr u8 kPaddleX = 0x19;
constexpr u8 kPaddleY = 0x1A;
constexpr u8 kOsc3 = 0x1B;
constexpr u8 kEnv3 = 0x1C;

constexpr u8 kGate = 0x01;
constexpr u8 kTest = 0x08;
constexpr u8 kTriangle = 0x10;
constexpr u8 kSawtooth = 0x20;
constexpr u8 kPulse = 0x40;
constexpr u8 kNoise = 0x80;

// Cycles per envelope step for the 16 rate settings (2 ms to 8 s for a
// whole attack at the PAL clock).
constexpr std::array<u32, 16> kRatePeriods = {9,   32,  63,   95,   149,  220,   267,   313,
                                              392, 977, 1954, 3126, 3907, 11720, 19532, 31251};

// The fall slows below these levels: the step takes this many periods.
u32 fall_multiplier(u8 level) {
  if (level >= 0x5D) return 1;
  if (level >= 0x36) return 2;
  if (level >= 0x1A) return 4;
  if (level >= 0x0E) return 8;
  if (level >= 0x06) return 16;
  return 30;
}

}  // namespace

void Sid::reset() {
  regs_.fill(0);
  accumulator_ = 0;
  noise_ = 0x7FFFFF;
  envelope_ = 0;
  phase_ = Phase::kRelease;
  rate_count_ = 0;
}

void Sid::advance(u64 now) {
  if (now <= last_) return;
  const u64 cycles = now - last_;
  last_ = now;
  run_oscillator(cycles);
  run_envelope(cycles);
}

void Sid::run_oscillator(u64 cycles) {
  if (regs_[kControl] & kTest) return;
  const u64 frequency = u64{regs_[kFrequencyLow]} | u64{regs_[kFrequencyHigh]} << 8;
  const u64 end = accumulator_ + frequency * cycles;
  // Bit 19 rises once for each 2^20 passed, at 2^19 past each multiple.
  for (u64 rises = ((end + 0x80000) >> 20) - ((accumulator_ + 0x80000) >> 20); rises; --rises)
    noise_ = ((noise_ << 1) | (((noise_ >> 22) ^ (noise_ >> 17)) & 1)) & 0x7FFFFF;
  accumulator_ = static_cast<u32>(end & 0xFFFFFF);
}

u32 Sid::rate_period() const {
  switch (phase_) {
    case Phase::kAttack: return kRatePeriods[regs_[kAttackDecay] >> 4];
    case Phase::kDecay:
      return kRatePeriods[regs_[kAttackDecay] & 0x0F] * fall_multiplier(envelope_);
    case Phase::kRelease:
      return kRatePeriods[regs_[kSustainRelease] & 0x0F] * fall_multiplier(envelope_);
  }
  return 1;
}

void Sid::run_envelope(u64 cycles) {
  while (cycles > 0) {
    const u8 sustain = static_cast<u8>((regs_[kSustainRelease] >> 4) * 0x11);
    if ((phase_ == Phase::kDecay && envelope_ <= sustain) ||
        (phase_ == Phase::kRelease && envelope_ == 0))
      return;  // held until the gate changes
    const u32 period = rate_period();
    if (rate_count_ + cycles < period) {
      rate_count_ += static_cast<u32>(cycles);
      return;
    }
    cycles -= period - rate_count_;
    rate_count_ = 0;
    if (phase_ == Phase::kAttack) {
      if (++envelope_ == 0xFF) phase_ = Phase::kDecay;
    } else {
      --envelope_;
    }
  }
}

u8 Sid::waveform() const {
  const u8 control = regs_[kControl];
  const u32 acc = accumulator_;
  u8 out = 0xFF;
  bool any = false;
  if (control & kTriangle) {
    out &= static_cast<u8>((((acc & 0x800000) ? ~acc : acc) >> 15) & 0xFF);
    any = true;
  }
  if (control & kSawtooth) {
    out &= static_cast<u8>(acc >> 16);
    any = true;
  }
  if (control & kPulse) {
    const u32 width = u32{regs_[kPulseLow]} | (u32{regs_[kPulseHigh]} & 0x0Fu) << 8;
    out &= ((control & kTest) || (acc >> 12) >= width) ? 0xFF : 0x00;
    any = true;
  }
  if (control & kNoise) {
    const u32 n = noise_;
    out &= static_cast<u8>(((n >> 15) & 0x80) | ((n >> 14) & 0x40) | ((n >> 11) & 0x20) |
                           ((n >> 9) & 0x10) | ((n >> 8) & 0x08) | ((n >> 5) & 0x04) |
                           ((n >> 3) & 0x02) | ((n >> 2) & 0x01));
    any = true;
  }
  return any ? out : 0;
}

u8 Sid::read(u8 reg, u64 now) {
  reg &= 0x1F;
  switch (reg) {
    case kPaddleX:
    case kPaddleY: return 0xFF;  // nothing on the control ports
    case kOsc3: advance(now); return waveform();
    case kEnv3: advance(now); return envelope_;
    default: return 0;
  }
}

void Sid::write(u8 reg, u8 value, u64 now) {
  reg &= 0x1F;
  advance(now);
  if (reg == kControl) {
    const u8 before = regs_[kControl];
    if ((value & kGate) && !(before & kGate)) phase_ = Phase::kAttack;
    if (!(value & kGate) && (before & kGate)) phase_ = Phase::kRelease;
    if (value & kTest) {
      accumulator_ = 0;
      noise_ = 0x7FFFFF;
    }
  }
  regs_[reg] = value;
}

}  // namespace tavro::sim
