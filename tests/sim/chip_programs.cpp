/*
 * Assembles a named source into a .prg image in memory, then runs such an image on a fresh machine
 * until its done mark appears; either step fails with an empty result, and the second accepts the
 * first's empty image.
 */
#include "tests/sim/chip_programs.h"

#include <gtest/gtest.h>

#include "assembler/line_assembler.h"
#include "assembler/object_image.h"
#include "assembler/opcode_table.h"
#include "assembler/pass.h"
#include "sim/c64.h"
#include "tests/support/test_files.h"
#include "text/source_file.h"

namespace tavro::sim::chip_programs {

std::string assemble(const std::string& name) {
  assembler::State as;
  bool truncated = false;
  assembler::parse_opcode_file(as.machine, test_support::read_file(TAVRO_DATA "/tavro.opc"),
                               truncated);
  auto text = text::read_source_lines(
      test_support::read_file(std::string(TAVRO_CHIP_PROGRAMS "/") + name));
  assembler::ObjectImage image;
  assembler::NullReporter quiet;
  // Element 0 is not a source line, so the last index is passed, not the size.
  assembler::run_passes(as, text, static_cast<i32>(text.size() - 1), image, quiet);
  EXPECT_EQ(as.ERRORCOUNT, 0) << name;
  if (as.ERRORCOUNT != 0) return {};
  return std::string(image.bytes().begin(), image.bytes().end());
}

std::vector<u8> run_on_virtual_c64(const std::string& prg, std::size_t count) {
  if (prg.size() < 3) return {};
  C64 c64;
  c64.power_on();
  c64.load_prg(prg);
  // The load address comes low byte first: 00 C0 starts at $C000.
  c64.sys(static_cast<u16>(static_cast<u8>(prg[0]) | static_cast<u8>(prg[1]) << 8));
  // Checks the mark every 98528 cycles, giving up after 100 slices, about ten PAL seconds.
  for (int tenth = 0; tenth < 100 && c64.ram[kDone] != kDoneMark; ++tenth) c64.run(985248 / 10);
  if (c64.ram[kDone] != kDoneMark) return {};
  return {c64.ram.begin() + kResult, c64.ram.begin() + kResult + static_cast<long>(count)};
}

}  // namespace tavro::sim::chip_programs
