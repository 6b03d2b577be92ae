// The assemble command and tavro-asm --send against the fake VICE monitor
// and the fake Ultimate board, both on 127.0.0.1: the bytes that land equal
// the object file, the keyboard text, the start, the endings, and "no
// client" with its reason on one screen line; tavro-send, and tavro-asm
// handing an Ultimate to it, as programs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "assembler/opcode_table.h"
#include "command/asm_command.h"
#include "command/assemble_command.h"
#include "command/send_command.h"
#include "frame/targets.h"
#include "platform/headless/headless.h"
#include "platform/headless/memory_files.h"
#include "platform/host/child_program.h"
#include "platform/host/steady_clock.h"
#include "platform/port/http_curl.h"
#include "platform/port/tcp_stream.h"
#include "tests/link/fake_ultimate.h"
#include "tests/link/fake_vice.h"
#include "tests/support/case_name.h"
#include "tests/support/screen_rows.h"
#include "tests/support/test_files.h"

namespace tavro {
namespace {

using link::fakes::FakeVice;
using link::fakes::FakeViceScript;
using test::FakeUltimate;
using test::UltimateFault;

// The program: LDA #1, STA $D020, RTS at $C000.
constexpr u16 kLoad = 0xC000;

// Keys for the command's waits, and for its polls while a program runs
// (a poll takes no waiting key). `on_poll` runs at every poll.
class ScriptKeyboard final : public platform::Keyboard {
 public:
  std::deque<std::string> waits, polls;
  std::function<void()> on_poll, on_read;  // on_read: at every poll and wait
  std::string poll() override {
    if (on_read) on_read();
    if (on_poll) on_poll();
    if (polls.empty()) return {};
    std::string key = polls.front();
    polls.pop_front();
    return key;
  }
  std::string wait() override {
    if (on_read) on_read();
    if (waits.empty()) throw platform::KeysExhausted();
    std::string key = waits.front();
    waits.pop_front();
    return key;
  }
  bool shift_held() override { return false; }
};

// A loopback port held bound but not listening: a connection to it is
// refused, and no other program can answer on it.
class RefusingPort {
 public:
  RefusingPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~RefusingPort() { ::close(fd_); }
  u16 port() const { return port_; }

 private:
  int fd_ = -1;
  u16 port_ = 0;
};

struct Assembly {
  Assembly() {
    bool truncated = false;
    assembler::parse_opcode_file(as.machine, test_support::read_file(TAVRO_DATA "/tavro.opc"),
                                 truncated);
    for (auto& m : link.MACHINEDEFINITION) m.ID = -1;
    text[1] = "* = $C000";
    text[2] = " LDA #1";
    text[3] = " STA $D020";
    text[4] = " RTS";
    // The screen is cleared when a started program is done: what it showed
    // is kept at every look at the keyboard.
    keys.on_read = [this] {
      for (auto& row : rows()) seen.push_back(row);
    };
  }
  void assemble(link::Remote* remote) {
    io.remote = remote;
    command::ASSEMBLE(as, colours, text, 4, io);
  }
  // The object file the same source gives without a target.
  std::string object_file() {
    Assembly plain;
    plain.keys.waits = {"x"};
    plain.assemble(nullptr);
    return plain.files.files["test.obj"];
  }
  std::vector<std::string> rows() const { return test_support::screen_rows(screen); }
  std::vector<std::string> all_rows() const {
    std::vector<std::string> r = seen;
    for (auto& row : rows()) r.push_back(row);
    return r;
  }
  bool shows(std::string_view wanted) const {
    for (const auto& row : all_rows())
      if (row.find(wanted) != std::string::npos) return true;
    return false;
  }
  bool shows_row(std::string_view wanted) const {
    for (const auto& row : all_rows())
      if (row == wanted) return true;
    return false;
  }

  platform::SteadyClock clock;
  assembler::State as;
  link::State link;
  display::COLOURSETTYPE colours{0, 1, 5, 14, 4, 14, 2};
  platform::TextScreen screen;
  ScriptKeyboard keys;
  platform::MemoryFiles files;
  std::vector<std::string> text = std::vector<std::string>(24);
  std::vector<std::string> seen;
  command::AssembleServices io{screen, keys, files, link, nullptr, {}, &clock};
};

std::unique_ptr<link::Remote> vice_remote(Assembly& run, u16 port) {
  return link::make_vice_remote({"127.0.0.1", port}, run.clock, platform::open_tcp_stream);
}

std::unique_ptr<link::Remote> ultimate_remote(int port) {
  return link::make_ultimate_remote({"127.0.0.1", port}, platform::make_curl_http(), std::nullopt);
}

template <class Memory>
std::string landed(Memory&& peek, std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i)
    bytes += static_cast<char>(peek(static_cast<u16>(kLoad + i)));
  return bytes;
}

// ---- VICE ----

enum class Ending { kNoStart, kReturned, kLeftWithE, kLinkLost };

struct ViceEnding {
  std::string name;
  Ending ending;
};

class AssembleOnVice : public ::testing::TestWithParam<ViceEnding> {};

TEST_P(AssembleOnVice, CodeLandsAndTheMachineIsLeftRunning) {
  const Ending ending = GetParam().ending;
  FakeViceScript script;
  script.return_after = 0.05;
  script.never_returns = ending == Ending::kLeftWithE || ending == Ending::kLinkLost;
  FakeVice vice(script);
  Assembly run;
  const std::string object = run.object_file();
  auto remote = vice_remote(run, vice.port());
  switch (ending) {
    case Ending::kNoStart: run.keys.waits = {"x"}; break;
    case Ending::kReturned: run.keys.waits = {"s", "x"}; break;
    case Ending::kLeftWithE:
      run.keys.waits = {"s"};
      run.keys.polls = {"", "e"};
      break;
    case Ending::kLinkLost:
      run.keys.waits = {"s", "x"};
      run.keys.on_poll = [&] { vice.drop_client(); };
      break;
  }
  run.assemble(remote.get());

  EXPECT_EQ(landed([&](u16 a) { return vice.peek(a); }, object.size() - 2), object.substr(2));
  EXPECT_TRUE(run.shows("  VICE: no text on the C64's screen"));
  EXPECT_TRUE(run.shows("      -> press 's' to start"));
  EXPECT_EQ(vice.typed(), "");  // nothing resident to restart
  if (ending == Ending::kLinkLost) {
    EXPECT_TRUE(run.shows("      -> link lost, no answer"));
    EXPECT_EQ(run.as.ASSDEST, 0);
    return;
  }
  EXPECT_FALSE(run.shows("link lost"));
  EXPECT_TRUE(vice.running());
  EXPECT_EQ(vice.checkpoints(), 0u);
  if (ending != Ending::kLeftWithE) {
    EXPECT_EQ(vice.reg("PC"), FakeVice::kStopPc);  // back at READY. where it stopped
    EXPECT_EQ(vice.reg("SP"), FakeVice::kStopSp);
  }
  if (ending != Ending::kNoStart) {
    EXPECT_TRUE(run.shows("     press e to return to assembler"));
  }
  EXPECT_EQ(run.shows("  press any key to return to assembler"), ending == Ending::kReturned);
}

INSTANTIATE_TEST_SUITE_P(Endings, AssembleOnVice,
                         ::testing::Values(ViceEnding{"no start", Ending::kNoStart},
                                           ViceEnding{"start and return", Ending::kReturned},
                                           ViceEnding{"left with e", Ending::kLeftWithE},
                                           ViceEnding{"link lost", Ending::kLinkLost}),
                         test_support::ByName());

TEST(AssembleOnVice, PassOneSendsNothingAndPassTwoOneWrite) {
  FakeVice vice;
  Assembly run;
  auto remote = vice_remote(run, vice.port());
  run.keys.waits = {"x"};
  run.assemble(remote.get());
  EXPECT_EQ(vice.memory_sets(), 1);
}

// ---- Ultimate ----

TEST(AssembleOnUltimate, CodeLandsInOneWriteWithNoStart) {
  FakeUltimate board;
  Assembly run;
  const std::string object = run.object_file();
  auto remote = ultimate_remote(board.port());
  run.keys.waits = {"x"};
  run.assemble(remote.get());
  auto memory = board.memory();
  EXPECT_EQ(landed([&](u16 a) { return memory[a]; }, object.size() - 2), object.substr(2));
  int writes = 0;
  for (const auto& r : board.requests()) writes += r.target.find("writemem") != std::string::npos;
  EXPECT_EQ(writes, 1);  // pass 2 only, one run of addresses
  EXPECT_TRUE(run.shows("  print skipped: no safe way on the"));
  EXPECT_EQ(memory[0xC6], 0);  // nothing typed
}

TEST(AssembleOnUltimate, StartTypesTheSysLineAndSaysItDoesNotWait) {
  FakeUltimate board;
  Assembly run;
  auto remote = ultimate_remote(board.port());
  run.keys.waits = {"s", "x"};
  run.assemble(remote.get());
  auto memory = board.memory();
  EXPECT_EQ(std::string(memory.begin() + 0x277, memory.begin() + 0x277 + 9), "SYS49152\r");
  EXPECT_EQ(memory[0xC6], 9);
  EXPECT_TRUE(run.shows("  SYS49152 typed into the keyboard"));
  EXPECT_TRUE(run.shows("  buffer; not waiting for it"));
  EXPECT_FALSE(run.shows("press e to return"));
  EXPECT_FALSE(run.shows("link lost"));
}

TEST(AssembleOnUltimate, ABoardThatStopsAnsweringIsLinkLost) {
  FakeUltimate board;
  board.set_fault(UltimateFault::no_answer, 1);  // answers the version only
  Assembly run;
  auto remote = ultimate_remote(board.port());
  run.keys.waits = {"x"};
  run.assemble(remote.get());
  EXPECT_TRUE(run.shows("      -> link lost, no answer"));
  EXPECT_EQ(run.as.ASSDEST, 0);
}

// ---- no client ----

struct NoClient {
  std::string name;
  std::function<std::unique_ptr<link::Remote>(Assembly&, u16)> remote;
  std::function<std::string(u16)> reason_row;
};

class NoClientAnswers : public ::testing::TestWithParam<NoClient> {};

TEST_P(NoClientAnswers, CodeGoesToDiskWithTheReasonOnOneLine) {
  RefusingPort nobody;
  ASSERT_NE(nobody.port(), 0);
  Assembly run;
  auto remote = GetParam().remote(run, nobody.port());
  run.keys.waits = {"x"};
  run.assemble(remote.get());
  const std::string reason = GetParam().reason_row(nobody.port());
  EXPECT_LE(reason.size(), 40u);
  EXPECT_TRUE(run.shows_row(reason)) << reason;
  EXPECT_TRUE(run.shows("      -> no c64, assembled to disk"));
  EXPECT_EQ(run.files.files["test.obj"], run.object_file());
  EXPECT_EQ(run.as.ASSDEST, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, NoClientAnswers,
    ::testing::Values(
        NoClient{"vice", vice_remote,
                 [](u16 port) { return "  VICE 127.0.0.1:" + std::to_string(port) + ": refused"; }},
        NoClient{"ultimate", [](Assembly&, u16 port) { return ultimate_remote(port); },
                 [](u16) { return std::string("  Ultimate: connection refused"); }}),
    test_support::ByName());

// ---- tavro-asm --send ----

struct SendRun {
  explicit SendRun(std::vector<std::string> extra) {
    files.files["tavro.opc"] = test_support::read_file(TAVRO_DATA "/tavro.opc");
    files.files["p.asm"] = "send test\n* = $C000\n LDA #1\n STA $D020\n RTS\n";
    files.files["bad.asm"] = "send test\n* = $C000\n JMP NOWHERE\n";
    std::vector<std::string> args = std::move(extra);
    command::AsmEnvironment env{files, {TAVRO_DATA}, out, err, [&](const std::string& target) {
                                  return frame::open_send_remote(target, files, {TAVRO_DATA}, clock,
                                                                 platform::open_tcp_stream,
                                                                 platform::make_curl_http);
                                }};
    status = command::run_asm_command(args, env);
  }
  platform::SteadyClock clock;
  platform::MemoryFiles files;
  std::ostringstream out, err;
  int status = -1;
};

TEST(SendToVice, ProgramLandsAndExitIsZero) {
  FakeVice vice;
  SendRun run({"p.asm", "--send", "vice:127.0.0.1:" + std::to_string(vice.port())});
  ASSERT_EQ(run.status, command::kExitOk) << run.err.str();
  const std::string object = run.files.files["p.prg"];
  EXPECT_EQ(landed([&](u16 a) { return vice.peek(a); }, object.size() - 2), object.substr(2));
  EXPECT_TRUE(vice.running());
  EXPECT_EQ(vice.reg("PC"), FakeVice::kStopPc);  // not started
}

TEST(SendToVice, RunStartsItAndLeavesNoCheckpoint) {
  FakeViceScript script;
  script.never_returns = true;
  FakeVice vice(script);
  SendRun run({"p.asm", "--send", "vice:127.0.0.1:" + std::to_string(vice.port()), "--run"});
  ASSERT_EQ(run.status, command::kExitOk) << run.err.str();
  EXPECT_NE(run.out.str().find("started at $C000"), std::string::npos) << run.out.str();
  EXPECT_TRUE(vice.running());
  EXPECT_EQ(vice.checkpoints(), 0u);
}

TEST(SendToUltimate, ProgramLandsAndRunTypesTheSysLine) {
  FakeUltimate board;
  SendRun run({"p.asm", "--send", "ultimate:127.0.0.1:" + std::to_string(board.port()), "--run"});
  ASSERT_EQ(run.status, command::kExitOk) << run.err.str();
  const std::string object = run.files.files["p.prg"];
  auto memory = board.memory();
  EXPECT_EQ(landed([&](u16 a) { return memory[a]; }, object.size() - 2), object.substr(2));
  EXPECT_EQ(std::string(memory.begin() + 0x277, memory.begin() + 0x277 + 9), "SYS49152\r");
}

struct SendFailure {
  std::string name;
  std::string source;
  std::string target;  // "%" becomes a refusing port
  int status;
  std::string said;
};

class SendFails : public ::testing::TestWithParam<SendFailure> {};

TEST_P(SendFails, WithItsExitStatus) {
  RefusingPort nobody;
  std::string target = GetParam().target;
  if (auto at = target.find('%'); at != std::string::npos)
    target.replace(at, 1, std::to_string(nobody.port()));
  std::vector<std::string> args{GetParam().source, "--send", target};
  SendRun run(args);
  EXPECT_EQ(run.status, GetParam().status);
  EXPECT_NE(run.err.str().find(GetParam().said), std::string::npos) << run.err.str();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SendFails,
    ::testing::Values(SendFailure{"assembly errors", "bad.asm", "vice:127.0.0.1:%",
                                  command::kExitAssemblyErrors, "error"},
                      SendFailure{"no vice", "p.asm", "vice:127.0.0.1:%", command::kExitUnusable,
                                  ": refused"},
                      SendFailure{"no ultimate", "p.asm", "ultimate:127.0.0.1:%",
                                  command::kExitUnusable, "connection refused"},
                      SendFailure{"bad target", "p.asm", "ultimate:", command::kExitUnusable,
                                  "cannot send to ultimate:"},
                      SendFailure{"no socket cable", "p.asm", "unix:/nonexistent/tavro.sock",
                                  command::kExitUnusable, "cannot send to unix:"}),
    test_support::ByName());

TEST(SendOptions, RunWithoutSendIsRefused) {
  SendRun run({"p.asm", "--run"});
  EXPECT_EQ(run.status, command::kExitUnusable);
  EXPECT_NE(run.err.str().find("--run needs --send"), std::string::npos);
}

// ---- tavro-send, in the process ----

struct SendProgramRun {
  SendProgramRun(std::vector<std::string> args, std::string input = {}) {
    files.files["p.prg"] = std::string("\x00\xC0\xA9\x01\x8D\x20\xD0\x60", 8);
    files.files["short.prg"] = std::string("\x01", 1);
    files.files["past.prg"] = std::string("\xFF\xFF\x01\x02", 4);
    command::SendEnvironment env{files,
                                 [input] {
                                   return platform::ReadResult{input, {}};
                                 },
                                 out, err,
                                 [&](const std::string& target) {
                                   return frame::open_send_remote(target, files, {TAVRO_DATA},
                                                                  clock, platform::open_tcp_stream,
                                                                  platform::make_curl_http);
                                 }};
    status = command::run_send_command(args, env);
  }
  platform::SteadyClock clock;
  platform::MemoryFiles files;
  std::ostringstream out, err;
  int status = -1;
};

const std::string kProgramCode("\xA9\x01\x8D\x20\xD0\x60", 6);

TEST(TavroSend, ProgramFileLandsOnTheUltimate) {
  FakeUltimate board;
  SendProgramRun run({"p.prg", "ultimate:127.0.0.1:" + std::to_string(board.port())});
  ASSERT_EQ(run.status, command::kExitOk) << run.err.str();
  auto memory = board.memory();
  EXPECT_EQ(landed([&](u16 a) { return memory[a]; }, kProgramCode.size()), kProgramCode);
  EXPECT_NE(run.out.str().find("tavro-send: sent to ultimate:127.0.0.1:"), std::string::npos)
      << run.out.str();
}

TEST(TavroSend, StandardInputLandsInViceAndRuns) {
  FakeViceScript script;
  script.never_returns = true;
  FakeVice vice(script);
  SendProgramRun run({"-", "vice:127.0.0.1:" + std::to_string(vice.port()), "--run"},
                     std::string("\x00\xC0", 2) + kProgramCode);
  ASSERT_EQ(run.status, command::kExitOk) << run.err.str();
  EXPECT_EQ(landed([&](u16 a) { return vice.peek(a); }, kProgramCode.size()), kProgramCode);
  EXPECT_NE(run.out.str().find("started at $C000"), std::string::npos) << run.out.str();
}

TEST(TavroSend, HelpNamesTheFormsAndExitsZero) {
  SendProgramRun run({"--help"});
  EXPECT_EQ(run.status, command::kExitOk);
  EXPECT_EQ(run.out.str().rfind("usage: tavro-send PROGRAM.prg TARGET [--run] [-q]\n", 0), 0u)
      << run.out.str();
  EXPECT_NE(run.out.str().find("TAVRO_ULTIMATE_PASSWORD"), std::string::npos);
}

TEST(TavroSend, EmptyStandardInputIsRefused) {
  SendProgramRun run({"-", "vice"}, "");
  EXPECT_EQ(run.status, command::kExitUnusable);
  EXPECT_NE(run.err.str().find("cannot send to vice: not a program file (no load address)"),
            std::string::npos)
      << run.err.str();
}

struct SendProgramFailure {
  std::string name;
  std::vector<std::string> args;  // "%" in a word becomes a refusing port
  std::string said;
};

class TavroSendFails : public ::testing::TestWithParam<SendProgramFailure> {};

TEST_P(TavroSendFails, WithExitTwoAndTheReason) {
  RefusingPort nobody;
  std::vector<std::string> args = GetParam().args;
  for (std::string& a : args)
    if (auto at = a.find('%'); at != std::string::npos)
      a.replace(at, 1, std::to_string(nobody.port()));
  SendProgramRun run(args);
  EXPECT_EQ(run.status, command::kExitUnusable);
  EXPECT_NE(run.err.str().find(GetParam().said), std::string::npos) << run.err.str();
  EXPECT_EQ(run.out.str(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TavroSendFails,
    ::testing::Values(
        SendProgramFailure{"no ultimate", {"p.prg", "ultimate:127.0.0.1:%"}, "connection refused"},
        SendProgramFailure{"no vice", {"p.prg", "vice:127.0.0.1:%", "--run"}, ": refused"},
        SendProgramFailure{"no such file", {"missing.prg", "vice"}, "cannot read missing.prg"},
        SendProgramFailure{"no load address", {"short.prg", "vice"}, "no load address"},
        SendProgramFailure{"past ffff", {"past.prg", "vice"}, "runs past $FFFF"},
        SendProgramFailure{"bad target", {"p.prg", "ultimate:"}, "cannot send to ultimate:"},
        SendProgramFailure{"no target", {"p.prg"}, "a program file and a target are needed"},
        SendProgramFailure{"three words", {"p.prg", "vice", "sim"}, "only one program file"},
        SendProgramFailure{"unknown option",
                           {"p.prg", "vice", "--password=x"},
                           "unknown option --password=x"}),
    test_support::ByName());

// ---- the programs: tavro-send, and tavro-asm handing an Ultimate to it ----

struct ProgramRun {
  int status = -1;
  std::string err;
};

// Runs `exe` with its standard error in a file, read back afterwards.
ProgramRun run_program(const std::string& exe, const std::vector<std::string>& args,
                       std::string_view input = {}) {
  char path[] = "/tmp/tavro-send-test-XXXXXX";
  int fd = ::mkstemp(path);
  EXPECT_GE(fd, 0);
  std::fflush(stderr);
  int saved = ::dup(STDERR_FILENO);
  ::dup2(fd, STDERR_FILENO);
  platform::ChildResult ran = platform::run_with_input(exe, args, input);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(fd);
  ProgramRun out;
  out.status = ran.error.empty() ? ran.status : -1;
  out.err = test_support::read_file(path) + ran.error;
  ::unlink(path);
  return out;
}

// A directory of its own, with the source, and the user's password config
// out of the way; the password only ever in the environment.
class SendPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/tavro-programs-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    dir_ = dir;
    std::ofstream(dir_ + "/p.asm") << "send test\n* = $C000\n LDA #1\n STA $D020\n RTS\n";
    saved_config_ = std::getenv("XDG_CONFIG_HOME")
                        ? std::optional<std::string>(std::getenv("XDG_CONFIG_HOME"))
                        : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    ::unsetenv("TAVRO_ULTIMATE_PASSWORD");
  }
  void TearDown() override {
    ::unsetenv("TAVRO_ULTIMATE_PASSWORD");
    if (saved_config_) ::setenv("XDG_CONFIG_HOME", saved_config_->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
  std::optional<std::string> saved_config_;
};

TEST_F(SendPrograms, TavroSendExitsZeroWhenLandedAndTwoWhenUnreachable) {
  const std::string program = std::string("\x00\xC0", 2) + kProgramCode;
  {
    FakeUltimate board;
    ProgramRun run = run_program(TAVRO_SEND_EXE,
                                 {"-", "ultimate:127.0.0.1:" + std::to_string(board.port()), "-q"},
                                 program);
    ASSERT_EQ(run.status, command::kExitOk) << run.err;
    auto memory = board.memory();
    EXPECT_EQ(landed([&](u16 a) { return memory[a]; }, kProgramCode.size()), kProgramCode);
  }
  {
    FakeVice vice;
    std::ofstream(dir_ + "/p.prg", std::ios::binary) << program;
    ProgramRun run = run_program(TAVRO_SEND_EXE, {dir_ + "/p.prg",
                                                  "vice:127.0.0.1:" + std::to_string(vice.port())});
    ASSERT_EQ(run.status, command::kExitOk) << run.err;
    EXPECT_EQ(landed([&](u16 a) { return vice.peek(a); }, kProgramCode.size()), kProgramCode);
  }
  RefusingPort nobody;
  for (std::string kind : {"ultimate", "vice"}) {
    ProgramRun run = run_program(TAVRO_SEND_EXE,
                                 {"-", kind + ":127.0.0.1:" + std::to_string(nobody.port())},
                                 program);
    EXPECT_EQ(run.status, command::kExitUnusable) << kind;
    EXPECT_NE(run.err.find("tavro-send: cannot send to " + kind), std::string::npos) << run.err;
  }
}

TEST_F(SendPrograms, TavroAsmSendsToAnUltimateThroughTavroSend) {
  FakeUltimate board;
  board.require_password("s3cret");
  ::setenv("TAVRO_ULTIMATE_PASSWORD", "s3cret", 1);
  ProgramRun run = run_program(TAVRO_ASM_EXE,
                               {dir_ + "/p.asm", "-q", "--send",
                                "ultimate:127.0.0.1:" + std::to_string(board.port()), "--run"});
  ASSERT_EQ(run.status, command::kExitOk) << run.err;
  auto memory = board.memory();
  EXPECT_EQ(landed([&](u16 a) { return memory[a]; }, kProgramCode.size()), kProgramCode);
  EXPECT_EQ(std::string(memory.begin() + 0x277, memory.begin() + 0x277 + 9), "SYS49152\r");
  for (const auto& request : board.requests()) EXPECT_TRUE(request.password_ok) << request.target;
}

TEST_F(SendPrograms, TavroAsmPassesOnTavroSendsExitTwo) {
  RefusingPort nobody;
  ProgramRun run = run_program(TAVRO_ASM_EXE,
                               {dir_ + "/p.asm", "-q", "--send",
                                "ultimate:127.0.0.1:" + std::to_string(nobody.port())});
  EXPECT_EQ(run.status, command::kExitUnusable);
  EXPECT_NE(run.err.find("connection refused"), std::string::npos) << run.err;
}

TEST_F(SendPrograms, TavroAsmWithoutTavroSendIsExitTwoWithTheReason) {
  // tavro-asm alone in a directory, with nothing on PATH.
  const std::string alone = dir_ + "/tavro-asm";
  std::filesystem::copy_file(TAVRO_ASM_EXE, alone);
  std::filesystem::permissions(alone, std::filesystem::perms::owner_all);
  std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir_ + "/nowhere").c_str(), 1);
  ProgramRun run = run_program(alone, {dir_ + "/p.asm", "-q", "--send", "ultimate:127.0.0.1:1"});
  ::setenv("PATH", saved_path.c_str(), 1);
  EXPECT_EQ(run.status, command::kExitUnusable);
  EXPECT_NE(run.err.find("tavro-asm: cannot send to ultimate:127.0.0.1:1: tavro-send is needed"),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace tavro
