// Which source line put out the byte at an address, as the second pass
// records it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler/line_assembler.h"
#include "assembler/line_map.h"
#include "assembler/object_image.h"
#include "assembler/opcode_table.h"
#include "assembler/pass.h"
#include "assembler/state.h"
#include "tests/support/test_files.h"

namespace tavro::assembler {
namespace {

LineMap map_of(const std::vector<std::string>& text) {
  State state;
  bool truncated = false;
  parse_opcode_file(state.machine, test_support::read_file(TAVRO_DATA "/tavro.opc"), truncated);
  ObjectImage image;
  NullReporter quiet;
  LineMap map;
  LineMapReporter mapping(quiet, map);
  run_passes(state, text, static_cast<i32>(text.size()) - 1, image, mapping);
  EXPECT_EQ(state.ERRORCOUNT, 0);
  return map;
}

TEST(LineMap, EveryByteOfAnInstructionNamesItsLine) {
  // Line 0 is never assembled; equates and origins put out nothing.
  LineMap map = map_of({"; title", "OUT = $FFD2", "* = $C000", "START LDA #1", " JSR OUT", " RTS"});
  struct Case {
    u16 address;
    std::optional<i32> line;
  };
  for (const Case& c :
       {Case{0xC000, 3}, Case{0xC001, 3}, Case{0xC002, 4}, Case{0xC004, 4}, Case{0xC005, 5},
        Case{0xC006, std::nullopt}, Case{0xBFFF, std::nullopt}, Case{0xFFD2, std::nullopt}}) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(map.line_at(c.address), c.line);
  }
}

TEST(LineMap, AnOriginBackOverEarlierBytesNamesTheLaterLine) {
  LineMap map = map_of({"", "* = $C000", " NOP", " NOP", " NOP", "* = $C001", " RTS"});
  EXPECT_EQ(map.line_at(0xC000), 2);
  EXPECT_EQ(map.line_at(0xC001), 6);
  EXPECT_EQ(map.line_at(0xC002), 4);
}

TEST(LineMap, AnAssemblyWithoutItIsUnchanged) {
  // The map only listens: the object file is the same byte for byte.
  std::vector<std::string> text = {"", "* = $1000", "L LDX #0", " INX", " BNE L", " RTS"};
  State a, b;
  bool truncated = false;
  for (State* s : {&a, &b})
    parse_opcode_file(s->machine, test_support::read_file(TAVRO_DATA "/tavro.opc"), truncated);
  ObjectImage plain, mapped;
  NullReporter quiet;
  LineMap map;
  LineMapReporter mapping(quiet, map);
  run_passes(a, text, 5, plain, quiet);
  run_passes(b, text, 5, mapped, mapping);
  plain.finish(a.LOADLINK);
  mapped.finish(b.LOADLINK);
  EXPECT_EQ(plain.bytes(), mapped.bytes());
  EXPECT_EQ(map.line_at(0x1004), 4);
}

}  // namespace
}  // namespace tavro::assembler
