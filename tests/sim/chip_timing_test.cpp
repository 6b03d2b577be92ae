// Programs whose timing a real 6502 and VIC-II decide, on the virtual C64.
// The expected bytes are those a real chip gives, as x64sc (cycle exact)
// gives them; the comparison test against x64sc runs the same programs.
//
// The 6502's rules behind them: the interrupt inputs are polled in the
// next to last cycle of an instruction, and a taken branch that stays in
// its page skips that poll (visual6502.org wiki, "6502 Timing of Interrupt
// Handling"; nesdev.org wiki, "CPU interrupts"); on the NMOS chip an NMI in
// the first cycles of BRK takes over its vector, with B set in the pushed P
// (cpcwiki.eu, "6502", interrupt hijacking). Bad Lines: C. Bauer, "The
// MOS 6567/6569 video controller (VIC-II) and its application in the
// Commodore 64", section 3.5.
#include <gtest/gtest.h>

#include <vector>

#include "tests/sim/chip_programs.h"

namespace tavro::sim {
namespace {

using chip_programs::assemble;
using chip_programs::run_on_virtual_c64;

struct ChipCase {
  const char* name;
  const char* file;
  std::vector<u8> expected;
};

const std::vector<ChipCase> kChipCases = {
    // The low byte of the address each timer value interrupts: groups of
    // an instruction's length (a line in its last cycle waits for the
    // next one), 2 for the branch at $C1F2 (3 cycles, in its page: 3 for
    // the NOP after it), 4 for the branch at $C1FC that leaves its page.
    {"timer_irq_against_each_cycle",
     "irq_poll.asm",
     {0xEE, 0xEE, 0xF1, 0xF1, 0xF1, 0xF1, 0xF1, 0xF1, 0xF2, 0xF2, 0xF4, 0xF4, 0xF5, 0xF5,
      0xF5, 0xF7, 0xF7, 0xFA, 0xFA, 0xFA, 0xFA, 0xFB, 0xFB, 0xFC, 0xFC, 0x01, 0x01, 0x01,
      0x01, 0x02, 0x02, 0x03, 0x03, 0x04, 0x04, 0x05, 0x05, 0x06, 0x06, 0x07}},
    // Who ran and the pushed address: the NMI before the BRK ($99, $9A),
    // then five values where it takes over the BRK ($11: NMI with B set,
    // address BRK + 2), then the BRK handler's first instructions run
    // before the NMI ($4F, $50, ...).
    {"nmi_against_brk", "nmi_brk.asm", {0x01, 0x99, 0x01, 0x9A, 0x11, 0x9C, 0x11, 0x9C, 0x11, 0x9C,
                                        0x11, 0x9C, 0x11, 0x9C, 0x01, 0x4F, 0x01, 0x4F, 0x01, 0x4F,
                                        0x01, 0x4F, 0x01, 0x50, 0x01, 0x50, 0x01, 0x50, 0x01, 0x50,
                                        0x01, 0x52, 0x01, 0x52, 0x01, 0x55, 0x01, 0x55, 0x01, 0x55,
                                        0x01, 0x55, 0x01, 0x56, 0x01, 0x56, 0x01, 0x59}},
    // The same delay ends 16 lines later with the display on (43 cycles
    // from each Bad Line) than with it off, or switched on after line $30.
    {"bad_lines_take_43_cycles_from_reads", "bad_lines.asm", {0xF1, 0xF1, 0xE1, 0xE1}},
    // The raster interrupt on its line: $33 (a Bad Line: its 43 cycles put
    // the second read two lines on), 311 (bit 8 in $D011), 0; a line
    // passed with the interrupt off sets the latch alone; three taken.
    {"raster_interrupts", "raster_irq.asm", {0x33, 0x35, 0x37, 0x80, 0x00, 0x01, 0x03}},
    // 11:59:59.9 PM went on to 12:00:00.0 AM; tenths latched by the
    // hours read, then .2; no alarm flag before 12:00:00.6, bit 2 after;
    // 12 written as the hour reads as 12 PM; the 60 Hz divider is slower.
    {"tod_clock", "tod.asm", {0x12, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x04, 0x92, 0x02}},
    // Timer A read every 8 cycles from its start with $10 (it holds the
    // start value three cycles and shows the latch in the cycle it would
    // reach 0), the ICR after a one-shot start with 5, timer B counting A's
    // underflows, and $FFFF stopped 12 cycles after the start ($FFF4) with
    // both flags seen.
    {"cia_timers_as_read",
     "cia_timers.asm",
     {0x0F, 0x07, 0x10, 0x08, 0x10, 0x09, 0x01, 0x0A, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x04, 0x02, 0x00, 0x03, 0x01, 0x04, 0x02, 0x00, 0xF4, 0xFF, 0x03}},
};

// OSC3, ENV3 and the paddles, from the SID's documented workings (the
// x64sc at hand has no cycle-exact SID to compare with): a sawtooth at
// $1000 a cycle climbs one every 16 cycles; noise from the shift register
// filled with ones by the test bit, then shifted every 16 cycles at $FFFF;
// a triangle at $4000 climbs 4 every 8 cycles; a pulse at half width stays
// low for its first 1024 cycles; ENV3 holds the sustain level $AA, falls to
// 0 after the release and is half way ($7x) up a 100 ms attack after 50 ms;
// no paddles read $FF.
const std::vector<u8> kSidReads = {0x00, 0x00, 0x01, 0x01, 0x02, 0x02, 0x03, 0x03, 0xFF,
                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFE, 0xFE, 0x0F, 0x4B,
                                   0x4B, 0x1A, 0x1A, 0xDF, 0xDF, 0x1C, 0x02, 0x06, 0x0A,
                                   0x0E, 0x12, 0x16, 0x1A, 0x1E, 0x00, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x00, 0x00, 0xAA, 0x00, 0x07, 0xFF, 0xFF};

TEST(Sid, ProgramsReadVoice3AndThePaddles) {
  const std::string prg = assemble("sid_reads.asm");
  ASSERT_FALSE(prg.empty());
  EXPECT_EQ(run_on_virtual_c64(prg, kSidReads.size()), kSidReads);
}

class ChipTiming : public ::testing::TestWithParam<ChipCase> {};

TEST_P(ChipTiming, ResultBytesAreThoseOfARealC64) {
  const ChipCase& c = GetParam();
  const std::string prg = assemble(c.file);
  ASSERT_FALSE(prg.empty());
  EXPECT_EQ(run_on_virtual_c64(prg, c.expected.size()), c.expected) << c.file;
}

INSTANTIATE_TEST_SUITE_P(Programs, ChipTiming, ::testing::ValuesIn(kChipCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace tavro::sim
