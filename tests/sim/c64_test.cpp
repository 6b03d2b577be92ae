// The resident transfer program on the virtual C64, against the real
// PC-side link code over the in-process cable.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "assembler/line_assembler.h"
#include "assembler/object_image.h"
#include "assembler/opcode_table.h"
#include "assembler/pass.h"
#include "command/assemble_command.h"
#include "command/client_sink.h"
#include "command/messages.h"
#include "editor/key_loop.h"
#include "link/machine_file.h"
#include "link/remote.h"
#include "platform/headless/headless.h"
#include "platform/headless/memory_files.h"
#include "platform/host/host_files.h"
#include "sim/virtual_c64.h"
#include "tests/support/test_files.h"
#include "text/source_file.h"

namespace tavro::sim {
namespace {

using test_support::read_file;

// A virtual C64 running the resident program, and the PC's link to it with
// the shipped machine descriptions.
struct Rig {
  // With a clock, a started program is paced to it, as in the editor.
  explicit Rig(platform::Clock* clock = nullptr) : virtual_c64(host, {TAVRO_BUILD_DATA}, clock) {
    l.clock = clock;
    link.SYNCTOLERANCE = 15000;
    platform::MemoryFiles mdf;
    mdf.files["tavro.mdf"] = read_file(TAVRO_BUILD_DATA "/tavro.mdf");
    auto result = link::READMDF(link, mdf, {"tavro.mdf"}, [](std::string_view) {});
    EXPECT_FALSE(result.must_end) << result.message;
  }
  C64& c64() { return virtual_c64.machine(); }
  bool connect() {
    ASSDEST = link::CONNECTTOC64(l) ? 1 : 0;
    return ASSDEST == 1;
  }

  platform::HostFiles host;
  VirtualC64 virtual_c64;
  link::State link;
  link::Link l{link, *virtual_c64.port()};
  i16 ASSDEST = 0;
};

TEST(Resident, ConnectsAndReportsTheC64sId) {
  Rig rig;
  ASSERT_NE(rig.virtual_c64.port(), nullptr) << rig.virtual_c64.error();
  ASSERT_TRUE(rig.connect());
  EXPECT_EQ(rig.link.client_id, 0x64);
  EXPECT_TRUE(rig.link.machine_known);
  EXPECT_EQ(rig.link.MACHINENAME[static_cast<std::size_t>(rig.link.MACHINE[0])], "C64");
  EXPECT_NE(rig.c64().screen_text().find("TAVRO CROSS-ASM CONNECTED"), std::string::npos);
}

TEST(Resident, AWholeProgramLandsAtItsAddresses) {
  Rig rig;
  ASSERT_TRUE(rig.connect());
  assembler::State as;
  bool truncated = false;
  assembler::parse_opcode_file(as.machine, read_file(TAVRO_DATA "/tavro.opc"), truncated);
  auto text = text::read_source_lines(read_file(TAVRO_EXAMPLES "/hello.asm"));
  as.ASSDEST = 1;
  command::ClientSink sink(rig.l);
  assembler::NullReporter quiet;
  assembler::run_passes(as, text, static_cast<i32>(text.size() - 1), sink, quiet);
  ASSERT_EQ(as.ERRORCOUNT, 0);
  i32 end = 0x1000;  // the next exchange lets the last byte land
  EXPECT_TRUE(link::POKE64(rig.l, end, 0));
  std::string expected = read_file(TAVRO_EXAMPLES "/expected/hello.prg");
  u16 load = static_cast<u16>(static_cast<u8>(expected[0]) | static_cast<u8>(expected[1]) << 8);
  for (std::size_t i = 2; i < expected.size(); ++i)
    ASSERT_EQ(rig.c64().ram[static_cast<u16>(load + i - 2)], static_cast<u8>(expected[i])) << i;
}

// hello.asm says it prints in the upper-case set: so it must on the cable
// too, where the start switches the C64 to lower case before the call.
TEST(Resident, HelloPrintsInTheUpperCaseSetWhenStartedOverTheLink) {
  Rig rig;
  ASSERT_TRUE(rig.connect());
  assembler::State as;
  bool truncated = false;
  assembler::parse_opcode_file(as.machine, read_file(TAVRO_DATA "/tavro.opc"), truncated);
  auto text = text::read_source_lines(read_file(TAVRO_EXAMPLES "/hello.asm"));
  as.ASSDEST = 1;
  command::ClientSink sink(rig.l);
  assembler::NullReporter quiet;
  assembler::run_passes(as, text, static_cast<i32>(text.size() - 1), sink, quiet);
  ASSERT_EQ(as.ERRORCOUNT, 0);
  ASSERT_TRUE(link::PRINT64(rig.l, command::msg::kClientStarted));
  ASSERT_TRUE(rig.c64().vic().lower_case()) << "the start selects lower case";
  i32 address = as.LOADLINK;
  ASSERT_TRUE(link::C64JSR(rig.l, address, 0, 0, 0));
  int offers = 0;
  while (link::SENDSYNCCHAR(rig.l, 0) != link::kSent) ASSERT_LT(++offers, 1000);
  EXPECT_FALSE(rig.c64().vic().lower_case()) << "hello.asm selects the upper-case set";
  std::string screen = rig.c64().screen_text();
  EXPECT_EQ(screen.substr(0, screen.find('\n')), "HELLO, C64!");
}

TEST(Resident, PrintsThroughTheKernal) {
  Rig rig;
  ASSERT_TRUE(rig.connect());
  EXPECT_TRUE(link::PRINT64(rig.l, "\x93HELLO C64\r"));
  i32 at = 0x2000;
  EXPECT_TRUE(link::POKE64(rig.l, at, 1));
  std::string screen = rig.c64().screen_text();
  EXPECT_EQ(screen.substr(0, screen.find('\n')), "HELLO C64");
  EXPECT_EQ(rig.c64().ram[kScreen], 8) << "screen code of H";
}

TEST(Resident, CallsARoutineWithItsRegistersAndTheLinkWaitsForIt) {
  Rig rig;
  ASSERT_TRUE(rig.connect());
  // STA $C100 / STX $C101 / STY $C102, then 255 x 256 turns of DEX / BNE: longer
  // than one timed offer of the link, so the PC has to offer more than once.
  const u8 routine[] = {0x8D, 0x00, 0xC1, 0x8E, 0x01, 0xC1, 0x8C, 0x02, 0xC1, 0xA0,
                        0xFF, 0xA2, 0x00, 0xCA, 0xD0, 0xFD, 0x88, 0xD0, 0xF8, 0x60};
  for (std::size_t i = 0; i < sizeof routine; ++i) {
    i32 at = 0xC000 + static_cast<i32>(i);
    ASSERT_TRUE(link::POKE64(rig.l, at, routine[i]));
  }
  i32 address = 0xC000;
  ASSERT_TRUE(link::C64JSR(rig.l, address, 0x11, 0x22, 0x33));
  u64 before = rig.c64().cpu.cycles();
  int offers = 0;
  while (link::SENDSYNCCHAR(rig.l, 0) != link::kSent) ASSERT_LT(++offers, 1000);
  EXPECT_GT(offers, 0) << "the byte is not taken while the routine runs";
  EXPECT_GT(rig.c64().cpu.cycles() - before, 255u * 256 * 5);
  EXPECT_EQ(rig.c64().ram[0xC100], 0x11);
  EXPECT_EQ(rig.c64().ram[0xC101], 0x22);
  EXPECT_EQ(rig.c64().ram[0xC102], 0x33);
}

TEST(Resident, ClearsDecimalModeAfterTheCalledRoutine) {
  Rig rig;
  ASSERT_TRUE(rig.connect());
  const u8 routine[] = {0xF8, 0x60};  // SED / RTS
  for (std::size_t i = 0; i < sizeof routine; ++i) {
    i32 at = 0xC000 + static_cast<i32>(i);
    ASSERT_TRUE(link::POKE64(rig.l, at, routine[i]));
  }
  i32 address = 0xC000;
  ASSERT_TRUE(link::C64JSR(rig.l, address, 0, 0, 0));
  int offers = 0;
  while (link::SENDSYNCCHAR(rig.l, 0) != link::kSent) ASSERT_LT(++offers, 1000);
  // The resident program now waits for the next command.
  ASSERT_TRUE(link::PRINT64(rig.l, "OK"));
  EXPECT_EQ(rig.c64().cpu.P & flag::D, 0);
  EXPECT_NE(rig.c64().screen_text().find("OK"), std::string::npos);
}

TEST(Resident, TheKeyboardTextAndTheEndRestartIt) {
  Rig rig;
  ASSERT_TRUE(rig.connect());
  std::string keys = "SYS53245\r";
  ASSERT_TRUE(link::C64KEYBUFFER(rig.l, keys));
  EXPECT_TRUE(link::SENDCHAR(rig.l, link::kEndCommand));
  EXPECT_TRUE(link::SENDCHAR(rig.l, 0));
  i16 again = 0;
  again = link::CONNECTTOC64(rig.l) ? 1 : 0;
  EXPECT_EQ(again, 1) << "BASIC ran the typed line and the resident program greeted again";
  std::string screen = rig.c64().screen_text();
  EXPECT_NE(screen.find("READY."), std::string::npos);
  EXPECT_NE(screen.find("SYS53245"), std::string::npos);
}

// With the clock's pace on, a transfer (and the KERNAL routines the
// resident program calls for it) runs the very cycles it runs without, and
// never waits on the clock.
TEST(Resident, ATransferIsAsFastWithThePaceOn) {
  platform::HeadlessClock clock;
  Rig free_running;
  Rig paced(&clock);
  u64 cycles[2] = {};
  Rig* rigs[2] = {&free_running, &paced};
  for (std::size_t i = 0; i < 2; ++i) {
    Rig& rig = *rigs[i];
    const u64 start = rig.c64().cpu.cycles();
    ASSERT_TRUE(rig.connect());
    for (i32 n = 0; n < 300; ++n) {
      i32 at = 0xC000 + n;
      ASSERT_TRUE(link::POKE64(rig.l, at, static_cast<i16>(n & 0xFF)));
    }
    ASSERT_TRUE(link::PRINT64(rig.l, "DONE\r"));
    i32 end = 0x1000;  // lets the last byte land
    ASSERT_TRUE(link::POKE64(rig.l, end, 0));
    cycles[i] = rig.c64().cpu.cycles() - start;
  }
  EXPECT_EQ(cycles[1], cycles[0]);
  EXPECT_EQ(clock.now, 0.0) << "the transfer slept";
  EXPECT_EQ(paced.c64().ram[0xC12B], 0x2B);
  EXPECT_NE(paced.c64().screen_text().find("DONE"), std::string::npos);
  ASSERT_NE(paced.virtual_c64.pace(), nullptr);
  EXPECT_FALSE(paced.virtual_c64.pace()->pacing());
}

TEST(Resident, AC64SwitchedOffMidTransferLosesTheLink) {
  Rig rig;
  ASSERT_TRUE(rig.connect());
  SimCable dead(rig.c64());
  dead.switch_off();
  platform::CablePort port(dead);
  link::Link l{rig.link, port};
  i32 at = 0xC000;
  EXPECT_FALSE(link::POKE64(l, at, 1));
  EXPECT_TRUE(rig.link.lost);
}

// The assemble command on the virtual C64, as the editor runs it.
struct Session {
  explicit Session(platform::Clock* clock = nullptr)
      : virtual_c64(host, {TAVRO_BUILD_DATA}, clock) {
    bool truncated = false;
    assembler::parse_opcode_file(as.machine, read_file(TAVRO_DATA "/tavro.opc"), truncated);
    link.SYNCTOLERANCE = 15000;
    platform::MemoryFiles mdf;
    mdf.files["tavro.mdf"] = read_file(TAVRO_BUILD_DATA "/tavro.mdf");
    link::READMDF(link, mdf, {"tavro.mdf"}, [](std::string_view) {});
  }
  platform::HostFiles host;
  VirtualC64 virtual_c64;
  assembler::State as;
  link::State link;
  platform::TextScreen screen;
  platform::HeadlessKeyboard keys;
  platform::MemoryFiles files;
  display::COLOURSETTYPE colours{0, 1, 5, 14, 4, 14, 2};
  command::AssembleServices io{screen, keys, files, link, virtual_c64.port(), {}};
};

// The keys while a started program runs on the paced virtual C64: each
// poll and wait notes the clock, the polls find no key (or "e" once the
// clock reaches `e_at`), the waits hand out the script. A program that
// never returns needs `e_at`.
class ClockedKeys final : public platform::Keyboard {
 public:
  ClockedKeys(platform::HeadlessKeyboard& keys, platform::Clock& clock, const C64& c64,
              double e_at = -1)
      : keys_(keys), clock_(clock), c64_(c64), e_at_(e_at) {}
  std::string poll() override {
    polls.push_back(clock_.seconds());
    // Also "e" after very many polls: a clock that never moves ends the run.
    if (e_at_ >= 0 && (clock_.seconds() >= e_at_ || polls.size() > 2000)) {
      e_at_ = -1;
      return "e";
    }
    return {};
  }
  std::string wait() override {
    waits.push_back(clock_.seconds());
    wait_cycles.push_back(c64_.cpu.cycles());
    return keys_.wait();
  }
  bool shift_held() override { return false; }
  // The longest time between two polls.
  double longest_gap() const {
    double gap = 0;
    for (std::size_t i = 1; i < polls.size(); ++i) gap = std::max(gap, polls[i] - polls[i - 1]);
    return gap;
  }

  std::vector<double> polls, waits;
  std::vector<u64> wait_cycles;

 private:
  platform::HeadlessKeyboard& keys_;
  platform::Clock& clock_;
  const C64& c64_;
  double e_at_;
};

// A poll of the keys at least every frame and a slice while a program runs.
constexpr double kLongestGap = 1.0 / 50 + CablePace::kSlice + 1e-9;

TEST(Assemble, AStartedProgramRunsInRealTime) {
  platform::HeadlessClock clock;
  Session s(&clock);
  s.link.timed_wait_seconds = 0.02;  // what a fast PC's calibration gives
  ClockedKeys keys(s.keys, clock, s.virtual_c64.machine());
  command::AssembleServices io{s.screen, keys,   s.files,       s.link, s.virtual_c64.port(),
                               {},       &clock, &s.virtual_c64};
  // From the next jiffy, sixty more: a second of C64 time, then back.
  std::vector<std::string> text = {"",         "* = $C000", " LDA $A2", "SYNC CMP $A2", " BEQ SYNC",
                                   " LDA $A2", " CLC",      " ADC #60", "WAIT CMP $A2", " BNE WAIT",
                                   " RTS"};
  s.keys.type("s ");
  command::ASSEMBLE(s.as, s.colours, text, static_cast<i32>(text.size()) - 1, io);
  ASSERT_GE(keys.waits.size(), 2u);  // "s", then the key after the program returned
  EXPECT_EQ(keys.waits[0], 0.0) << "the assembly's transfer waited on the clock";
  EXPECT_NEAR(keys.waits[1] - keys.waits[0], 1.0, 0.03);
  EXPECT_EQ(s.as.ASSDEST, 1) << "the program returned to the resident program";
  EXPECT_LE(keys.longest_gap(), kLongestGap);
}

TEST(Assemble, EStopsAPacedProgramWithinAFrame) {
  platform::HeadlessClock clock;
  Session s(&clock);
  s.link.timed_wait_seconds = 0.02;
  ClockedKeys keys(s.keys, clock, s.virtual_c64.machine(), 0.5);
  command::AssembleServices io{s.screen, keys,   s.files,       s.link, s.virtual_c64.port(),
                               {},       &clock, &s.virtual_c64};
  std::vector<std::string> text = {"", "* = $C000", "LOOP INC $D020", " JMP LOOP"};
  s.keys.type("s ");
  command::ASSEMBLE(s.as, s.colours, text, 3, io);
  ASSERT_GE(keys.waits.size(), 2u);  // "s", then the key after the stop report
  EXPECT_GE(keys.waits[1], 0.5);
  EXPECT_LE(keys.waits[1], 0.5 + kLongestGap);
  // Half a second of C64 time, give or take a slice.
  const double ran = static_cast<double>(keys.wait_cycles[1] - keys.wait_cycles[0]) / kPalClock;
  EXPECT_NEAR(ran, keys.waits[1], 2 * CablePace::kSlice);
  EXPECT_EQ(s.as.ASSDEST, 0);
  EXPECT_LE(keys.longest_gap(), kLongestGap);
}

TEST(Assemble, TheEPathLeavesAProgramRunning) {
  Session s;
  std::vector<std::string> text = {"", "* = $C000", "LOOP INC $D020", " JMP LOOP"};
  s.keys.type("se");
  command::ASSEMBLE(s.as, s.colours, text, 3, s.io);
  EXPECT_EQ(s.as.ASSDEST, 0);
  EXPECT_EQ(s.virtual_c64.machine().ram[0xC000], 0xEE);
  u16 pc = s.virtual_c64.machine().cpu.PC;
  EXPECT_TRUE(pc >= 0xC000 && pc < 0xC006) << "still in the program";
}

TEST(Assemble, AnyOtherKeyAbortsAndTheNextAssemblyConnectsAgain) {
  Session s;
  std::vector<std::string> text = {"", "* = $C000", " RTS"};
  s.keys.type("x");
  command::ASSEMBLE(s.as, s.colours, text, 2, s.io);
  EXPECT_NE(s.virtual_c64.machine().screen_text().find("ASSEMBLE ABORTED"), std::string::npos);
  s.keys.type("x");
  command::ASSEMBLE(s.as, s.colours, text, 2, s.io);
  EXPECT_EQ(s.as.ASSDEST, 1);
}

// RETURN takes the whole row under the C64's cursor, so the typed restart
// must land on an empty row whatever was on the screen before.
TEST(Assemble, TheRestartIsTypedOnAnEmptyRow) {
  struct Case {
    const char* name;
    const char* keys;
    std::vector<std::string> text;
  };
  const Case cases[] = {
      {"abort", "x", {"", "* = $C000", " RTS"}},
      {"start and return", "sk", {"", "* = $C000", " RTS"}},
      {"unknown key after a printing program",
       "q",
       {"", "* = $C000", " LDA #65", " JSR $FFD2", " RTS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    // Old text on every row, as a listing leaves it.
    for (int i = 0; i < 1000; ++i) s.virtual_c64.machine().ram[static_cast<u16>(0x0400 + i)] = 0x31;
    s.keys.type(c.keys);
    command::ASSEMBLE(s.as, s.colours, c.text, static_cast<i32>(c.text.size()) - 1, s.io);
    s.keys.type("x");
    command::ASSEMBLE(s.as, s.colours, c.text, static_cast<i32>(c.text.size()) - 1, s.io);
    EXPECT_EQ(s.as.ASSDEST, 1) << "the resident program did not start again";
  }
}

// A program that stops the virtual C64: the assembly screen says where, in
// the words of the source, and the machine starts its resident program again.
struct StopCase {
  const char* name;
  std::vector<std::string> text;
  const char* keys;       // after the assembly: start, then what the wait sees
  const char* report;     // the report's first line
  const char* registers;  // the start of the next line
};

std::string screen_rows(const platform::TextScreen& screen) {
  std::string rows;
  for (int r = 1; r <= 25; ++r) rows += screen.row_text(r) + "\n";
  return rows;
}

// The scripted keys, and the assembly screen as it stood at each wait for
// a key: the command clears it before it returns.
class WatchingKeyboard final : public platform::Keyboard {
 public:
  WatchingKeyboard(platform::HeadlessKeyboard& keys, const platform::TextScreen& screen)
      : keys_(keys), screen_(screen) {}
  std::string poll() override { return keys_.poll(); }
  std::string wait() override {
    seen += screen_rows(screen_);
    return keys_.wait();
  }
  bool shift_held() override { return keys_.shift_held(); }
  std::string seen;

 private:
  platform::HeadlessKeyboard& keys_;
  const platform::TextScreen& screen_;
};

// The assembly screen says once what the machine runs on.
TEST(Assemble, TheScreenSaysWhatTheVirtualC64RunsOn) {
  Session s;
  WatchingKeyboard watching(s.keys, s.screen);
  command::AssembleServices io{s.screen, watching, s.files,       s.link, s.virtual_c64.port(),
                               {},       nullptr,  &s.virtual_c64};
  std::vector<std::string> text = {"", "* = $C000", " RTS"};
  s.keys.type("x");
  command::ASSEMBLE(s.as, s.colours, text, 2, io);
  const std::string note = "virtual C64: own KERNAL stand-ins";
  const std::size_t at = watching.seen.find(note);
  ASSERT_NE(at, std::string::npos) << watching.seen;
  EXPECT_EQ(watching.seen.find(note, at + 1), std::string::npos) << watching.seen;
}

TEST(Assemble, SaysWhereAProgramStoppedTheMachine) {
  const StopCase cases[] = {
      {"BRK",
       {"", "* = $C000", " LDX #1", " LDY #2", " LDA #3 ; the last load", " BRK"},
       "s ",
       "BRK at $C006  line 5:  BRK",
       "A=03 X=01 Y=02 SP="},
      {"jam written over the program's own code",
       {"", "* = $C000", " LDA #2", " STA HALT", "HALT NOP"},
       "s ",
       "JAM at $C005  line 4: HALT NOP",
       "A=02 X="},
      {"jam outside the program",
       {"", "* = $C000", " LDA #2", " STA $0F00", " JMP $0F00"},
       "s ",
       "JAM at $0F00, outside the program",
       "A=02 X="},
      {"left with e",
       {"", "* = $C000", "LOOP INC $D020", " JMP LOOP"},
       "se ",
       "Stopped at $C00",
       "A="},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    WatchingKeyboard watching(s.keys, s.screen);
    command::AssembleServices io{s.screen, watching, s.files,       s.link, s.virtual_c64.port(),
                                 {},       nullptr,  &s.virtual_c64};
    s.keys.type(c.keys);
    command::ASSEMBLE(s.as, s.colours, c.text, static_cast<i32>(c.text.size()) - 1, io);
    const std::string& rows = watching.seen;
    auto at = rows.find(c.report);
    ASSERT_NE(at, std::string::npos) << rows;
    std::string next = rows.substr(rows.find('\n', at) + 1);
    EXPECT_EQ(next.rfind(c.registers, 0), 0u) << rows;
    EXPECT_EQ(s.as.ASSDEST, 0);
    EXPECT_FALSE(s.virtual_c64.machine().stopped()) << "started again";
  }
}

TEST(Assemble, TheNextAssemblyConnectsAfterABrk) {
  Session s;
  s.io.machine = &s.virtual_c64;
  std::vector<std::string> text = {"", "* = $C000", " BRK"};
  s.keys.type("s ");
  command::ASSEMBLE(s.as, s.colours, text, 2, s.io);
  s.keys.type("x");
  command::ASSEMBLE(s.as, s.colours, text, 2, s.io);
  EXPECT_EQ(s.as.ASSDEST, 1);
}

TEST(Assemble, WithoutAProbeAStoppedProgramIsLeftWithE) {
  // The real cable: nothing can say where, so nothing new is shown.
  Session s;
  WatchingKeyboard watching(s.keys, s.screen);
  command::AssembleServices io{s.screen, watching, s.files, s.link, s.virtual_c64.port(), {}};
  std::vector<std::string> text = {"", "* = $C000", " BRK"};
  s.keys.type("se");
  command::ASSEMBLE(s.as, s.colours, text, 2, io);
  EXPECT_EQ(watching.seen.find(" at $"), std::string::npos) << watching.seen;
  EXPECT_EQ(s.as.ASSDEST, 0);
}

TEST(Editor, TypeAssembleStartAndSeeTheVirtualScreen) {
  Session s;
  editor::State ed;
  display::State disp;
  platform::HeadlessVideo video;
  s.files.files["tavro.opc"] = read_file(TAVRO_DATA "/tavro.opc");
  std::vector<std::string> none;
  editor::Services io{
      s.screen, s.keys, video,
      s.files,  none,   [&] { command::ASSEMBLE(s.as, disp.COLOUR, ed.TEXT, ed.LINECOUNT, s.io); }};
  editor::Editor editor{ed, s.as, disp, io};
  ASSERT_EQ(editor.prepare(), "");
  // A program that prints "OK" with the KERNAL and returns.
  for (const char* line : {"* = $c000", "lda #79", "jsr $ffd2", "lda #75", "jsr $ffd2", "rts"}) {
    s.keys.type(line);
    s.keys.type("\r");
  }
  s.keys.type("`3");  // assemble
  s.keys.type("s");   // start it
  s.keys.type(" ");   // after it returned: back to the editor
  try {
    while (!s.keys.keys.empty()) editor.handle_key(s.keys.wait());
  } catch (const platform::KeysExhausted&) {
  }
  std::string screen = s.virtual_c64.machine().screen_text();
  EXPECT_NE(screen.find("started:\nok\n"), std::string::npos) << screen;
}

}  // namespace
}  // namespace tavro::sim
