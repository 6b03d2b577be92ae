// The assemble command end to end against a scripted client: the bytes the
// client received and the rows of the PC's screen, for the four endings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <sstream>

#include "assembler/opcode_table.h"
#include "command/assemble_command.h"
#include "platform/cable_port.h"
#include "platform/headless/headless.h"
#include "platform/headless/memory_files.h"
#include "platform/port_open.h"
#include "tests/link/scripted_client.h"
#include "tests/support/screen_rows.h"
#include "tests/support/test_files.h"

namespace tavro {
namespace {

using test_support::read_file;

using link::fakes::ScriptedClient;
using Bytes = std::vector<u8>;

// The second report of a line whose operand failed: the mode search fails too.
std::string msg_not_available() {
  return "ERROR: Addressing mode not available for that instruction";
}

void append(Bytes& to, std::initializer_list<int> bytes) {
  for (int b : bytes) to.push_back(static_cast<u8>(b));
}
void append_text(Bytes& to, std::string_view text) {
  for (char c : text) to.push_back(static_cast<u8>(c));
}
void append_print(Bytes& to, std::string_view text) {
  to.push_back(0xFD);
  append_text(to, text);
  to.push_back(0);
}
void append_poke(Bytes& to, int address, int value) {
  append(to, {0xFF, 1, 2, address & 255, address >> 8, value});
}

struct Assembly {
  explicit Assembly(ScriptedClient::Options o = {}, bool with_port = true)
      : client(o), port(client) {
    bool truncated = false;
    assembler::parse_opcode_file(as.machine, read_file(TAVRO_DATA "/tavro.opc"), truncated);
    link.SYNCTOLERANCE = 300;
    for (auto& m : link.MACHINEDEFINITION) m.ID = -1;
    link.MACHINEDEFINITION[1].ID = 0x64;
    link.MACHINEDEFINITION[1].KEYCOUNT = 0xC6;
    link.MACHINEDEFINITION[1].KEYBUFF = 0x276;
    text[1] = "* = $1000";
    text[2] = " LDA #1";
    text[3] = " RTS";
    if (!with_port) {
      io.port = nullptr;
      io.port_problem = "/dev/parport0: not found";
    }
  }
  void assemble() { command::ASSEMBLE(as, colours, text, 3, io); }
  std::vector<std::string> rows() const { return test_support::screen_rows(screen); }
  bool shows(std::string_view wanted) const {
    for (const auto& row : rows())
      if (row.find(wanted) != std::string::npos) return true;
    return false;
  }

  ScriptedClient client;
  platform::CablePort port;
  assembler::State as;
  link::State link;
  display::COLOURSETTYPE colours{0, 1, 5, 14, 4, 14, 2};
  platform::TextScreen screen;
  platform::HeadlessKeyboard keys;
  platform::MemoryFiles files;
  std::vector<std::string> text = std::vector<std::string>(24);
  command::AssembleServices io{screen, keys, files, link, &port, {}};
};

// What every connected run sends first: the identification request, the
// greeting on the client's screen, and the program twice.
Bytes connection_and_passes() {
  Bytes b{0xF7};
  append_print(b, "\rTAVRO CROSS-ASM CONNECTED\r");
  for (int pass = 1; pass <= 2; ++pass) {
    append_poke(b, 0x1000, 0xA9);
    append_poke(b, 0x1001, 0x01);
    append_poke(b, 0x1002, 0x60);
  }
  return b;
}

void append_keyboard_and_end(Bytes& b) {
  append_poke(b, 0xC6, 9);
  std::string_view typed = "SYS53245\r";
  for (std::size_t i = 0; i < typed.size(); ++i)
    append_poke(b, 0x277 + static_cast<int>(i), typed[i]);
  append(b, {0xFE, 0x00});
}

TEST(Assemble, NoClientAssemblesToDisk) {
  Assembly run({}, /*with_port=*/false);
  run.files.files["test.obj"] = std::string(100, 'x');  // an older, longer object
  run.keys.type("s");
  run.assemble();
  EXPECT_TRUE(run.shows("  parport0: not found"));
  EXPECT_TRUE(run.shows("      -> no c64, assembled to disk"));
  EXPECT_TRUE(run.shows("         press any key to edit"));
  EXPECT_TRUE(run.shows("         first adress : 1000"));
  EXPECT_TRUE(run.shows("         last  adress : 1003"));
  EXPECT_TRUE(run.shows("         errors :  0"));
  EXPECT_EQ(run.files.files["test.obj"], std::string("\x00\x10\xA9\x01\x60", 5));
  EXPECT_EQ(run.as.ASSDEST, 0);
}

// test.obj holds every byte at its address, as the client receives them.
TEST(Assemble, ObjectFileOnDiskPlacesEachBlockAtItsOrigin) {
  Assembly run({}, /*with_port=*/false);
  const char* lines[] = {"* = $1000", " RTS", "* = $1004", " NOP", "* = $0FFF", " NOP"};
  for (int i = 0; i < 6; ++i) run.text[static_cast<std::size_t>(i + 1)] = lines[i];
  run.keys.type("x");
  command::ASSEMBLE(run.as, run.colours, run.text, 6, run.io);
  EXPECT_TRUE(run.shows("         errors :  0"));
  EXPECT_TRUE(run.shows("         first adress : 1000"));  // where 's' would start it
  EXPECT_EQ(run.files.files["test.obj"], std::string("\xFF\x0F\xEA\x60\x00\x00\x00\xEA", 8));
}

TEST(Assemble, ClientThatDoesNotAnswerAssemblesToDisk) {
  ScriptedClient::Options o;
  o.answer_on_attempt = 99;
  Assembly run(o);
  run.keys.type("x");
  run.assemble();
  EXPECT_TRUE(run.shows("      -> no c64, assembled to disk"));
  EXPECT_TRUE(run.client.received.empty());
  EXPECT_EQ(run.files.files.count("test.obj"), 1u);
}

TEST(Assemble, StartedProgramThatReturns) {
  Assembly run;
  run.keys.type("s");  // start
  run.keys.type("k");  // the key after the program returned
  run.assemble();
  Bytes expected = connection_and_passes();
  append_print(expected, "\x93\r\x0eSTARTED:\r");
  append(expected, {0xF8, 0x00, 0x10, 0, 0, 0, 0});
  expected.push_back(0x00);  // the offer the client took when the program had returned
  append_keyboard_and_end(expected);
  EXPECT_EQ(run.client.received, expected);
  EXPECT_EQ(run.client.memory[0x1000], 0xA9);
  EXPECT_EQ(run.client.calls.size(), 1u);
  EXPECT_EQ(run.client.end_codes, (Bytes{0}));
  for (const auto& row : run.rows()) EXPECT_EQ(row, "") << "the screen is cleared at the end";
  EXPECT_EQ(run.files.files.count("test.obj"), 0u) << "nothing went to disk";
}

TEST(Assemble, StartedProgramLeftWithE) {
  ScriptedClient::Options o;
  o.routine_reads = 1 << 30;  // never returns
  Assembly run(o);
  run.keys.type("s");
  run.keys.type("e");
  run.assemble();
  Bytes expected = connection_and_passes();
  append_print(expected, "\x93\r\x0eSTARTED:\r");
  append(expected, {0xF8, 0x00, 0x10, 0, 0, 0, 0});
  EXPECT_EQ(run.client.received, expected) << "nothing after the e";
  EXPECT_EQ(run.as.ASSDEST, 0);
  for (const auto& row : run.rows()) EXPECT_EQ(row, "");
}

TEST(Assemble, AnyOtherKeyAborts) {
  Assembly run;
  run.keys.type("S");  // upper case is not the start key
  run.assemble();
  Bytes expected = connection_and_passes();
  append_print(expected, "\x93");  // the restart is typed on an empty row
  append_print(expected, "\rASSEMBLE ABORTED\r");
  append_keyboard_and_end(expected);
  EXPECT_EQ(run.client.received, expected);
  EXPECT_TRUE(run.shows("      -> press 's' to start"));
  EXPECT_TRUE(run.shows("         or other key to edit"));
  EXPECT_TRUE(run.shows("         ***** end of pass 2"));
}

TEST(Assemble, ScreenRowsWithAClient) {
  Assembly run;
  run.keys.type("x");
  run.assemble();
  std::vector<std::string> expected = {
      "  TAVRO cross-asm by the TAVRO team",
      "",
      "            made in 2026",
      "",
      "  Sunforged: every byte where it belongs",
      "",
      "",
      "",
      "         ***** end of pass 1",
      "         first adress : 1000",
      "         last  adress : 1003",
      "",
      "         ***** end of pass 2",
      "         first adress : 1000",
      "         last  adress : 1003",
      "",
      "         errors :  0",
      "",
      "      -> press 's' to start",
      "         or other key to edit",
  };
  auto rows = run.rows();
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(rows[i], expected[i]) << "row " << i + 1;
}

TEST(Assemble, UnknownClientIdSkipsTheKeyboardText) {
  ScriptedClient::Options o;
  o.id = 0x33;
  Assembly run(o);
  run.keys.type("x");
  run.assemble();
  EXPECT_TRUE(run.shows("unknown client ID $33"));
  const Bytes& got = run.client.received;
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(Bytes(got.end() - 2, got.end()), (Bytes{0xFE, 0x00}));
  EXPECT_EQ(run.client.memory[0xC6], 0) << "nothing typed into a guessed keyboard buffer";
}

TEST(Assemble, CodeOverTheResidentProgramIsRefused) {
  Assembly run;
  run.link.MACHINEDEFINITION[1].resident_first = 0x1001;
  run.link.MACHINEDEFINITION[1].resident_last = 0x10FF;
  run.keys.type("x");
  run.assemble();
  EXPECT_TRUE(run.shows("ERROR: Code over the transfer program"));
  EXPECT_TRUE(run.shows("  transfer program at $1001-$10FF"));
  EXPECT_EQ(run.client.memory[0x1001], 0);
  EXPECT_GT(run.as.ERRORCOUNT, 0);
}

TEST(Assemble, AClientSwitchedOffDuringThePassesEndsInLinkLost) {
  ScriptedClient::Options o;
  o.dies_after_reads = 600;
  Assembly run(o);
  run.text[3] = " NOP";
  for (int i = 4; i < 24; ++i) run.text[static_cast<std::size_t>(i)] = " NOP";
  run.keys.type("x");
  command::ASSEMBLE(run.as, run.colours, run.text, 23, run.io);
  EXPECT_TRUE(run.shows("link lost"));
  EXPECT_EQ(run.as.ASSDEST, 0);
}

// A far end that goes away while the PC waits for the key: the next
// message finds it gone and the screen says so at once.
class VanishingPort final : public platform::Port {
 public:
  explicit VanishingPort(platform::Port& inner) : inner_(inner) {}
  void out(u16 address, u8 value) override {
    // The low half of FD: the second print, the first message after the key.
    if (value == 0xD8 && ++prints_ == 2) gone_ = true;
    if (!gone_) inner_.out(address, value);
  }
  u8 in(u16 address) override { return gone_ ? platform::kNoClientStatus : inner_.in(address); }
  bool lost() const override { return gone_; }

 private:
  platform::Port& inner_;
  int prints_ = 0;
  bool gone_ = false;
};

TEST(Assemble, AFarEndGoneBeforeTheStartShowsLinkLostAtOnce) {
  Assembly run;
  VanishingPort vanishing(run.port);
  run.io.port = &vanishing;
  run.keys.type("s");
  run.keys.type("e");  // only the old wait would need it
  run.keys.type("k");  // the key after "link lost"
  run.assemble();
  EXPECT_TRUE(run.shows("      -> link lost, no answer"));
  EXPECT_FALSE(run.shows("press e to return to assembler"));
  EXPECT_EQ(run.keys.polls, 0) << "no wait for a program that was never started";
  EXPECT_EQ(run.as.ASSDEST, 0);
}

TEST(Assemble, AFailedObjectWriteSaysNothingWasWritten) {
  Assembly run({}, /*with_port=*/false);
  run.files.files["test.obj"] = "old";
  run.files.unwritable.insert("test.obj");
  run.keys.type("x");
  run.assemble();
  EXPECT_TRUE(run.shows("ERROR: cannot write test.obj"));
  EXPECT_TRUE(run.shows("      -> no c64, nothing written"));
  EXPECT_FALSE(run.shows("assembled to disk"));
  EXPECT_EQ(run.files.files["test.obj"], "old");
}

// The editor writes where its settings say: a !TO or !SL is noted and
// left to tavro-asm.
TEST(Assemble, ToAndSlAreIgnoredAndSaySo) {
  Assembly run({}, /*with_port=*/false);
  run.text[2] = " !TO \"other.prg\", plain";
  run.text[3] = " !SL \"syms.a\"";
  run.keys.type("x");
  run.assemble();
  EXPECT_TRUE(run.shows("!to ignored here (tavro-asm honours it)"));
  EXPECT_TRUE(run.shows("!sl ignored here (tavro-asm honours it)"));
  EXPECT_EQ(run.files.files.count("other.prg"), 0u);
  EXPECT_EQ(run.files.files.count("syms.a"), 0u);
  EXPECT_EQ(run.files.files.count("test.obj"), 1u);
}

// Every counted error is on the screen: each one prints its report line
// (the line number in five digits) and then its message, so the rows that
// start with a line number are as many as "errors :" says.
TEST(Assemble, EveryCountedErrorIsShownWithItsLine) {
  struct Case {
    const char* line;
    const char* report;   // the report line
    const char* message;  // the row under it
    int errors;
  };
  const Case cases[] = {
      {"LOOP FOO", "00002 LOOP FOO", "ERROR: illegal mnemonic", 2},
      {" 1LOOP NOP", "00002 1LOOP  NOP", "ERROR: illegal pseudo-op", 2},
      {" LDA (10", "00002  LDA (10", "ERROR: ) missing", 4},
      {" LDA #NOWHERE", "00002  LDA #NOWHERE", "undefined label", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Assembly run({}, /*with_port=*/false);
    run.text[2] = c.line;
    run.keys.type("x");
    run.assemble();
    EXPECT_EQ(run.as.ERRORCOUNT, c.errors);
    EXPECT_TRUE(run.shows("         errors :  " + std::to_string(c.errors)));
    auto rows = run.rows();
    int reports = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].size() < 5 || !std::all_of(rows[i].begin(), rows[i].begin() + 5, ::isdigit))
        continue;
      ++reports;
      EXPECT_EQ(rows[i], c.report);
      ASSERT_LT(i + 1, rows.size());
      // The second report of a bad operand wraps at the 40th column.
      if (rows[i + 1] != c.message) {
        EXPECT_EQ(rows[i + 1], msg_not_available().substr(0, 40));
      }
    }
    EXPECT_EQ(reports, c.errors) << "the count and the list of errors differ";
    EXPECT_TRUE(run.shows(c.message));
  }
}

// With errors the object file is not replaced (an older one stays, none
// is made), and the screen says nothing was written.
TEST(Assemble, WithErrorsNothingIsWrittenToDisk) {
  for (bool older : {true, false}) {
    SCOPED_TRACE(older ? "an older object file" : "no object file");
    Assembly run({}, /*with_port=*/false);
    if (older) run.files.files["test.obj"] = "old";
    run.text[2] = " LDA #1G";
    run.text[3] = "X FOO";
    run.keys.type("x");
    run.assemble();
    EXPECT_TRUE(run.shows("      -> errors, nothing written"));
    EXPECT_FALSE(run.shows("assembled to disk"));
    if (older) EXPECT_EQ(run.files.files["test.obj"], "old");
    else EXPECT_EQ(run.files.files.count("test.obj"), 0u);
  }
}

// Every line of ours on the assembly screen fits its 40 columns: a line
// that wraps would leave a row that starts in the middle of a word. Our
// lines all start with a blank (the assembler's reports start with "ERROR: "
// or a line number), so any other row is a wrapped one.
TEST(Assemble, EveryLineOfOursFitsFortyColumns) {
  struct Case {
    const char* name;
    std::function<void(Assembly&)> setup;
    const char* keys;
  };
  const std::string long_socket = "/run/user/1000/tavro/c64-bridge.sock";  // 35 after "/run"
  const Case cases[] = {
      {"no port, long socket path",
       [&](Assembly& a) {
         a.io.port = nullptr;
         a.io.port_problem = long_socket + ": no answer";
       },
       "x"},
      {"no port, very long name",
       [&](Assembly& a) {
         a.io.port = nullptr;
         a.io.port_problem = "/tmp/" + std::string(60, 'n') + ".sock: not found";
       },
       "x"},
      {"unknown client", [](Assembly& a) { a.link.MACHINEDEFINITION[1].ID = 0x10; }, "x"},
      {"write failure",
       [](Assembly& a) {
         a.io.port = nullptr;
         a.files.unwritable.insert("test.obj");
         a.files.files["test.obj"] = "";
       },
       "x"},
      {"code over the transfer program",
       [](Assembly& a) {
         a.link.MACHINEDEFINITION[1].resident_first = 0x1000;
         a.link.MACHINEDEFINITION[1].resident_last = 0xFFFF;
       },
       "x"},
      {"started program", [](Assembly&) {}, "sk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Assembly run;
    c.setup(run);
    run.keys.type(c.keys);
    run.assemble();
    for (const auto& row : run.rows())
      if (!row.empty() && row[0] != ' ' && !std::isdigit(static_cast<unsigned char>(row[0])) &&
          row.rfind("ERROR: ", 0) != 0)
        ADD_FAILURE() << "wrapped: \"" << row << "\"";
  }
  // The lost link, on a screen that is not cleared afterwards.
  ScriptedClient::Options o;
  o.dies_after_reads = 600;
  Assembly lost(o);
  for (int i = 3; i < 24; ++i) lost.text[static_cast<std::size_t>(i)] = " NOP";
  lost.keys.type("x");
  command::ASSEMBLE(lost.as, lost.colours, lost.text, 23, lost.io);
  ASSERT_TRUE(lost.shows("link lost"));
  for (const auto& row : lost.rows())
    if (!row.empty() && row[0] != ' ' && !std::isdigit(static_cast<unsigned char>(row[0])) &&
        row.rfind("ERROR: ", 0) != 0)
      ADD_FAILURE() << "wrapped: \"" << row << "\"";
}

}  // namespace
}  // namespace tavro
