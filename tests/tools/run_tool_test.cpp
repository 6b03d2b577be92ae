#include <gtest/gtest.h>
#include <png.h>

#include <sstream>

#include "assembler/object_image.h"
#include "assembler/opcode_table.h"
#include "assembler/pass.h"
#include "platform/headless/memory_files.h"
#include "sim/vic.h"
#include "tests/support/case_name.h"
#include "tests/support/test_files.h"
#include "tools/run_tool.h"

namespace tavro::tools {
namespace {

using test_support::read_file;

struct Ran {
  int status;
  std::string out, err;
};

// tavro-run on an in-memory disk holding the opcode table and `disk`.
Ran run(std::vector<std::string> args, platform::MemoryFiles& disk) {
  disk.files["tavro.opc"] = read_file(TAVRO_DATA "/tavro.opc");
  std::ostringstream out, err;
  RunEnvironment env{disk, {}, out, err};
  int status = run_tool(args, env);
  return {status, out.str(), err.str()};
}

std::string prg(u16 load, std::initializer_list<u8> bytes) {
  std::string out{static_cast<char>(load & 0xFF), static_cast<char>(load >> 8)};
  for (u8 b : bytes) out += static_cast<char>(b);
  return out;
}

struct ProgramCase {
  const char* name;
  std::string file;
  const char* complaint;  // part of the message; empty: accepted
  u16 entry;
};

class Programs : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(Programs, AreCheckedBeforeTheyRun) {
  const ProgramCase& c = GetParam();
  u16 entry = 0;
  std::string why = check_program(c.file, std::nullopt, entry);
  if (std::string_view(c.complaint).empty()) {
    EXPECT_EQ(why, "");
    EXPECT_EQ(entry, c.entry);
  } else {
    EXPECT_NE(why.find(c.complaint), std::string::npos) << why;
  }
}

// A BASIC line 10 SYS 49152 (or with blanks and brackets), then the end.
std::string basic(std::string_view line) {
  std::string body = std::string("\x0b\x08\x0a\x00", 4) + std::string(line) +
                     std::string("\0\0\0", 3);
  return std::string("\x01\x08", 2) + body;
}

INSTANTIATE_TEST_SUITE_P(
    RunTool, Programs,
    ::testing::Values(
        ProgramCase{"empty", "", "too short", 0}, ProgramCase{"one byte", "\x01", "too short", 0},
        ProgramCase{"a load address alone", prg(0xC000, {}), "no program", 0},
        ProgramCase{"at FFFF two bytes", prg(0xFFFF, {0xEA, 0x60}), "run past $FFFF", 0},
        ProgramCase{"65 KB", prg(0x0000, {}) + std::string(65 * 1024, '\xEA'), "run past $FFFF", 0},
        ProgramCase{"machine code", prg(0xC000, {0x60}), "", 0xC000},
        ProgramCase{"a SYS loader",
                    basic("\x9e"
                          "2061"),
                    "", 2061},
        ProgramCase{"a SYS loader with blank and bracket", basic(" \x9e (49152)"), "", 49152},
        ProgramCase{"BASIC without SYS", basic("\x99\"HI\""), "no BASIC interpreter", 0},
        ProgramCase{"a SYS past FFFF",
                    basic("\x9e"
                          "70000"),
                    "no BASIC interpreter", 0}),
    test_support::ByName{});

struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  const char* complaint;
};

class Options : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Options, AreRefusedWithTheReason) {
  RunOptions options;
  std::string why = parse_run_options(GetParam().args, options);
  EXPECT_NE(why.find(GetParam().complaint), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(
    RunTool, Options,
    ::testing::Values(
        OptionCase{"no program", {}, "no program file"},
        OptionCase{"two programs", {"a.prg", "b.prg"}, "more than one"},
        OptionCase{"start past FFFF", {"a.prg", "--start", "$10000"}, "--start"},
        OptionCase{"start not a number", {"a.prg", "--start", "C000"}, "--start"},
        OptionCase{"no cycles", {"a.prg", "--cycles", "0"}, "--cycles"},
        OptionCase{"cycles missing", {"a.prg", "--cycles"}, "needs a number"},
        OptionCase{"screen of another kind", {"a.prg", "--screen", "s.gif"}, ".txt or .png"},
        OptionCase{"lone backslash", {"a.prg", "--keys", "ab\\"}, "lone"},
        OptionCase{"unknown escape", {"a.prg", "--keys", "\\q"}, "unknown escape"},
        OptionCase{"unknown option", {"a.prg", "--fast"}, "unknown option --fast"},
        OptionCase{"dump without a file", {"a.prg", "--dump", "C000-C0FF:"}, "no file name"},
        OptionCase{"dump without a range", {"a.prg", "--dump", "C000:x.bin"}, "FROM-TO:FILE"},
        OptionCase{"dump backwards", {"a.prg", "--dump", "C0FF-C000:x.bin"}, "ends before"},
        OptionCase{"dump past FFFF", {"a.prg", "--dump", "FFFF-10000:x.bin"}, "hexadecimal"},
        OptionCase{"dump in decimal words", {"a.prg", "--dump", "0x10-20:x.bin"}, "hexadecimal"},
        OptionCase{"dump missing", {"a.prg", "--dump"}, "needs FROM-TO:FILE"},
        OptionCase{"roms missing", {"a.prg", "--roms"}, "needs a folder"},
        OptionCase{"roms and stand-ins", {"a.prg", "--roms", "r", "--stand-ins"}, "exclude"}),
    test_support::ByName{});

TEST(RunTool, KeysTakeEscapes) {
  RunOptions options;
  ASSERT_EQ(parse_run_options({"a.prg", "--keys", "ab\\r\\n\\\\\\x41", "--start", "0xC000",
                               "--cycles", "$100"},
                              options),
            "");
  EXPECT_EQ(options.keys, "ab\r\r\\A");
  EXPECT_EQ(options.start, 0xC000);
  EXPECT_EQ(options.cycles, 256u);
}

TEST(RunTool, OnTheRealRomsAnyBasicProgramIsRun) {
  u16 entry = 0;
  EXPECT_EQ(check_program(basic("\x99\"HI\""), std::nullopt, entry, true), "");
  EXPECT_EQ(entry, 0x0801);
  EXPECT_EQ(check_program(prg(0xC000, {0x60}), std::nullopt, entry, true), "");
  EXPECT_EQ(entry, 0xC000);
}

TEST(RunTool, DumpsTakeHexadecimalRangesAndFiles) {
  RunOptions options;
  ASSERT_EQ(parse_run_options({"a.prg", "--dump", "$c000-$C001:out.bin", "--dump",
                               "400-7E7:dir/screen:1.bin", "--dump", "FFFF-FFFF:last"},
                              options),
            "");
  ASSERT_EQ(options.dumps.size(), 3u);
  EXPECT_EQ(options.dumps[0].from, 0xC000);
  EXPECT_EQ(options.dumps[0].to, 0xC001);
  EXPECT_EQ(options.dumps[0].file, "out.bin");
  EXPECT_EQ(options.dumps[1].from, 0x0400);
  EXPECT_EQ(options.dumps[1].to, 0x07E7);
  EXPECT_EQ(options.dumps[1].file, "dir/screen:1.bin") << "only the first colon ends the range";
  EXPECT_EQ(options.dumps[2].from, 0xFFFF);
}

// The result bytes after the run, RAM below the ROMs included.
TEST(RunTool, TheDumpHoldsMemoryAfterTheRun) {
  platform::MemoryFiles disk;
  // LDA #$5A; STA $C100; STA $E000; RTS
  disk.files["p.prg"] = prg(0xC000, {0xA9, 0x5A, 0x8D, 0x00, 0xC1, 0x8D, 0x00, 0xE0, 0x60});
  Ran ran = run({"p.prg", "--dump", "C0FF-C100:a.bin", "--dump", "E000-E000:b.bin"}, disk);
  ASSERT_EQ(ran.status, kReturned) << ran.err;
  EXPECT_EQ(disk.files["a.bin"], std::string("\0\x5A", 2));
  EXPECT_EQ(disk.files["b.bin"], "\x5A");
  disk.unwritable.insert("c.bin");
  ran = run({"p.prg", "--dump", "C000-C000:c.bin"}, disk);
  EXPECT_EQ(ran.status, kUnusable);
  EXPECT_NE(ran.err.find("cannot write c.bin"), std::string::npos) << ran.err;
}

// A folder named with --roms that holds none is said, and the stand-ins
// run; --stand-ins keeps TAVRO_C64_ROMS's folder unread.
TEST(RunTool, WithoutUsableRomsTheStandInsRunAndTheReportSaysSo) {
  platform::MemoryFiles disk;
  disk.files["tavro.opc"] = read_file(TAVRO_DATA "/tavro.opc");
  disk.files["p.prg"] = prg(0xC000, {0x00});
  disk.files["r/kernal"] = std::string(100, 'k');
  std::ostringstream out, err;
  RunEnvironment env{disk, {}, out, err, "r", {}};
  EXPECT_EQ(run_tool({"p.prg"}, env), kStopped);
  EXPECT_NE(
      err.str().find(
          "tavro-run: no BASIC ROM in r (basic-901226-01.bin or basic); using our own stand-ins\n"),
      std::string::npos)
      << err.str();
  EXPECT_NE(err.str().find("tavro-run: on the virtual C64 with own KERNAL stand-ins"),
            std::string::npos)
      << err.str();
  std::ostringstream out2, err2;
  RunEnvironment env2{disk, {}, out2, err2, "r", {}};
  EXPECT_EQ(run_tool({"p.prg", "--stand-ins"}, env2), kStopped);
  EXPECT_EQ(err2.str().find("BASIC ROM"), std::string::npos) << err2.str();
}

struct StopCase {
  const char* name;
  std::vector<std::string> source;
  std::string program;  // what tavro-asm makes of it
  int status;
  const char* report;  // the first line on the error stream
};

class Stops : public ::testing::TestWithParam<StopCase> {};

TEST_P(Stops, NameTheSourceLine) {
  const StopCase& c = GetParam();
  platform::MemoryFiles disk;
  std::string text;
  for (const auto& line : c.source) text += line + "\n";
  disk.files["p.asm"] = text;
  Ran missing = run({"p.prg", "--source", "p.asm"}, disk);
  ASSERT_EQ(missing.status, kUnusable) << "no p.prg yet";
  disk.files["p.prg"] = c.program;
  Ran ran = run({"p.prg", "--source", "p.asm", "--cycles", "20000"}, disk);
  EXPECT_EQ(ran.status, c.status);
  EXPECT_EQ(ran.err.substr(0, ran.err.find('\n')), c.report) << ran.err;
  EXPECT_EQ(ran.err.find("does not assemble"), std::string::npos) << ran.err;
}

INSTANTIATE_TEST_SUITE_P(
    RunTool, Stops,
    ::testing::Values(StopCase{"BRK",
                               {"; t", "* = $C000", " LDX #7", " BRK"},
                               prg(0xC000, {0xA2, 0x07, 0x00}),
                               kStopped,
                               "BRK at $C002  line 3:  BRK"},
                      StopCase{"jam",
                               {"; t", "* = $C000", " LDA #2", " STA HALT", "HALT NOP"},
                               prg(0xC000, {0xA9, 0x02, 0x8D, 0x05, 0xC0, 0xEA}),
                               kStopped,
                               "JAM at $C005  line 4: HALT NOP"},
                      // Standard error is no C64 screen: nothing is cut at 40 columns.
                      StopCase{"cycle limit, the whole line",
                               {"; t", "* = $C000", "LOOP JMP LOOP"},
                               prg(0xC000, {0x4C, 0x00, 0xC0}),
                               kStopped,
                               "Cycle limit at $C000  line 2: LOOP JMP LOOP"},
                      StopCase{"outside the program, the whole sentence",
                               {"; t", "* = $C000", " LDA #$4C", " STA $C100", " LDA #0",
                                " STA $C101", " LDA #$C1", " STA $C102", " JMP $C100"},
                               prg(0xC000, {0xA9, 0x4C, 0x8D, 0x00, 0xC1, 0xA9, 0x00, 0x8D, 0x01,
                                            0xC1, 0xA9, 0xC1, 0x8D, 0x02, 0xC1, 0x4C, 0x00, 0xC1}),
                               kStopped,
                               "Cycle limit at $C100, outside the program"}),
    test_support::ByName{});

// A program in two blocks: the file holds the second block at its own
// address, so the call into it finds its code (once it found zeros and
// stopped on a BRK at $C100). The source assembles to exactly this file.
TEST(RunTool, ProgramOfTwoBlocksRunsFromBoth) {
  platform::MemoryFiles disk;
  disk.files["p.asm"] =
      "; two blocks\nCHROUT = $FFD2\n* = $C000\n JSR PRINT\n RTS\n* = $C100\n"
      "PRINT LDA #72\n JSR CHROUT\n LDA #73\n JSR CHROUT\n RTS\n";
  std::string file = prg(0xC000, {0x20, 0x00, 0xC1, 0x60});
  file.resize(2 + 0x100, '\0');
  file += prg(0, {0xA9, 0x48, 0x20, 0xD2, 0xFF, 0xA9, 0x49, 0x20, 0xD2, 0xFF, 0x60}).substr(2);
  disk.files["p.prg"] = file;
  Ran ran = run({"p.prg", "--source", "p.asm"}, disk);
  EXPECT_EQ(ran.status, kReturned) << ran.err;
  EXPECT_EQ(ran.err, "");
  EXPECT_NE(ran.out.find("\nHI "), std::string::npos) << ran.out;
}

// A stop names its line as the assembly screen's report lines number it
// (the title line is line 0), not as tavro-asm does (the file's lines from 1).
TEST(RunTool, NamesALineAsTheAssemblyScreenCountsIt) {
  std::vector<std::string> source{"; title", "* = $C000", " LDX #7", " BRK"};
  platform::MemoryFiles disk;
  disk.files["p.asm"] = source[0] + "\n" + source[1] + "\n" + source[2] + "\n" + source[3] + "\n";
  disk.files["p.prg"] = prg(0xC000, {0xA2, 0x07, 0x00});
  Ran ran = run({"p.prg", "--source", "p.asm"}, disk);
  EXPECT_EQ(ran.err.rfind("BRK at $C002  line 3:", 0), 0u) << ran.err;

  struct Printed final : assembler::Reporter {
    void print(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
  } printed;
  assembler::State state;
  bool truncated = false;
  assembler::parse_opcode_file(state.machine, read_file(TAVRO_DATA "/tavro.opc"), truncated);
  source[3] = " BRK #1";  // the same line, made faulty
  assembler::ObjectImage image;
  assembler::run_passes(state, std::span<const std::string>(source), 3, image, printed);
  EXPECT_NE(std::find(printed.lines.begin(), printed.lines.end(), "00003  BRK #1"),
            printed.lines.end());
}

TEST(RunTool, ABrkWithoutSourceGivesTheAddressAndRegisters) {
  platform::MemoryFiles disk;
  disk.files["p.prg"] = prg(0x1000, {0xA9, 0x42, 0x00});
  Ran ran = run({"p.prg"}, disk);
  EXPECT_EQ(ran.status, kStopped);
  EXPECT_EQ(ran.err.rfind("BRK at $1002\nA=42 X=", 0), 0u) << ran.err;
}

// The picture read back: the border's colour at a corner, and the pixels of
// the "H" that hello.asm prints at the top left of the window.
TEST(RunTool, ThePngIsTheVicsPicture) {
  platform::MemoryFiles disk;
  disk.files["hello.asm"] = read_file(TAVRO_EXAMPLES "/hello.asm");
  disk.files["hello.prg"] = read_file(TAVRO_EXAMPLES "/expected/hello.prg");
  Ran ran = run({"hello.prg", "--screen", "shot.png", "--source", "hello.asm"}, disk);
  ASSERT_EQ(ran.status, kReturned) << ran.err;
  EXPECT_NE(ran.out.find("HELLO, C64!"), std::string::npos);
  const std::string& file = disk.files["shot.png"];
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size()));
  image.format = PNG_FORMAT_RGB;
  std::vector<u8> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  ASSERT_EQ(image.width, 384u);
  ASSERT_EQ(image.height, 272u);
  auto pixel = [&](int x, int y) {
    const u8* p = &rgb[static_cast<std::size_t>((y * 384 + x) * 3)];
    return static_cast<u32>(p[0] << 16 | p[1] << 8 | p[2]);
  };
  EXPECT_EQ(pixel(0, 0), sim::kPalette[14]) << "light blue border";
  EXPECT_EQ(pixel(200, 150), sim::kPalette[6]) << "blue background";
  // H: its left column is lit on the glyph's rows 0 to 6, its top middle is not.
  const int x0 = 32, y0 = 36;
  u32 ink = pixel(x0 + 1, y0 + 3);
  EXPECT_NE(ink, sim::kPalette[6]);
  EXPECT_EQ(pixel(x0 + 1, y0 + 0), ink);
  EXPECT_EQ(pixel(x0 + 3, y0 + 0), sim::kPalette[6]);
  EXPECT_EQ(pixel(x0 + 3, y0 + 3), ink) << "the bar";
  EXPECT_EQ(pixel(x0 + 1, y0 + 7), sim::kPalette[6]) << "the glyph's last row is empty";
}

}  // namespace
}  // namespace tavro::tools
