// The KERNAL stand-ins' screen editor and vectors, each case run on the
// stand-ins with what they must show, and, where the C64's own ROMs are
// found through TAVRO_C64_ROMS, the same program on the real KERNAL in this
// machine: screen and colour RAM must be the same byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "platform/host/host_files.h"
#include "sim/c64.h"
#include "tests/support/case_name.h"

namespace tavro::sim {
namespace {

// An unset and an empty variable both give an empty choice, whose roms is null. No other places
// are passed, so the real side runs only with ROMs asked for by name.
RomChoice real_roms() {
  const char* folder = std::getenv("TAVRO_C64_ROMS");
  if (folder == nullptr || *folder == '\0') return {};
  platform::HostFiles files;
  return find_roms(files, rom_search("", folder, {}));
}

// Looked up once, on first use, and kept for the whole run, so the cases don't read the files
// again. A null roms in it tells a test to leave out the real KERNAL's side.
const RomChoice& roms() {
  static const RomChoice choice = real_roms();
  return choice;
}

constexpr u16 kProgram = 0xC000;
// The printer program holds this address in its LDA operand bytes ($00, $C1), so the two must
// change together. X alone indexes the text: after 256 characters INX comes back to 0 and BNE
// falls through to the RTS.
constexpr u16 kText = 0xC100;
constexpr u16 kDone = 0xC00F;

// Sets the background, prints the text at $C100 through CHROUT, and stops
// at kDone.
void run_printer(C64& c64, u8 background, const std::string& text) {
  c64.power_on();
  // The branches are relative and counted by hand: BEQ counts from $C00C, and $C00C + 6 is $C012;
  // BNE carries $F5, which is -11, and $C012 - 11 is $C007, the LDA. An instruction added in
  // between shifts both, and the stop address below. The loop also counts on CHROUT giving X back
  // unchanged.
  const u8 program[] = {0xA9, background, 0x8D, 0x21, 0xD0,  // LDA #bg; STA $D021
                        0xA2, 0x00,                          // LDX #0
                        0xBD, 0x00,       0xC1,              // LDA $C100,X
                        0xF0, 0x06,                          // BEQ done
                        0x20, 0xD2,       0xFF,              // JSR $FFD2
                        0xE8,                                // INX  ($C00F is done - 1)
                        0xD0, 0xF5,                          // BNE
                        0x60};
  // BEQ lands on $C012 (the RTS): stop there instead.
  for (std::size_t i = 0; i < sizeof program; ++i)
    c64.ram[static_cast<u16>(kProgram + i)] = program[i];
  for (std::size_t i = 0; i < text.size(); ++i)
    c64.ram[static_cast<u16>(kText + i)] = static_cast<u8>(text[i]);
  c64.ram[static_cast<u16>(kText + text.size())] = 0;
  c64.sys(kProgram);
  // Stops before the RTS runs, as going back to BASIC would print READY. into the screen that is
  // about to be compared. The cycle limit catches a program that never arrives; the assertion then
  // ends only this helper, not the test that called it.
  Stop stop = c64.run_until({.max_cycles = 2 * 985248, .at_ready = false, .at_address = 0xC012});
  ASSERT_EQ(stop.reason, StopReason::kAddress) << stop.message;
}

// Skips n line ends, then takes the text up to the next one, so rows count from 0. n must be a row
// the text has: a failed find gives npos, and npos + 1 is 0, the top again.
std::string row(const C64& c64, int n) {
  std::string text = c64.screen_text();
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) at = text.find('\n', at) + 1;
  return text.substr(at, text.find('\n', at) - at);
}

std::string keys(int count, char key) { return std::string(static_cast<std::size_t>(count), key); }

// PETSCII control codes. Those from $80 up are negative where char is signed; run_printer's cast
// to u8 gives the right byte back, so kClr arrives as $93.
constexpr char kClr = '\x93', kHome = '\x13', kRight = '\x1d', kLeft = '\x9d', kUp = '\x91',
               kDown = '\x11', kDel = '\x14', kInst = '\x94', kRvs = '\x12', kRvsOff = '\x92',
               kRed = '\x1c', kReturn = '\r';

struct EditorCase {
  const char* name;
  std::string text;
  std::vector<std::pair<int, std::string>> rows;  // rows as screen_text shows them
  // Cells count from 0 along the rows, row * 40 + column: 24 * 40 + 1 is 961, the second cell of
  // the bottom row.
  std::optional<std::pair<int, u8>> colour = {};  // a cell's colour
  u8 background = 6;
  // Needed where the text can't tell: a reversed V reads as V in screen_text. V is $56 in PETSCII
  // and $16 as a screen code, and reverse adds $80, which gives the $96 of colours_and_reverse.
  std::optional<std::pair<int, u8>> code = {};  // a cell's screen code
};

class ScreenEditor : public ::testing::TestWithParam<EditorCase> {};

TEST_P(ScreenEditor, PrintsAsTheKernalDoes) {
  const EditorCase& c = GetParam();
  C64 own;
  // power_on leaves the start-up banner on the screen. Clearing first puts the cursor in the top
  // left corner, so the rows and cells in a case count from an empty screen.
  run_printer(own, c.background, std::string(1, kClr) + c.text);
  for (const auto& [n, text] : c.rows) EXPECT_EQ(row(own, n), text) << "row " << n;
  if (c.colour) {
    EXPECT_EQ(own.colour_ram[static_cast<std::size_t>(c.colour->first)], c.colour->second);
  }
  if (c.code) {
    EXPECT_EQ(own.ram[static_cast<u16>(0x0400 + c.code->first)], c.code->second);
  }
  if (!roms().roms) {
    std::printf("[  SKIPPED ] the real KERNAL's side: no C64 ROMs (TAVRO_C64_ROMS)\n");
    return;
  }
  C64 real(roms().roms);
  run_printer(real, c.background, std::string(1, kClr) + c.text);
  for (int i = 0; i < 1000; ++i) {
    const u16 at = static_cast<u16>(0x0400 + i);
    ASSERT_EQ(own.ram[at], real.ram[at])
        << "screen code at row " << i / 40 << " column " << i % 40 << "\nown:\n"
        << own.screen_text() << "real:\n"
        << real.screen_text();
  }
  // The links say which rows make up one long line. Two screens can look the same and still differ
  // here, and then scroll, delete or insert differently on the next key, so the 25 bytes are
  // compared as well.
  for (u16 at = kLineLinks; at < kLineLinks + 25; ++at)
    EXPECT_EQ(own.ram[at], real.ram[at]) << "the link of row " << at - kLineLinks;
  for (int i = 0; i < 1000; ++i)
    ASSERT_EQ(own.colour_ram[static_cast<std::size_t>(i)],
              real.colour_ram[static_cast<std::size_t>(i)])
        << "colour at row " << i / 40 << " column " << i % 40;
}

// Some cases worked out. Deleting from column 1 of 45 L leaves 44, 40 on row 0 and 4 on row 1, and
// the star then goes over the first. Two INST at column 37 of 39 A push the last two right, to
// column 39 and onto row 1; the star fills the first gap, one gap stays open and TOP moves down to
// row 2. Cursor right between quotes is $1D and prints reversed, $1D + $80 = $9D.
INSTANTIATE_TEST_SUITE_P(
    Kernal, ScreenEditor,
    ::testing::Values(
        EditorCase{"right_at_column_39_goes_to_the_next_row",
                   "A" + keys(38, kRight) + kRight + "*",
                   {{0, "A"}, {1, "*"}}},
        EditorCase{"left_at_column_0_goes_to_the_row_above",
                   std::string(1, kDown) + kLeft + "*",
                   {{0, std::string(39, ' ') + "*"}, {1, ""}}},
        EditorCase{"left_and_up_at_home_stay", std::string(1, kLeft) + kUp + "*", {{0, "*"}}},
        EditorCase{"down_at_the_bottom_scrolls",
                   "TOP" + std::string(1, kHome) + keys(24, kDown) + "BOTTOM" + kDown + "*",
                   {{0, ""}, {23, "BOTTOM"}, {24, "      *"}}},
        EditorCase{"right_at_the_last_cell_scrolls",
                   "TOP" + std::string(1, kHome) + keys(24, kDown) + keys(39, kRight) + kRight +
                       "*",
                   {{0, ""}, {23, ""}, {24, "*"}}},
        EditorCase{"controls_between_quotes_print_reversed",
                   std::string("\"") + kRight + kRvs + kClr + kRed + kHome + "\"" + kRight + "*",
                   {{0, "\"]R+^S\" *"}},
                   {},
                   6,
                   std::pair<int, u8>{1, 0x9D}},
        EditorCase{"return_ends_quote_mode",
                   std::string("\"") + kReturn + kRight + "*",
                   {{0, "\""}, {1, " *"}}},
        EditorCase{"del_closes_up_the_row", "ABCDE" + keys(3, kLeft) + kDel + "*", {{0, "A*DE"}}},
        EditorCase{"del_between_quotes_still_deletes",
                   "\"AB" + std::string(1, kDel) + "*",
                   {{0, "\"A*"}}},
        EditorCase{"del_at_column_0_takes_the_last_cell_above",
                   keys(39, 'A') + "B" + kDel + "*",
                   {{0, keys(39, 'A') + "*"}, {1, ""}}},
        EditorCase{"a_long_line_wraps_onto_the_next_row",
                   keys(45, 'L') + "*",
                   {{0, keys(40, 'L')}, {1, "LLLLL*"}}},
        EditorCase{"printing_past_column_39_joins_the_next_row_over_its_text",
                   std::string(1, kDown) + "TOP" + kHome + keys(45, 'L') + "*",
                   {}},
        EditorCase{"printing_in_column_39_joins_the_next_row",
                   std::string(1, kDown) + "TOP" + kHome + keys(39, kRight) + "X" + "*",
                   {}},
        EditorCase{"scrolling_takes_a_long_top_line_away_whole",
                   keys(45, 'L') + "\r" + "NEXT" + kHome + keys(24, kDown) + "BOT" + kDown + "*",
                   {{0, "NEXT"}, {22, "BOT"}, {23, "   *"}}},
        EditorCase{"return_goes_past_the_end_of_a_long_line",
                   keys(45, 'L') + kHome + "\r" + "*",
                   {{1, "LLLLL"}, {2, "*"}}},
        EditorCase{"del_closes_up_a_long_line_across_its_rows",
                   keys(45, 'L') + kHome + kRight + kDel + "*",
                   {{0, "*" + keys(39, 'L')}, {1, "LLLL"}}},
        EditorCase{"del_at_the_start_of_a_line_blanks_the_cell_above",
                   std::string("AB\r") + kDel + "*",
                   {}},
        EditorCase{"a_long_line_at_the_bottom_scrolls_once",
                   keys(24, kDown) + keys(45, 'L') + "*",
                   {}},
        EditorCase{"del_in_an_opened_cell_prints_reversed",
                   std::string("AB") + kLeft + kInst + kDel + "*",
                   {}},
        EditorCase{"inst_between_quotes_prints_reversed",
                   std::string("\"AB") + kLeft + kInst + "*",
                   {{0, "\"AB++*"}}},
        EditorCase{"returns_at_the_bottom_scroll_by_whole_lines",
                   keys(45, 'A') + "\r" + keys(45, 'B') + kHome + keys(24, kDown) + "\r\r*",
                   {}},
        EditorCase{"inst_on_a_full_row_above_the_bottom",
                   keys(24, kDown) + keys(39, kRight) + "X" + kHome + "TOP" + keys(23, kDown) +
                       kUp + kInst + "*",
                   {}},
        EditorCase{"inst_on_a_full_row_opens_a_row_below",
                   std::string(1, kDown) + "TOP" + kHome + keys(39, 'A') + kLeft + kLeft + kInst +
                       kInst + "*",
                   {{0, keys(37, 'A') + "* A"}, {1, "A"}, {2, "TOP"}}},
        EditorCase{"inst_opens_a_cell", "ABCD" + keys(2, kLeft) + kInst + "X", {{0, "ABXCD"}}},
        EditorCase{"a_control_in_an_opened_cell_prints_reversed",
                   "AB" + std::string(1, kLeft) + kInst + kRight + "*",
                   {{0, "A]*"}}},
        // Not the background colour: 901227-03 clears with the text colour.
        EditorCase{"a_cleared_screen_takes_the_text_colour",
                   std::string(1, kRed) + kClr + "*",
                   {{0, "*"}},
                   {{5, 2}},
                   5},
        EditorCase{"a_scrolled_in_row_takes_the_text_colour",
                   keys(24, kDown) + "A" + kRed + kReturn + "*",
                   {{23, "A"}, {24, "*"}},
                   {{24 * 40 + 1, 2}},
                   5},
        EditorCase{"colours_and_reverse",
                   std::string(1, kRed) + "R" + kRvs + "V" + kRvsOff + "N",
                   {{0, "RVN"}},
                   {{0, 2}},
                   6,
                   std::pair<int, u8>{1, 0x96}}),
    test_support::ByName{});

// ---- the vectors --------------------------------------------------------------

u16 word(const C64& c64, u16 at) {
  // Low byte first, as the 6502 stores addresses: $31 at $0314 and $EA at $0315 make $EA31. The
  // cast lets $FFFF + 1 come round to $0000 and stay inside the RAM.
  return static_cast<u16>(c64.ram[at] | c64.ram[static_cast<u16>(at + 1)] << 8);
}

TEST(Vectors, RamVectorsAreAsRestorSetsThem) {
  C64 own;
  own.power_on();
  // In the order of the RAM from $0314 on, two bytes each: entry 9 belongs to $0314 + 18 = $0326,
  // the CHROUT vector a case below redirects, and the last, entry 15, to $0332, SAVE.
  const u16 restor[] = {0xEA31, 0xFE66, 0xFE47, 0xF34A, 0xF291, 0xF20E, 0xF250, 0xF333,
                        0xF157, 0xF1CA, 0xF6ED, 0xF13E, 0xF32F, 0xFE66, 0xF4A5, 0xF5ED};
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(word(own, static_cast<u16>(0x0314 + 2 * i)), restor[i]) << "$03" << 0x14 + 2 * i;
  // The hardware vectors: NMI, reset, IRQ/BRK.
  EXPECT_EQ(own.read(0xFFFA) | own.read(0xFFFB) << 8, 0xFE43);
  EXPECT_EQ(own.read(0xFFFC) | own.read(0xFFFD) << 8, 0xFCE2);
  EXPECT_EQ(own.read(0xFFFE) | own.read(0xFFFF) << 8, 0xFF48);
  if (!roms().roms) GTEST_SKIP() << "the real KERNAL's side: no C64 ROMs (TAVRO_C64_ROMS)";
  C64 real(roms().roms);
  real.power_on();
  for (u16 at = 0x0314; at < 0x0334; ++at) EXPECT_EQ(own.ram[at], real.ram[at]) << at;
  // at is a u16: after $FFFF it wraps to 0, which ends the loop after six bytes. A condition such
  // as at <= 0xFFFF would hold for every value and run for ever.
  for (u16 at = 0xFFFA; at != 0; ++at) EXPECT_EQ(own.read(at), real.read(at)) << at;
}

struct VectorCase {
  const char* name;
  // Up to 64 bytes, as the hook is written from $C040 afterwards and would overwrite the rest.
  // Results go to $C0F0 and up, clear of both.
  std::vector<u8> program;  // at $C000, ends in RTS
  std::vector<u8> hook;     // at $C040
  std::vector<std::pair<u16, u8>> ram;
  std::string row0;
};

class Vectored : public ::testing::TestWithParam<VectorCase> {};

void run_program(C64& c64, const VectorCase& c) {
  c64.power_on();
  for (std::size_t i = 0; i < c.program.size(); ++i)
    c64.ram[static_cast<u16>(kProgram + i)] = c.program[i];
  for (std::size_t i = 0; i < c.hook.size(); ++i)
    c64.ram[static_cast<u16>(kProgram + 0x40 + i)] = c.hook[i];
  c64.sys(kProgram);
  // Runs until the machine is back at READY., and on that way the vectors are used as the program
  // left them. With the CHROUT hook still in place the real KERNAL would send READY. through it,
  // and $C0F0 would go past 2.
  Stop stop = c64.run_until({.max_cycles = 4 * 985248, .at_ready = true, .at_address = {}});
  ASSERT_EQ(stop.reason, StopReason::kAtReady) << stop.message;
}

TEST_P(Vectored, RoutinesGoThroughTheirVectors) {
  const VectorCase& c = GetParam();
  C64 own;
  run_program(own, c);
  for (const auto& [at, value] : c.ram) EXPECT_EQ(own.ram[at], value) << at;
  EXPECT_EQ(row(own, 0), c.row0);
  if (!roms().roms) GTEST_SKIP() << "the real KERNAL's side: no C64 ROMs (TAVRO_C64_ROMS)";
  C64 real(roms().roms);
  run_program(real, c);
  for (const auto& [at, value] : c.ram) EXPECT_EQ(real.ram[at], value) << at;
  EXPECT_EQ(row(real, 0), c.row0);
}

// A hook that gives A=$5A and C clear.
const std::vector<u8> kGiveZ = {0xA9, 0x5A, 0x18, 0x60};

// The hook's $5A at $C0F1 shows that the call went through the vector; carry clear is the KERNAL's
// sign for no error. In the CHROUT case the clear comes before the redirection and isn't counted;
// A through $FFD2 and B through ($0326) are, which makes 2. LOAD is called with X = $34 and Y =
// $12, so $C3/$C4 must hold them though the hook loads nothing.
INSTANTIATE_TEST_SUITE_P(
    Kernal, Vectored,
    ::testing::Values(
        // A CHROUT hook counting its calls, then on to the old routine;
        // "B" goes by JMP ($0326) from $C038; the old vector back at the end.
        VectorCase{"chrout_through_0326",
                   {0xA9, 0x93, 0x20, 0xD2, 0xFF,           // clear the screen
                    0xAD, 0x26, 0x03, 0x8D, 0xF2, 0xC0,     // the old vector to $C0F2
                    0xAD, 0x27, 0x03, 0x8D, 0xF3, 0xC0,     //
                    0xA9, 0x40, 0x8D, 0x26, 0x03,           // $0326 = $C040
                    0xA9, 0xC0, 0x8D, 0x27, 0x03,           //
                    0xA9, 0x41, 0x20, 0xD2, 0xFF,           // "A"
                    0xA9, 0x42, 0x20, 0x38, 0xC0,           // "B"
                    0xAD, 0xF2, 0xC0, 0x8D, 0x26, 0x03,     // the old vector back
                    0xAD, 0xF3, 0xC0, 0x8D, 0x27, 0x03,     //
                    0x60, 0,    0,    0,    0,    0,    0,  // RTS
                    0x6C, 0x26, 0x03},                      // $C038: JMP ($0326)
                   {0xEE, 0xF0, 0xC0, 0x6C, 0xF2, 0xC0},    // INC $C0F0; JMP ($C0F2)
                   {{0xC0F0, 2}},
                   "AB"},
        VectorCase{"getin_through_032a",
                   {0xA9, 0x40, 0x8D, 0x2A, 0x03, 0xA9, 0xC0, 0x8D, 0x2B, 0x03,  // $032A = $C040
                    0x20, 0xE4, 0xFF, 0x8D, 0xF1, 0xC0, 0x60},
                   kGiveZ,
                   {{0xC0F1, 0x5A}},
                   ""},
        VectorCase{"stop_through_0328",
                   {0xA9, 0x40, 0x8D, 0x28, 0x03, 0xA9, 0xC0, 0x8D, 0x29, 0x03,  // $0328 = $C040
                    0x20, 0xE1, 0xFF, 0x8D, 0xF1, 0xC0, 0x60},
                   kGiveZ,
                   {{0xC0F1, 0x5A}},
                   ""},
        // LOAD keeps X Y in $C3/$C4, then through $0330.
        VectorCase{"load_through_0330",
                   {0xA9, 0x40, 0x8D, 0x30, 0x03, 0xA9, 0xC0, 0x8D, 0x31, 0x03,  // $0330 = $C040
                    0xA2, 0x34, 0xA0, 0x12, 0xA9, 0x00, 0x20, 0xD5, 0xFF,        // LOAD
                    0x8D, 0xF1, 0xC0,                                            //
                    0xA9, 0xA5, 0x8D, 0x30, 0x03, 0xA9, 0xF4, 0x8D, 0x31, 0x03,  // back to $F4A5
                    0x60},
                   kGiveZ,
                   {{0xC0F1, 0x5A}, {0x00C3, 0x34}, {0x00C4, 0x12}},
                   ""},
        // SAVE: the end in $AE/$AF, the start from the zero page in $C1/$C2.
        VectorCase{"save_through_0332",
                   {0xA9, 0x40, 0x8D, 0x32, 0x03, 0xA9, 0xC0, 0x8D, 0x33, 0x03,  // $0332 = $C040
                    0xA9, 0x00, 0x85, 0xFB, 0xA9, 0x10, 0x85, 0xFC,              // $FB = $1000
                    0xA2, 0x00, 0xA0, 0x20, 0xA9, 0xFB, 0x20, 0xD8, 0xFF,        // SAVE to $2000
                    0x8D, 0xF1, 0xC0,                                            //
                    0xA9, 0xED, 0x8D, 0x32, 0x03, 0xA9, 0xF5, 0x8D, 0x33, 0x03,  // back to $F5ED
                    0x60},
                   kGiveZ,
                   {{0xC0F1, 0x5A}, {0x00AE, 0x00}, {0x00AF, 0x20}, {0x00C1, 0x00}, {0x00C2, 0x10}},
                   ""},
        // CHRIN's vector: the hook's character, not the keyboard's line.
        VectorCase{"chrin_through_0324",
                   {0xA9, 0x40, 0x8D, 0x24, 0x03, 0xA9, 0xC0, 0x8D, 0x25, 0x03,  // $0324 = $C040
                    0x20, 0xCF, 0xFF, 0x8D, 0xF1, 0xC0,                          // JSR CHRIN
                    0xA9, 0x57, 0x8D, 0x24, 0x03, 0xA9, 0xF1, 0x8D, 0x25, 0x03,  // back to $F157
                    0x60},
                   kGiveZ,
                   {{0xC0F1, 0x5A}},
                   ""}),
    test_support::ByName{});

// The reset vector's routine starts the machine again from its banner.
TEST(Vectors, JumpingThroughTheResetVectorStartsAgain) {
  // Ends in JMP ($FFFC), not in RTS, so it is the restart that brings run_program to READY. The
  // $93 printed first wipes the old banner, so the one found on row 1 must come from the new
  // start.
  VectorCase c{"reset", {0xA9, 0x93, 0x20, 0xD2, 0xFF, 0x6C, 0xFC, 0xFF}, {}, {}, ""};
  C64 own;
  run_program(own, c);
  EXPECT_EQ(row(own, 1), "    **** COMMODORE 64 BASIC V2 ****");
  EXPECT_EQ(row(own, 5), "READY.");
  if (!roms().roms) GTEST_SKIP() << "the real KERNAL's side: no C64 ROMs (TAVRO_C64_ROMS)";
  C64 real(roms().roms);
  run_program(real, c);
  EXPECT_EQ(real.screen_text(), own.screen_text());
}

}  // namespace
}  // namespace tavro::sim
