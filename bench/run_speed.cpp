// tavro-run's speed: C64 seconds per wall second for a whole run (load,
// start, the VIC on, the picture written as a PNG at the end), on
// examples/raster.asm (a VIC register written every raster line) and on a
// busy loop, each until the cycle limit; with the C64's own ROMs
// (TAVRO_C64_ROMS) a BASIC loop RUN on them.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/headless/memory_files.h"
#include "platform/host/host_files.h"
#include "tools/run_tool.h"

namespace {

void measure(const char* name, const std::string& prg, int seconds, const std::string& roms = "") {
  tavro::platform::HostFiles host;
  tavro::platform::MemoryFiles disk;
  disk.files["p.prg"] = prg;
  std::ostringstream out, err;
  tavro::tools::RunEnvironment env{disk, {}, out, err};
  if (!roms.empty()) {
    // The ROM files from the disk, the program from memory.
    const auto found = tavro::sim::find_roms(host, tavro::sim::rom_search(roms, "", {}));
    if (!found.roms) {
      std::printf("%-30s skipped (%s)\n", name, found.problem.c_str());
      return;
    }
    for (const char* file : {"kernal", "basic", "chargen"})
      disk.files["roms/" + std::string(file)] = *host.read(roms + "/" + file +
                                                           (file[0] == 'k'   ? "-901227-03.bin"
                                                            : file[0] == 'b' ? "-901226-01.bin"
                                                                             : "-901225-01.bin"))
                                                     .bytes;
    env.roms_folder = "roms";
  }
  const auto cycles = std::to_string(static_cast<long long>(seconds * 985248.0));
  const auto start = std::chrono::steady_clock::now();
  int status = tavro::tools::run_tool({"p.prg", "--cycles", cycles, "--screen", "shot.png"}, env);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-30s %6.0fx real time (%d C64 s in %.3f s, exit %d)\n", name, seconds / wall,
              seconds, wall, status);
}

}  // namespace

int main(int argc, char** argv) {
  const char* roms = std::getenv("TAVRO_C64_ROMS");
  // INC $C100; DEX; BNE; JMP at $C000.
  measure("busy loop", std::string("\x00\xC0\xEE\x00\xC1\xCA\xD0\xFA\x4C\x00\xC0", 11), 60);
  if (argc > 1) {
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    measure("raster.asm", ss.str(), 60);
  }
  if (roms != nullptr && *roms != '\0') {
    // 10 FOR I=0 TO 1E9: POKE 1024,I AND 255: NEXT
    const unsigned char program[] = {0x01, 0x08, 0x1C, 0x08, 0x0A, 0x00, 0x81, 'I',
                                     0xB2, '0',  0xA4, '1',  'E',  '9',  ':',  0x97,
                                     '1',  '0',  '2',  '4',  ',',  'I',  0xAF, '2',
                                     '5',  '5',  ':',  0x82, 0x00, 0x00, 0x00};
    const std::string basic(reinterpret_cast<const char*>(program), sizeof program);
    measure("real ROMs, BASIC loop", basic, 60, roms);
    measure("real ROMs, busy loop", std::string("\x00\xC0\xEE\x00\xC1\xCA\xD0\xFA\x4C\x00\xC0", 11),
            60, roms);
  } else {
    std::printf("real ROMs: skipped (no TAVRO_C64_ROMS)\n");
  }
  return 0;
}
