// The virtual C64 on the C64's own ROMs, found through TAVRO_C64_ROMS (the
// project ships none): the boot, BASIC, the real keyboard scan, and the
// resident program under the real KERNAL with the whole assemble path.
// Skipped, saying so, where there are none.
#include <gtest/gtest.h>

#include <cstdlib>

#include "command/assemble_command.h"
#include "link/machine_file.h"
#include "platform/headless/headless.h"
#include "platform/headless/memory_files.h"
#include "platform/host/host_files.h"
#include "sim/virtual_c64.h"
#include "tests/support/test_files.h"

namespace tavro::sim {
namespace {

using test_support::read_file;

RomChoice real_roms() {
  const char* folder = std::getenv("TAVRO_C64_ROMS");
  if (folder == nullptr || *folder == '\0') return {};
  platform::HostFiles files;
  return find_roms(files, rom_search("", folder, {}));
}

#define NEED_ROMS(choice)               \
  const RomChoice choice = real_roms(); \
  if (!choice.roms)                     \
  GTEST_SKIP() << "no C64 ROMs: set TAVRO_C64_ROMS to a folder holding them " << choice.problem

std::string row(const C64& c64, int n) {
  std::string text = c64.screen_text();
  std::size_t at = 0;
  for (int i = 0; i < n && at != std::string::npos; ++i) at = text.find('\n', at) + 1;
  return text.substr(at, text.find('\n', at) - at);
}

u16 word(const C64& c64, u16 at) {
  return static_cast<u16>(c64.ram[at] | c64.ram[static_cast<u16>(at + 1)] << 8);
}

void poke(C64& c64, u16 at, std::initializer_list<u8> bytes) {
  for (u8 b : bytes) c64.ram[at++] = b;
}

TEST(RealRoms, BootThroughTheResetVectorToReady) {
  NEED_ROMS(roms);
  C64 c64(roms.roms);
  c64.power_on();
  EXPECT_EQ(c64.read(0xFFFC) | c64.read(0xFFFD) << 8, 0xFCE2);
  EXPECT_EQ(row(c64, 1), "    **** COMMODORE 64 BASIC V2 ****");
  EXPECT_EQ(row(c64, 3), " 64K RAM SYSTEM  38911 BASIC BYTES FREE");
  EXPECT_EQ(row(c64, 5), "READY.");
  EXPECT_EQ(c64.cpu.PC, kMainLoop);
  // The RAM vectors as RESTOR sets them.
  EXPECT_EQ(word(c64, 0x0314), 0xEA31);
  EXPECT_EQ(word(c64, 0x0316), 0xFE66);
  EXPECT_EQ(word(c64, 0x0326), 0xF1CA);
  EXPECT_EQ(c64.vic().cell_colours()[0], 14);
  EXPECT_LT(c64.cpu.cycles(), 3'000'000u);
}

TEST(RealRoms, BasicRunsAProgram) {
  NEED_ROMS(roms);
  C64 c64(roms.roms);
  c64.power_on();
  // 10 PRINT 6*7 / 20 PRINT "DONE"
  poke(c64, 0x0801, {0x0B, 0x08, 0x0A, 0x00, 0x99, '6', 0xAC, '7', 0x00, 0x17, 0x08, 0x14,
                     0x00, 0x99, '"',  'D',  'O',  'N', 'E',  '"', 0x00, 0x00, 0x00});
  ASSERT_TRUE(c64.run_basic(0x0801 + 23));
  Stop stop = c64.run_until({.max_cycles = 985248, .at_ready = true, .at_address = {}});
  EXPECT_EQ(stop.reason, StopReason::kAtReady) << stop.message;
  EXPECT_EQ(row(c64, 6), "RUN");
  EXPECT_EQ(row(c64, 7), " 42");
  EXPECT_EQ(row(c64, 8), "DONE");
  EXPECT_EQ(row(c64, 10), "READY.");
}

TEST(RealRoms, KeysGoThroughTheKernalsKeyboardScan) {
  NEED_ROMS(roms);
  C64 c64(roms.roms);
  c64.power_on();
  // GETIN until a key, twice; the keys into $C100.
  poke(c64, 0xC000,
       {0x20, 0xE4, 0xFF, 0xF0, 0xFB, 0x8D, 0x00, 0xC1, 0x20, 0xE4, 0xFF, 0xF0, 0xFB, 0x8D, 0x01,
        0xC1, 0x60});
  c64.sys(0xC000);
  EXPECT_EQ(c64.type_keys("q\""), 2u);
  Stop stop = c64.run_until({.max_cycles = 985248, .at_ready = true, .at_address = {}});
  EXPECT_EQ(stop.reason, StopReason::kAtReady) << stop.message;
  EXPECT_EQ(c64.ram[0xC100], 'Q');
  EXPECT_EQ(c64.ram[0xC101], '"') << "SHIFT 2 through the real scan";
}

TEST(RealRoms, ABrkStopsTheMachineWhereItIs) {
  NEED_ROMS(roms);
  C64 c64(roms.roms);
  c64.power_on();
  poke(c64, 0xC000, {0xA9, 0x07, 0x00, 0x00});
  c64.sys(0xC000);
  Stop stop = c64.run_until({.max_cycles = 985248, .at_ready = true, .at_address = {}});
  EXPECT_EQ(stop.reason, StopReason::kBrk) << stop.message;
  EXPECT_EQ(stop.pc, 0xC002);
  EXPECT_EQ(stop.a, 0x07);
}

// The scripted keys, and the assembly screen as it stood at each wait.
class WatchingKeyboard final : public platform::Keyboard {
 public:
  WatchingKeyboard(platform::HeadlessKeyboard& keys, const platform::TextScreen& screen)
      : keys_(keys), screen_(screen) {}
  std::string poll() override { return keys_.poll(); }
  std::string wait() override {
    for (int r = 1; r <= platform::TextScreen::kRows; ++r) seen += screen_.row_text(r) + "\n";
    return keys_.wait();
  }
  bool shift_held() override { return keys_.shift_held(); }
  std::string seen;

 private:
  platform::HeadlessKeyboard& keys_;
  const platform::TextScreen& screen_;
};

// The assemble command on the real KERNAL: the SYS is typed into its screen
// editor, the program started with s prints through CHROUT and returns, and
// the next assembly connects again.
TEST(RealRoms, TheResidentProgramServesTheWholeAssemblyPath) {
  NEED_ROMS(roms);
  platform::HostFiles host;
  VirtualC64 virtual_c64(host, {TAVRO_BUILD_DATA}, nullptr, roms);
  ASSERT_NE(virtual_c64.port(), nullptr) << virtual_c64.error();
  EXPECT_EQ(virtual_c64.description(), "virtual C64: ROMs from " + roms.folder);
  EXPECT_NE(virtual_c64.machine().screen_text().find("SYS53245"), std::string::npos);

  assembler::State as;
  bool truncated = false;
  assembler::parse_opcode_file(as.machine, read_file(TAVRO_DATA "/tavro.opc"), truncated);
  link::State link;
  link.SYNCTOLERANCE = 15000;
  platform::MemoryFiles mdf;
  mdf.files["tavro.mdf"] = read_file(TAVRO_BUILD_DATA "/tavro.mdf");
  link::READMDF(link, mdf, {"tavro.mdf"}, [](std::string_view) {});
  platform::TextScreen screen;
  platform::HeadlessKeyboard keys;
  platform::MemoryFiles files;
  display::COLOURSETTYPE colours{0, 1, 5, 14, 4, 14, 2};
  WatchingKeyboard watching(keys, screen);
  command::AssembleServices io{screen, watching, files,       link, virtual_c64.port(),
                               {},     nullptr,  &virtual_c64};
  std::vector<std::string> text = {"",         "* = $C000",  " LDA #79", " JSR $FFD2",
                                   " LDA #75", " JSR $FFD2", " RTS"};
  keys.type("s ");
  command::ASSEMBLE(as, colours, text, static_cast<i32>(text.size()) - 1, io);
  EXPECT_EQ(as.ASSDEST, 1) << "the program returned to the resident program";
  const C64& c64 = virtual_c64.machine();
  std::string shown = c64.screen_text();
  EXPECT_NE(shown.find("started:\nok\n"), std::string::npos) << shown;
  EXPECT_NE(watching.seen.find("virtual C64: ROMs from"), std::string::npos) << watching.seen;

  // The end typed SYS53245 into the real screen editor: connected again.
  keys.type("x");
  command::ASSEMBLE(as, colours, text, static_cast<i32>(text.size()) - 1, io);
  EXPECT_EQ(as.ASSDEST, 1);
  EXPECT_NE(virtual_c64.machine().screen_text().find("assemble aborted"), std::string::npos)
      << virtual_c64.machine().screen_text();
}

}  // namespace
}  // namespace tavro::sim
