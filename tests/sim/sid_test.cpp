// The SID's voice 3 as programs read it, cycle by cycle.
#include "sim/sid.h"

#include <gtest/gtest.h>

namespace tavro::sim {
namespace {

constexpr u8 kOsc3 = 0x1B;
constexpr u8 kEnv3 = 0x1C;

// At frequency $0100 the accumulator's bit 19 rises after 2048 cycles and
// then every 4096: the noise shift register moves only then. From all ones
// the first 0 (bit 22 XOR bit 17) reaches the lowest output tap (bit 2)
// on the third shift.
TEST(Sid, NoiseShiftsWhenTheAccumulatorsBit19Rises) {
  Sid sid;
  sid.write(0x0F, 0x01, 0);    // frequency $0100
  sid.write(0x12, 0x88, 0);    // noise, test: accumulator 0, register all ones
  sid.write(0x12, 0x80, 100);  // let go
  const u64 third_shift = 100 + 2048 + 2 * 4096;
  EXPECT_EQ(sid.read(kOsc3, 100), 0xFF);
  EXPECT_EQ(sid.read(kOsc3, third_shift - 1), 0xFF);
  EXPECT_EQ(sid.read(kOsc3, third_shift), 0xFE);
  // A frequency of 0 holds it.
  sid.write(0x0F, 0x00, third_shift);
  EXPECT_EQ(sid.read(kOsc3, third_shift + 1'000'000), 0xFE);
}

TEST(Sid, NoiseGivesManyValuesAsARandomSource) {
  Sid sid;
  sid.write(0x0E, 0xFF, 0);
  sid.write(0x0F, 0xFF, 0);
  sid.write(0x12, 0x80, 0);
  bool seen[256] = {};
  int distinct = 0;
  for (u64 t = 1; t <= 256 * 100; t += 100) {
    const u8 v = sid.read(kOsc3, t);
    if (!seen[v]) ++distinct, seen[v] = true;
  }
  EXPECT_GT(distinct, 100);
}

// Attack 0 is a step every 9 cycles; decay 0 steps every 9 down to the
// sustain level; release 0 falls, slower at low levels, to 0.
TEST(Sid, Env3FollowsTheAdsrRates) {
  Sid sid;
  sid.write(0x13, 0x00, 0);
  sid.write(0x14, 0x80, 0);  // sustain $88
  EXPECT_EQ(sid.read(kEnv3, 10), 0);
  sid.write(0x12, 0x01, 100);  // gate on
  EXPECT_EQ(sid.read(kEnv3, 100 + 9 * 100), 100);
  EXPECT_EQ(sid.read(kEnv3, 100 + 9 * 255), 0xFF);
  EXPECT_EQ(sid.read(kEnv3, 100 + 9 * 255 + 9 * 10), 0xFF - 10);
  EXPECT_EQ(sid.read(kEnv3, 50'000), 0x88) << "held at the sustain level";
  sid.write(0x12, 0x00, 50'000);  // gate off
  EXPECT_EQ(sid.read(kEnv3, 200'000), 0);
}

TEST(Sid, PaddlesReadFFAndWriteOnlyRegistersZero) {
  Sid sid;
  sid.write(0x00, 0x55, 0);
  EXPECT_EQ(sid.read(0x19, 1), 0xFF);
  EXPECT_EQ(sid.read(0x1A, 1), 0xFF);
  EXPECT_EQ(sid.read(0x00, 1), 0x00);
  EXPECT_EQ(sid.read(0x39, 1), 0xFF) << "the registers repeat every 32 bytes";
}

}  // namespace
}  // namespace tavro::sim
