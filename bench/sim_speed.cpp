// The virtual C64's speed with the VIC on: C64 seconds per wall second
// (goal: at least 100x real time on one core), for a busy loop with the
// 60 Hz interrupt running, for examples/raster.asm (a VIC register written
// every raster line), and with a picture drawn every frame; with the C64's
// own ROMs (TAVRO_C64_ROMS, or the folder after the program), BASIC at
// READY and running a loop, a picture every frame.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/host/host_files.h"
#include "sim/c64.h"
#include "sim/rom_files.h"

namespace {

using namespace tavro;

double measure(const char* name, sim::C64& c64, int seconds, bool render) {
  std::vector<u32> pixels(sim::kPictureWidth * sim::kPictureHeight);
  const u64 cycles = static_cast<u64>(seconds * sim::kPalClock);
  const u64 start_cycles = c64.cpu.cycles();
  const auto start = std::chrono::steady_clock::now();
  while (c64.cpu.cycles() - start_cycles < cycles && !c64.stopped()) {
    c64.run_frame();
    if (render) c64.render(pixels);
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double c64_seconds = static_cast<double>(c64.cpu.cycles() - start_cycles) / sim::kPalClock;
  std::printf("%-34s %6.0fx real time (%.1f C64 s in %.3f s)\n", name, c64_seconds / wall,
              c64_seconds, wall);
  return c64_seconds / wall;
}

}  // namespace

int main(int argc, char** argv) {
  const char* raster_prg = argc > 1 ? argv[1] : nullptr;
  {
    sim::C64 c64;
    c64.power_on();
    // INC $C100; DEX; BNE; JMP: a loop with the system interrupt on.
    const u8 loop[] = {0xEE, 0x00, 0xC1, 0xCA, 0xD0, 0xFA, 0x4C, 0x00, 0xC0};
    for (std::size_t i = 0; i < sizeof loop; ++i) c64.ram[0xC000 + i] = loop[i];
    c64.sys(0xC000);
    measure("busy loop, 60 Hz interrupt", c64, 60, false);
    measure("busy loop, picture every frame", c64, 60, true);
  }
  if (raster_prg) {
    std::ifstream in(raster_prg, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    sim::C64 c64;
    c64.power_on();
    if (!c64.load_prg(ss.str())) {
      std::fprintf(stderr, "cannot load %s\n", raster_prg);
      return 2;
    }
    c64.sys(0xC000);
    measure("raster.asm, picture every frame", c64, 60, true);
  }
  const char* env = std::getenv("TAVRO_C64_ROMS");
  const std::string folder = argc > 2 ? argv[2] : env != nullptr ? env : "";
  if (folder.empty()) {
    std::printf("real ROMs: skipped (no TAVRO_C64_ROMS)\n");
    return 0;
  }
  platform::HostFiles files;
  const sim::RomChoice roms = sim::find_roms(files, sim::rom_search(folder, "", {}));
  if (!roms.roms) {
    std::printf("real ROMs: skipped (%s)\n", roms.problem.c_str());
    return 0;
  }
  {
    sim::C64 c64(roms.roms);
    const auto start = std::chrono::steady_clock::now();
    c64.power_on();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-34s %6.3f s (%.2f C64 s)\n", "real ROMs, power on to READY.", wall,
                static_cast<double>(c64.cpu.cycles()) / sim::kPalClock);
    measure("real ROMs at READY, picture", c64, 60, true);
    // 10 FOR I=0 TO 1E9: POKE 1024,I AND 255: NEXT
    const u8 basic[] = {0x1C, 0x08, 0x0A, 0x00, 0x81, 'I',  0xB2, '0',  0xA4, '1',
                        'E',  '9',  ':',  0x97, '1',  '0',  '2',  '4',  ',',  'I',
                        0xAF, '2',  '5',  '5',  ':',  0x82, 0x00, 0x00, 0x00};
    for (std::size_t i = 0; i < sizeof basic; ++i) c64.ram[0x0801 + i] = basic[i];
    c64.run_basic(static_cast<u16>(0x0801 + sizeof basic));
    measure("real ROMs, BASIC loop, picture", c64, 60, true);
  }
  return 0;
}
