// The virtual C64's chips and KERNAL stand-ins, on small programs and the
// examples, under the test clock (the machine runs only when told).
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "assembler/line_assembler.h"
#include "assembler/object_image.h"
#include "assembler/opcode_table.h"
#include "assembler/pass.h"
#include "sim/c64.h"
#include "sim/chargen.h"
#include "tests/support/test_files.h"
#include "text/source_file.h"

namespace tavro::sim {
namespace {

using test_support::read_file;

constexpr u64 kSecond = 985248;

// A C64 at READY, with a program poked at $C000.
struct Machine {
  Machine() { c64.power_on(); }
  void poke(u16 at, std::initializer_list<u8> bytes) {
    for (u8 b : bytes) c64.ram[at++] = b;
  }
  Stop run_program(u64 limit = 5 * kSecond) {
    c64.sys(0xC000);
    RunLimits limits;
    limits.max_cycles = limit;
    return c64.run_until(limits);
  }
  std::string row(int r) const {
    std::string text = c64.screen_text();
    std::size_t at = 0;
    for (int i = 0; i < r; ++i) at = text.find('\n', at) + 1;
    return text.substr(at, text.find('\n', at) - at);
  }
  C64 c64;
};

// Assembles an example with the assembler library into a .prg image.
std::string assemble_example(const char* name) {
  assembler::State as;
  bool truncated = false;
  assembler::parse_opcode_file(as.machine, read_file(TAVRO_DATA "/tavro.opc"), truncated);
  auto text = text::read_source_lines(read_file(std::string(TAVRO_EXAMPLES "/") + name));
  assembler::ObjectImage image;
  assembler::NullReporter quiet;
  assembler::run_passes(as, text, static_cast<i32>(text.size() - 1), image, quiet);
  EXPECT_EQ(as.ERRORCOUNT, 0) << name;
  std::string prg(image.bytes().begin(), image.bytes().end());
  std::string expected = read_file(std::string(TAVRO_EXAMPLES "/expected/") +
                                   std::string(name).substr(0, std::string(name).find('.')) +
                                   ".prg");
  EXPECT_EQ(prg, expected) << name;
  return prg;
}

// ---- VIC ----------------------------------------------------------------------

struct SourceCase {
  const char* name;
  u8 d018;
  u8 dd00;
  u16 matrix;
  u16 charset;
  bool rom;
};

class VicSources : public ::testing::TestWithParam<SourceCase> {};

TEST_P(VicSources, D018AndTheBankPickWhereTheVicReads) {
  const SourceCase& c = GetParam();
  Machine m;
  m.c64.write(0xDD00, c.dd00);
  m.c64.write(0xD018, c.d018);
  EXPECT_EQ(m.c64.vic().matrix_address(), c.matrix);
  EXPECT_EQ(m.c64.vic().charset_address(), c.charset);
  EXPECT_EQ(m.c64.vic().charset_in_rom(), c.rom);
  // The screen codes come from there.
  m.c64.ram[c.matrix] = 0x2A;
  EXPECT_EQ(m.c64.vic().screen_codes()[0], 0x2A);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, VicSources,
    ::testing::Values(SourceCase{"start_up", 0x15, 0xC7, 0x0400, 0x1000, true},
                      SourceCase{"lower_case", 0x17, 0xC7, 0x0400, 0x1800, true},
                      SourceCase{"own_set_in_bank_0", 0x1C, 0xC7, 0x0400, 0x3000, false},
                      SourceCase{"bank_1_has_no_generator", 0x25, 0xC6, 0x4800, 0x5000, false},
                      SourceCase{"bank_2_sees_it_at_9000", 0x15, 0xC5, 0x8400, 0x9000, true},
                      SourceCase{"bank_3_top", 0xF0, 0xC4, 0xFC00, 0xC000, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Vic, TheRasterInterruptFiresOnItsLineOncePerFrame) {
  Machine m;
  // SEI; $0314 -> $C040; CIA 1 quiet; compare line 100; enable; CLI; loop.
  m.poke(0xC000, {0x78, 0xA9, 0x40, 0x8D, 0x14, 0x03, 0xA9, 0xC0, 0x8D, 0x15, 0x03, 0xA9, 0x7F,
                  0x8D, 0x0D, 0xDC, 0xA9, 0x64, 0x8D, 0x12, 0xD0, 0xAD, 0x11, 0xD0, 0x29, 0x7F,
                  0x8D, 0x11, 0xD0, 0xA9, 0x01, 0x8D, 0x1A, 0xD0, 0x58, 0x4C, 0x23, 0xC0});
  // Handler: the line it sees, a count, acknowledge, return.
  m.poke(0xC040, {0xAD, 0x12, 0xD0, 0x8D, 0x00, 0xC1, 0xEE, 0x01, 0xC1, 0xA9, 0x01, 0x8D, 0x19,
                  0xD0, 0x4C, 0x81, 0xEA});
  m.c64.sys(0xC000);
  m.c64.run_frame();
  m.c64.run_frame();
  const u8 seen = m.c64.ram[0xC101];
  EXPECT_EQ(m.c64.ram[0xC100], 100);
  for (int i = 0; i < 5; ++i) m.c64.run_frame();
  EXPECT_EQ(m.c64.ram[0xC101], seen + 5);
  EXPECT_EQ(m.c64.jiffies(), 0u) << "CIA 1's interrupt was switched off";
}

// No sprites are drawn, so no collision is ever seen; a program's write
// must not show up in them either.
TEST(Vic, CollisionRegistersAreReadOnly) {
  Machine m;
  for (int reg : {0xD01E, 0xD01F, 0xD05E}) {
    m.c64.write(static_cast<u16>(reg), 0xFF);
    EXPECT_EQ(m.c64.read(static_cast<u16>(reg)), 0) << std::hex << reg;
  }
}

TEST(Vic, NotesWhatThePictureDoesNotShow) {
  Machine m;
  EXPECT_EQ(m.c64.vic().not_shown(), "");
  m.c64.write(0xD011, 0x3B);
  EXPECT_EQ(m.c64.vic().not_shown(), "bitmap mode is not shown");
  m.c64.write(0xD011, 0x1B);
  m.c64.write(0xD015, 0x01);
  EXPECT_EQ(m.c64.vic().not_shown(), "sprites are not shown");
}

// The glyph of screen code 1 in the top-left cell, as drawn.
std::vector<u8> cell_bits(const C64& c64) {
  std::vector<u32> pixels(kPictureWidth * kPictureHeight);
  c64.render(pixels);
  std::vector<u8> rows;
  const u32 ink = kPalette[c64.colour_ram[0]];
  for (int y = 0; y < 8; ++y) {
    u8 bits = 0;
    for (int x = 0; x < 8; ++x)
      if (pixels[static_cast<std::size_t>((kBorderTop + y) * kPictureWidth + kBorderLeft + x)] ==
          ink)
        bits |= static_cast<u8>(0x80 >> x);
    rows.push_back(bits);
  }
  return rows;
}

TEST(Vic, D018Bit1SwitchesToTheLowerCaseLayout) {
  Machine m;
  m.c64.ram[0x0400] = 1;
  m.c64.colour_ram[0] = 1;
  m.c64.run_frame();
  std::vector<u8> upper(kCharacterRom.begin() + 8, kCharacterRom.begin() + 16);
  std::vector<u8> lower(kCharacterRom.begin() + 0x808, kCharacterRom.begin() + 0x810);
  ASSERT_NE(upper, lower);
  EXPECT_EQ(cell_bits(m.c64), upper);
  EXPECT_NE(upper[0], 0) << "a capital reaches the top row";
  m.c64.write(0xD018, 0x17);
  EXPECT_EQ(cell_bits(m.c64), lower);
  EXPECT_EQ(lower[0], 0) << "a lower-case a leaves the top rows empty";
  EXPECT_TRUE(m.c64.lower_case());
  EXPECT_EQ(m.row(0).substr(0, 1), "a");
}

TEST(Vic, TheCpuSeesTheGeneratorAtD000WithCharenOff) {
  Machine m;
  m.c64.write(0x0001, 0x33);
  EXPECT_EQ(m.c64.read(0xD008), kCharacterRom[8]);
  m.c64.write(0x0001, 0x37);
  EXPECT_EQ(m.c64.read(0xD020) & 0x0F, 14) << "I/O again: the border";
}

// ---- CIA 1, the system interrupt, the keyboard -----------------------------------

TEST(Cia, TheJiffyClockCounts60ASecondOfC64Time) {
  Machine m;  // at READY: interrupts on
  m.c64.run_cycles(5 * kSecond);
  EXPECT_NEAR(static_cast<double>(m.c64.jiffies()), 300.0, 1.0);
  m.c64.run_cycles(5 * kSecond);
  EXPECT_NEAR(static_cast<double>(m.c64.jiffies()), 600.0, 1.0);
}

TEST(Cia, TimerBOfCia2RaisesOneNmiAndTheHandlerRunsThrough0318) {
  Machine m;
  // $0318 -> $C040; timer A of CIA 2 = 1000, one shot, NMI on; loop.
  m.poke(0xC000, {0xA9, 0x40, 0x8D, 0x18, 0x03, 0xA9, 0xC0, 0x8D, 0x19, 0x03, 0xA9, 0xE8,
                  0x8D, 0x04, 0xDD, 0xA9, 0x03, 0x8D, 0x05, 0xDD, 0xA9, 0x81, 0x8D, 0x0D,
                  0xDD, 0xA9, 0x19, 0x8D, 0x0E, 0xDD, 0x78, 0x4C, 0x1F, 0xC0});
  // Handler: count, acknowledge, RTI.
  m.poke(0xC040, {0xEE, 0x00, 0xC1, 0xAD, 0x0D, 0xDD, 0x40});
  m.c64.sys(0xC000);
  m.c64.run_cycles(20000);
  EXPECT_EQ(m.c64.ram[0xC100], 1) << "NMI ignores SEI and comes once per edge";
  EXPECT_EQ(m.c64.cpu.PC, 0xC01F);
}

struct KeyCase {
  const char* name;
  char c;
  MatrixKey key;
};

class KeyMap : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyMap, PcCharactersReachTheirMatrixKeys) {
  auto key = matrix_key(GetParam().c);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(*key, GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyMap,
                         ::testing::Values(KeyCase{"lower_a", 'a', {2, 1, false}},
                                           KeyCase{"upper_a", 'A', {2, 1, false}},
                                           KeyCase{"q", 'q', {6, 7, false}},
                                           KeyCase{"digit_0", '0', {3, 4, false}},
                                           KeyCase{"digit_1", '1', {0, 7, false}},
                                           KeyCase{"space", ' ', {4, 7, false}},
                                           KeyCase{"return", '\r', {1, 0, false}},
                                           KeyCase{"newline", '\n', {1, 0, false}},
                                           KeyCase{"bang_is_shift_1", '!', {0, 7, true}},
                                           KeyCase{"query_is_shift_slash", '?', {7, 6, true}}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(KeyMap, KeysThatAreNoCharacters) {
  EXPECT_EQ(matrix_key(PcKey::kDelete), (MatrixKey{0, 0, false}));
  EXPECT_EQ(matrix_key(PcKey::kUp), (MatrixKey{7, 0, true}));
  EXPECT_EQ(matrix_key(PcKey::kRight), (MatrixKey{2, 0, false}));
  EXPECT_EQ(matrix_key(PcKey::kShift), kLeftShift);
  EXPECT_FALSE(matrix_key('\x01').has_value());
}

TEST(Cia, AProgramPollingTheMatrixSeesTheKeyAndGetinReturnsIt) {
  Machine m;
  // Wait for A (column 1, row 2), then GETIN until a character, store it.
  m.poke(0xC000, {0xA9, 0xFD, 0x8D, 0x00, 0xDC, 0xAD, 0x01, 0xDC, 0x29, 0x04, 0xD0, 0xF4,
                  0xEE, 0x00, 0xC1, 0x20, 0xE4, 0xFF, 0xF0, 0xFB, 0x8D, 0x01, 0xC1, 0x60});
  m.c64.sys(0xC000);
  m.c64.run_cycles(kSecond / 10);
  EXPECT_EQ(m.c64.ram[0xC100], 0) << "no key yet";
  m.c64.keyboard().press(*matrix_key('a'));
  Stop stop = m.c64.run_until({});
  EXPECT_EQ(stop.reason, StopReason::kAtReady) << stop.message;
  EXPECT_EQ(m.c64.ram[0xC100], 1);
  EXPECT_EQ(m.c64.ram[0xC101], 'A');
}

TEST(Cia, TextTypedThroughTheMatrixRunsAtTheCommandLevel) {
  Machine m;
  m.c64.load_prg(assemble_example("hello.asm"));
  EXPECT_EQ(m.c64.type_keys("sys49152\r"), 9u);
  Stop stop = m.c64.run_until({});
  EXPECT_EQ(stop.reason, StopReason::kAtReady) << stop.message;
  EXPECT_EQ(m.row(0), "HELLO, C64!");
}

// ---- stops ------------------------------------------------------------------------

struct StopCase {
  const char* name;
  std::vector<u8> program;
  StopReason reason;
  u16 pc;
  const char* message;
};

class Stops : public ::testing::TestWithParam<StopCase> {};

TEST_P(Stops, AreReportedWithTheirAddress) {
  const StopCase& c = GetParam();
  Machine m;
  for (std::size_t i = 0; i < c.program.size(); ++i) m.c64.ram[0xC000 + i] = c.program[i];
  Stop stop = m.run_program();
  EXPECT_EQ(stop.reason, c.reason);
  EXPECT_EQ(stop.pc, c.pc);
  EXPECT_EQ(stop.message, c.message);
  EXPECT_EQ(stop.a, 0x42) << "the registers of the moment";
  // A stopped machine stays stopped.
  EXPECT_EQ(m.c64.run_cycles(1000), 0u);
  ASSERT_TRUE(m.c64.stopped());
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Stops,
    ::testing::Values(
        StopCase{"brk", {0xA9, 0x42, 0xEA, 0x00, 0xEA}, StopReason::kBrk, 0xC003, "BRK at $C003"},
        StopCase{"jam",
                 {0xA9, 0x42, 0x02},
                 StopReason::kJam,
                 0xC002,
                 "the CPU jammed at $C002 (opcode $02)"},
        StopCase{"kernal_entry_we_lack",
                 {0xA9, 0x42, 0x20, 0xBA, 0xFF},
                 StopReason::kMissingRom,
                 0xFFBA,
                 "KERNAL $FFBA is not on the virtual C64"},
        // OPEN goes through $031A to the routine RESTOR puts there.
        StopCase{"a_vectored_entry_we_lack",
                 {0xA9, 0x42, 0x20, 0xC0, 0xFF},
                 StopReason::kMissingRom,
                 0xF34A,
                 "KERNAL $FFC0 (through $031A to $F34A) is not on the virtual C64"},
        // LOAD keeps X and Y in $C3/$C4 first, as the real one does.
        StopCase{"load_through_0330",
                 {0xA9, 0x42, 0xA2, 0x01, 0xA0, 0x08, 0x20, 0xD5, 0xFF},
                 StopReason::kMissingRom,
                 0xF4A5,
                 "KERNAL $FFD5 (through $0330 to $F4A5) is not on the virtual C64"},
        StopCase{"basic_rom",
                 {0xA9, 0x42, 0x4C, 0x00, 0xA0},
                 StopReason::kMissingRom,
                 0xA000,
                 "BASIC ROM $A000 is not on the virtual C64"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Stops, RamUnderTheRomRunsWhenTheRomIsMappedOut) {
  Machine m;
  // LDA #$35; STA $01; JSR $E000 (LDA #$42; RTS in RAM); LDA #$37; STA $01; RTS.
  m.poke(0xC000, {0xA9, 0x35, 0x85, 0x01, 0x20, 0x00, 0xE0, 0xA9, 0x37, 0x85, 0x01, 0x60});
  m.poke(0xE000, {0xA9, 0x42, 0x60});
  Stop stop = m.run_program();
  EXPECT_EQ(stop.reason, StopReason::kAtReady) << stop.message;
}

// ---- KERNAL stand-ins and the examples ---------------------------------------------

TEST(Kernal, HelloPrintsItsGreeting) {
  Machine m;
  ASSERT_TRUE(m.c64.load_prg(assemble_example("hello.asm")));
  Stop stop = m.run_program();
  EXPECT_EQ(stop.reason, StopReason::kAtReady) << stop.message;
  EXPECT_EQ(m.row(0), "HELLO, C64!");
  EXPECT_EQ(m.row(2), "READY.");
}

TEST(Kernal, ClearBlanksTheScreenInLightBlue) {
  Machine m;
  ASSERT_TRUE(m.c64.load_prg(assemble_example("clear.asm")));
  for (auto& c : m.c64.colour_ram) c = 2;
  Stop stop = m.run_program();
  EXPECT_EQ(stop.reason, StopReason::kAtReady) << stop.message;
  std::string text = m.c64.screen_text();
  EXPECT_EQ(text.find_first_not_of("\nREADY."), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), 'R'), 1) << "only the READY. after the clear";
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(m.c64.colour_ram[static_cast<std::size_t>(i)], 14) << i;
}

TEST(Kernal, ClearScreenPlotAndTheCursor) {
  Machine m;
  // JSR $E544; CLC; LDX #3; LDY #5; JSR PLOT; LDA #'X'; JSR CHROUT;
  // SEC; JSR PLOT; STX $C100; STY $C101; RTS.
  m.poke(0xC000,
         {0x20, 0x44, 0xE5, 0x18, 0xA2, 0x03, 0xA0, 0x05, 0x20, 0xF0, 0xFF, 0xA9, 0x58, 0x20,
          0xD2, 0xFF, 0x38, 0x20, 0xF0, 0xFF, 0x8E, 0x00, 0xC1, 0x8C, 0x01, 0xC1, 0x60});
  Stop stop = m.run_program();
  EXPECT_EQ(stop.reason, StopReason::kAtReady) << stop.message;
  EXPECT_EQ(m.row(3), "     X");
  EXPECT_EQ(m.c64.ram[0xC100], 3);
  EXPECT_EQ(m.c64.ram[0xC101], 6);
}

TEST(Kernal, ChrinHandsOutTheTypedLine) {
  Machine m;
  // CHRIN into $C100,X until RETURN; RTS.
  m.poke(0xC000,
         {0xA2, 0x00, 0x20, 0xCF, 0xFF, 0x9D, 0x00, 0xC1, 0xE8, 0xC9, 0x0D, 0xD0, 0xF5, 0x60});
  m.c64.sys(0xC000);
  m.c64.run_cycles(kSecond / 10);
  EXPECT_EQ(m.c64.ram[0xC100], 0) << "CHRIN waits for the line";
  m.c64.type("HI\r");
  Stop stop = m.c64.run_until({});
  EXPECT_EQ(stop.reason, StopReason::kAtReady) << stop.message;
  EXPECT_EQ(m.c64.ram[0xC100], 'H');
  EXPECT_EQ(m.c64.ram[0xC101], 'I');
  EXPECT_EQ(m.c64.ram[0xC102], 13);
}

TEST(Kernal, RasterBarsShowInTheBorderOfTheirLines) {
  Machine m;
  ASSERT_TRUE(m.c64.load_prg(assemble_example("raster.asm")));
  m.c64.sys(0xC000);
  m.c64.run_frame();
  m.c64.run_frame();
  const Vic& vic = m.c64.vic();
  // Lines 107 and 115 are Bad Lines (YSCROLL 3): the 43 cycles the VIC
  // takes there make the loop miss the next line's start, so bars 7 and 14
  // show on two lines each, as on a real C64; the background of 107 is
  // written only after its end.
  const int bars[] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 8, 9, 10, 11, 12, 13, 14, 14, 15};
  for (int i = 0; i < 18; ++i) {
    EXPECT_EQ(vic.border_of_line(100 + i), bars[i]) << "line " << 100 + i;
    EXPECT_EQ(vic.background_of_line(100 + i), 100 + i == 107 ? 6 : bars[i]) << "line " << 100 + i;
  }
  EXPECT_EQ(vic.border_of_line(99), 0);
  EXPECT_EQ(vic.border_of_line(118), 0);
  EXPECT_EQ(vic.border_by_row()[6], 3) << "text row 6 sits beside line 103";
  // SPACE ends it, with the start-up colours back.
  m.c64.keyboard().press(*matrix_key(' '));
  Stop stop = m.c64.run_until({});
  EXPECT_EQ(stop.reason, StopReason::kAtReady) << stop.message;
  m.c64.run_frame();
  m.c64.run_frame();
  EXPECT_EQ(vic.border_of_line(100), 14);
}

}  // namespace
}  // namespace tavro::sim
