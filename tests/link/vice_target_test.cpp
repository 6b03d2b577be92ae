// The remote operations on VICE against the fake monitor on loopback: what
// lands in its memory and keyboard, the start and the wait for the return,
// the endings of the assemble flow, and the faults of a real connection.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <tuple>

#include "command/start_address.h"
#include "link/vice_target.h"
#include "platform/host/steady_clock.h"
#include "platform/port/tcp_stream.h"
#include "tests/link/fake_vice.h"
#include "tests/link/real_vice.h"
#include "tests/support/case_name.h"

namespace tavro::link {
namespace {

using fakes::FakeVice;
using fakes::FakeViceScript;
using Run = ViceTarget::Run;

// A short reply limit keeps the tests of missing answers short; the real
// clock, because the fake answers in real time.
constexpr double kReplySeconds = 0.3;

struct Session {
  explicit Session(FakeViceScript script = {})
      : vice(script), target(clock, platform::open_tcp_stream, kReplySeconds) {}
  bool connect() { return target.connect({"127.0.0.1", vice.port()}); }
  // Waits for the return as the assemble command would, a slice at a time.
  Run wait(int slices = 200) {
    Run r = Run::kRunning;
    for (int i = 0; i < slices && r == Run::kRunning; ++i) r = target.poll_return(0.02);
    return r;
  }
  FakeVice vice;
  platform::SteadyClock clock;
  ViceTarget target;
};

TEST(ViceTarget, ConnectsAndTellsTheMachine) {
  Session s;
  ASSERT_TRUE(s.connect()) << s.target.error();
  EXPECT_EQ(s.target.machine(), "C64");
  EXPECT_EQ(s.target.vice_version(), "3.7.1.0");
  EXPECT_FALSE(s.vice.running());  // talking to the monitor stops the machine
}

TEST(ViceTarget, AnOlderViceWithoutInfoStillConnects) {
  Session s({.knows_vice_info = false});
  ASSERT_TRUE(s.connect()) << s.target.error();
  EXPECT_EQ(s.target.vice_version(), "");
}

TEST(ViceTarget, NoViceListeningIsRefused) {
  // A port bound but not listening: held by us, so nobody else answers on it.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const u16 port = ntohs(a.sin_port);
  platform::SteadyClock clock;
  ViceTarget target(clock, platform::open_tcp_stream);
  EXPECT_FALSE(target.connect({"127.0.0.1", port}));
  EXPECT_EQ(target.error(), "VICE at 127.0.0.1:" + std::to_string(port) + ": refused");
  ::close(fd);
}

TEST(ViceTarget, BytesLandInRamUnderTheRomsInFewMessages) {
  // The fake gives "ram" an id of its own: writing through the CPU's view
  // would lose the bytes under the KERNAL.
  Session s({.ram_bank = 9});
  ASSERT_TRUE(s.connect());
  std::string program;
  for (int i = 0; i < 0x5000; ++i) program += static_cast<char>(i * 7 + 3);
  long before = s.vice.memory_sets();
  for (int i = 0; i < 0x5000; ++i)
    ASSERT_TRUE(s.target.write(static_cast<u16>(0xB000 + i),
                               static_cast<u8>(program[static_cast<std::size_t>(i)])));
  ASSERT_TRUE(s.target.write(0x0801, 0x42));  // a second run
  ASSERT_TRUE(s.target.flush()) << s.target.error();
  for (int i = 0; i < 0x5000; ++i)
    ASSERT_EQ(s.vice.peek(static_cast<u16>(0xB000 + i)),
              static_cast<u8>(program[static_cast<std::size_t>(i)]))
        << i;
  EXPECT_EQ(s.vice.peek(0x0801), 0x42);
  // 20 KB up to $FFFF and one byte elsewhere: one block, then a new run.
  EXPECT_EQ(s.vice.memory_sets() - before, 2);
}

TEST(ViceTarget, ARunFillingABlockGoesOutAndTheRestFollows) {
  Session s;
  ASSERT_TRUE(s.connect());
  for (u32 i = 0; i < ViceTarget::kBlock + 10; ++i)
    ASSERT_TRUE(s.target.write(static_cast<u16>(0x1000 + i), 0x55));
  ASSERT_TRUE(s.target.flush());
  EXPECT_EQ(s.vice.memory_sets(), 2);
  EXPECT_EQ(s.vice.peek(static_cast<u16>(0x1000 + ViceTarget::kBlock + 9)), 0x55);
}

TEST(ViceTarget, TypedTextReachesTheKeyboardInPiecesOf255) {
  Session s;
  ASSERT_TRUE(s.connect());
  std::string text = "SYS49152\r" + std::string(300, 'A');
  ASSERT_TRUE(s.target.type(text));
  EXPECT_EQ(s.vice.typed(), text);
}

TEST(ViceTarget, PrintingIsSkippedWithANote) {
  Session s;
  ASSERT_TRUE(s.connect());
  EXPECT_FALSE(s.target.print("\x93STARTED:\r"));
  EXPECT_EQ(s.target.note(), "VICE: no text on the C64's screen");
  EXPECT_FALSE(s.target.lost());
}

// The endings of the assemble flow.

TEST(ViceTarget, EndWithoutStartResumesAndLeavesNothing) {
  Session s;
  ASSERT_TRUE(s.connect());
  ASSERT_TRUE(s.target.write(0x2000, 1));
  ASSERT_TRUE(s.target.end()) << s.target.error();
  EXPECT_EQ(s.vice.peek(0x2000), 1);  // held-back bytes go out first
  EXPECT_TRUE(s.vice.running());
  EXPECT_EQ(s.vice.checkpoints(), 0u);
  EXPECT_EQ(s.vice.reg("PC"), FakeVice::kStopPc);
}

TEST(ViceTarget, StartedProgramReturnsAndTheMachineGoesOnWhereItWas) {
  Session s({.return_after = 0.05});
  ASSERT_TRUE(s.connect());
  ASSERT_TRUE(s.target.start(0xC000)) << s.target.error();
  EXPECT_TRUE(s.vice.running());
  EXPECT_EQ(s.wait(), Run::kReturned) << s.target.error();
  EXPECT_EQ(s.vice.reg("SP"), FakeVice::kStopSp);  // the return took our frame
  ASSERT_TRUE(s.target.end()) << s.target.error();
  EXPECT_TRUE(s.vice.running());
  EXPECT_TRUE(s.vice.at_ready());
  EXPECT_EQ(s.vice.reg("PC"), FakeVice::kStopPc);
  EXPECT_EQ(s.vice.reg("SP"), FakeVice::kStopSp);
  EXPECT_EQ(s.vice.checkpoints(), 0u);
}

TEST(ViceTarget, TheProgramIsCalledWithZeroRegisters) {
  Session s({.never_returns = true});
  ASSERT_TRUE(s.connect());
  ASSERT_TRUE(s.target.start(0xC000));
  for (const char* r : {"A", "X", "Y"}) EXPECT_EQ(s.vice.reg(r), 0) << r;
  EXPECT_EQ(s.vice.reg("PC"), 0xC000);
  ASSERT_TRUE(s.target.end());
}

TEST(ViceTarget, StopWaitingLeavesTheProgramRunningWithNoCheckpoint) {
  Session s({.never_returns = true});
  ASSERT_TRUE(s.connect());
  ASSERT_TRUE(s.target.start(0xC000));
  EXPECT_EQ(s.wait(5), Run::kRunning);
  ASSERT_TRUE(s.target.end()) << s.target.error();
  EXPECT_TRUE(s.vice.running());
  EXPECT_EQ(s.vice.checkpoints(), 0u);
  EXPECT_EQ(s.vice.reg("PC"), 0xC000);  // still in the program, not put back
  EXPECT_EQ(s.vice.resource("JAMAction"), 1);
}

TEST(ViceTarget, LinkLostWhileWaiting) {
  Session s({.never_returns = true});
  ASSERT_TRUE(s.connect());
  ASSERT_TRUE(s.target.start(0xC000));
  s.vice.drop_client();
  EXPECT_EQ(s.wait(), Run::kLost);
  EXPECT_TRUE(s.target.lost());
  EXPECT_EQ(s.target.error(), "link lost: VICE closed the connection");
  EXPECT_FALSE(s.target.end());
}

TEST(ViceTarget, AnInterruptPassingTheReturnAddressIsNotTheReturn) {
  Session s({.return_after = 0.02, .interrupt_hits = 2});
  ASSERT_TRUE(s.connect());
  ASSERT_TRUE(s.target.start(0xC000));
  EXPECT_EQ(s.wait(), Run::kReturned) << s.target.error();
  EXPECT_EQ(s.vice.reg("SP"), FakeVice::kStopSp);
  ASSERT_TRUE(s.target.end());
  EXPECT_EQ(s.vice.checkpoints(), 0u);
  EXPECT_TRUE(s.vice.at_ready());
}

TEST(ViceTarget, StartWaitsForAPlaceOutsideAnInterrupt) {
  Session s({.return_after = 0.02, .interrupt_stops = 2});
  ASSERT_TRUE(s.connect());
  ASSERT_TRUE(s.target.start(0xC000)) << s.target.error();
  EXPECT_EQ(s.wait(), Run::kReturned);
  ASSERT_TRUE(s.target.end());
  EXPECT_EQ(s.vice.reg("FL") & 0x04, 0);  // put back as it was where it stopped
  EXPECT_TRUE(s.vice.at_ready());
}

TEST(ViceTarget, RegistersAreFoundByName) {
  Session s({.return_after = 0.02, .register_base = 0x10});
  ASSERT_TRUE(s.connect());
  ASSERT_TRUE(s.target.start(0xC000)) << s.target.error();
  EXPECT_EQ(s.wait(), Run::kReturned);
}

TEST(ViceTarget, WithoutTheKernalsExitTheRegistersArePutBackAtTheReturn) {
  Session s({.return_after = 0.02});
  ASSERT_TRUE(s.connect());
  s.vice.poke_kernal(0xFEBC, 0xEA);  // another KERNAL
  ASSERT_TRUE(s.target.start(0xC000)) << s.target.error();
  EXPECT_EQ(s.wait(), Run::kReturned);
  ASSERT_TRUE(s.target.end()) << s.target.error();
  EXPECT_TRUE(s.vice.at_ready());
}

TEST(ViceTarget, AJammedMachineIsNotStarted) {
  Session s;
  ASSERT_TRUE(s.connect());
  s.vice.poke_kernal(FakeVice::kStopPc, 0x02);
  EXPECT_FALSE(s.target.start(0xC000));
  EXPECT_EQ(s.target.error(), "the C64 is jammed at $E5CF: reset it in VICE first");
  ASSERT_TRUE(s.target.end());
  EXPECT_EQ(s.vice.checkpoints(), 0u);
}

TEST(ViceTarget, CheckpointsOfASessionThatLostItsLinkGoAtTheNextStart) {
  FakeVice vice({.never_returns = true});
  platform::SteadyClock clock;
  {
    ViceTarget lost(clock, platform::open_tcp_stream, kReplySeconds);
    ASSERT_TRUE(lost.connect({"127.0.0.1", vice.port()}));
    ASSERT_TRUE(lost.start(0xC000));
  }  // gone without an end, as if TAVRO were killed while it waited
  EXPECT_EQ(vice.checkpoints(), 2u);
  ViceTarget next(clock, platform::open_tcp_stream, kReplySeconds);
  ASSERT_TRUE(next.connect({"127.0.0.1", vice.port()})) << next.error();
  ASSERT_TRUE(next.write(0xC100, 0x60));
  ASSERT_TRUE(next.flush());
  ASSERT_TRUE(next.start(0xC100)) << next.error();
  EXPECT_EQ(next.note(), "VICE: checkpoints left by an earlier session removed");
  EXPECT_EQ(vice.checkpoints(), 2u);  // its own two
  ASSERT_TRUE(next.end());
  EXPECT_EQ(vice.checkpoints(), 0u);
}

TEST(ViceTarget, AStartRefusedHalfWayLeavesNoCheckpoint) {
  Session s({.refused_on = 0x22});
  ASSERT_TRUE(s.connect());
  EXPECT_FALSE(s.target.start(0xC000));
  EXPECT_EQ(s.target.error(), "VICE refused command $22: command not understood");
  ASSERT_TRUE(s.target.end()) << s.target.error();
  EXPECT_EQ(s.vice.checkpoints(), 0u);
  EXPECT_TRUE(s.vice.at_ready());
}

TEST(ViceTarget, AViceThatCannotBeAskedAboutJamsStillRunsTheProgram) {
  Session s({.refused_on = 0x51, .return_after = 0.02});
  ASSERT_TRUE(s.connect());
  ASSERT_TRUE(s.target.start(0xC000)) << s.target.error();
  EXPECT_EQ(s.target.note(),
            "VICE: a jam cannot be reported (VICE refused command $51: command not understood)");
  EXPECT_EQ(s.wait(), Run::kReturned);
  ASSERT_TRUE(s.target.end());
}

TEST(ViceTarget, AJamIsReportedWhenVicesOwnSettingIsAlreadyToAsk) {
  Session s({.return_after = 0.02, .jams = true, .jam_action = 0});
  ASSERT_TRUE(s.connect());
  ASSERT_TRUE(s.target.start(0xC000));
  EXPECT_EQ(s.wait(), Run::kStopped);
  ASSERT_TRUE(s.target.end());
  EXPECT_EQ(s.vice.resource("JAMAction"), 0);
}

// The start and the return of real programs, each against the fake and,
// where one is found, a real x64sc; after each the C64 must still answer a
// typed line (a jam excepted: that needs a reset, as on a real C64).

struct Program {
  const char* name;
  std::string file;     // a program file: load address, then the bytes
  FakeViceScript fake;  // what the fake does in its place
  enum Ending { kReturns, kStops, kLeftWithE } ending = kReturns;
  std::string stop;  // "BRK at $C006 A=01 X=07 Y=05"
};

std::string prg(u16 load, std::initializer_list<int> code) {
  std::string s{static_cast<char>(load & 0xFF), static_cast<char>(load >> 8)};
  for (int b : code) s += static_cast<char>(b);
  return s;
}

// About n thirds of a second of C64 time, then LDA #1 / RTS.
std::string delay(int n) {
  return prg(0xC000, {0xA9, n,    0x85, 0xFB, 0xA2, 0x00, 0xA0, 0x00, 0x88, 0xD0, 0xFD,
                      0xCA, 0xD0, 0xF8, 0xC6, 0xFB, 0xD0, 0xF2, 0xA9, 0x01, 0x60});
}

const Program kPrograms[] = {
    {"returns with A 1",
     prg(0xC000, {0xA9, 0x01, 0xA2, 0x07, 0xA0, 0x05, 0x60}),
     {.return_after = 0.02}},
    {"prints through the KERNAL",
     prg(0xC000, {0xA9, 0x48, 0x20, 0xD2, 0xFF, 0xA9, 0x49, 0x20, 0xD2, 0xFF, 0xA9, 0x0D, 0x20,
                  0xD2, 0xFF, 0x60}),
     {.return_after = 0.02, .end_a = 0x0D}},
    {"a delay loop", delay(1), {.return_after = 0.3}},
    {"a SYS line at $0801",
     prg(0x0801,
         {0x0B, 0x08, 0x0A, 0x00, 0x9E, '2', '0', '6', '1', 0x00, 0x00, 0x00, 0xA9, 0x01, 0x60}),
     {.return_after = 0.02}},
    {"ends in BRK",
     prg(0xC000, {0xA9, 0x01, 0xA2, 0x07, 0xA0, 0x05, 0x00, 0xEA}),
     {.return_after = 0.02, .brk = true},
     Program::kStops,
     "BRK at $C006 A=01 X=07 Y=05 SP=EB"},
    {"jams",
     prg(0xC000, {0xA9, 0x05, 0x02}),
     {.return_after = 0.02, .jams = true, .end_a = 0x05},
     Program::kStops,
     "JAM at $C002 A=05"},
    {"left with e, returns later", delay(9), {.return_after = 0.3}, Program::kLeftWithE},
};

// The machine behind the port: the fake, or a real x64sc.
class Machine {
 public:
  virtual ~Machine() = default;
  virtual u16 port() = 0;
  virtual bool echoes(std::string& why) = 0;
  virtual int resource(const std::string& name) = 0;
  virtual int reg(const std::string& name) = 0;
  virtual bool reset(std::string& why) = 0;
  virtual void kill() = 0;
};

class FakeMachine final : public Machine {
 public:
  explicit FakeMachine(FakeViceScript script) : vice_(script) {}
  u16 port() override { return vice_.port(); }
  bool echoes(std::string& why) override {
    for (int i = 0; i < 500 && !vice_.at_ready(); ++i) ::usleep(10000);
    if (vice_.checkpoints() != 0) why = "checkpoints left";
    else if (vice_.crashed()) why = "crashed";
    else if (!vice_.at_ready()) why = "not at READY";
    return why.empty();
  }
  int resource(const std::string& name) override { return vice_.resource(name); }
  int reg(const std::string& name) override { return vice_.reg(name); }
  bool reset(std::string&) override { return true; }
  void kill() override { vice_.drop_client(); }

 private:
  FakeVice vice_;
};

class X64sc final : public Machine {
 public:
  explicit X64sc(std::unique_ptr<test::RealVice> vice) : vice_(std::move(vice)) {}
  u16 port() override { return vice_->port(); }
  bool echoes(std::string& why) override { return vice_->echoes(why); }
  int resource(const std::string& name) override { return vice_->resource(name); }
  int reg(const std::string& name) override { return vice_->reg(name); }
  bool reset(std::string& why) override { return vice_->reset(why); }
  void kill() override { vice_->kill(); }

 private:
  std::unique_ptr<test::RealVice> vice_;
};

// Null with `why` when there is no x64sc (`missing`) or it did not start.
std::unique_ptr<Machine> machine(bool real, const FakeViceScript& script, std::string& why,
                                 bool& missing) {
  missing = false;
  if (!real) return std::make_unique<FakeMachine>(script);
  std::string x64sc = test::RealVice::find(why);
  missing = x64sc.empty();
  if (missing) return nullptr;
  auto vice = test::RealVice::start(x64sc, why);
  if (!vice) return nullptr;
  return std::make_unique<X64sc>(std::move(vice));
}

#define TAVRO_MACHINE(m, real, script)          \
  std::string why;                              \
  bool missing = false;                         \
  auto m = machine(real, script, why, missing); \
  if (missing) GTEST_SKIP() << why;             \
  ASSERT_TRUE(m) << why

std::string stop_text(const platform::MachineStop& stop) {
  char text[64];
  if (stop.what == "JAM") std::snprintf(text, sizeof text, "JAM at $%04X A=%02X", stop.pc, stop.a);
  else
    std::snprintf(text, sizeof text, "%s at $%04X A=%02X X=%02X Y=%02X SP=%02X", stop.what.c_str(),
                  stop.pc, stop.a, stop.x, stop.y, stop.sp);
  return text;
}

using StartCase = std::tuple<bool, Program>;

class ViceStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(ViceStart, EndsAsItShouldAndTheC64LivesOn) {
  const auto& [real, program] = GetParam();
  TAVRO_MACHINE(m, real, program.fake);
  platform::SteadyClock clock;
  ViceTarget target(clock, platform::open_tcp_stream, 2.0);
  ASSERT_TRUE(target.connect({"127.0.0.1", m->port()})) << target.error();
  const u16 load = static_cast<u16>(static_cast<u8>(program.file[0]) |
                                    static_cast<u8>(program.file[1]) << 8);
  for (std::size_t i = 2; i < program.file.size(); ++i)
    ASSERT_TRUE(target.write(static_cast<u16>(load + i - 2), static_cast<u8>(program.file[i])));
  ASSERT_TRUE(target.start(command::start_address(program.file))) << target.error();
  ViceTarget::Run r = Run::kRunning;
  if (program.ending == Program::kLeftWithE) {
    EXPECT_EQ(target.poll_return(0.02), Run::kRunning);
  } else {
    // Real time bounds the wait: a C64 at its own speed is slow.
    for (int i = 0; i < 600 && r == Run::kRunning; ++i) r = target.poll_return(0.05);
    EXPECT_EQ(r, program.ending == Program::kStops ? Run::kStopped : Run::kReturned)
        << target.error();
    if (program.ending == Program::kStops) {
      ASSERT_TRUE(target.stop());
      EXPECT_EQ(stop_text(*target.stop()), program.stop);
    }
  }
  ASSERT_TRUE(target.end()) << target.error();
  EXPECT_EQ(m->resource("JAMAction"), 1);  // VICE's own setting is back
  if (program.fake.jams) {
    // Left as VICE leaves it: jammed, until a reset.
    EXPECT_EQ(m->reg("PC"), 0xC002);
    ASSERT_TRUE(m->reset(why)) << why;
    if (!real) return;
  }
  EXPECT_TRUE(m->echoes(why)) << why;
}

INSTANTIATE_TEST_SUITE_P(Programs, ViceStart,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kPrograms)),
                         [](const ::testing::TestParamInfo<StartCase>& c_) {
                           std::string name = std::get<0>(c_.param) ? "x64sc_" : "fake_";
                           for (const char* c = std::get<1>(c_.param).name; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

class ViceGone : public ::testing::TestWithParam<bool> {};

TEST_P(ViceGone, WhileWaitingIsLinkLostSoon) {
  TAVRO_MACHINE(m, GetParam(), FakeViceScript{.never_returns = true});
  platform::SteadyClock clock;
  ViceTarget target(clock, platform::open_tcp_stream, 1.0);
  ASSERT_TRUE(target.connect({"127.0.0.1", m->port()})) << target.error();
  ASSERT_TRUE(target.write(0xC000, 0x4C) && target.write(0xC001, 0x00) &&
              target.write(0xC002, 0xC0));  // JMP $C000
  ASSERT_TRUE(target.start(0xC000)) << target.error();
  EXPECT_EQ(target.poll_return(0.05), Run::kRunning);
  m->kill();
  const double before = clock.seconds();
  ViceTarget::Run r = Run::kRunning;
  for (int i = 0; i < 100 && r == Run::kRunning; ++i) r = target.poll_return(0.05);
  EXPECT_EQ(r, Run::kLost);
  EXPECT_LT(clock.seconds() - before, 2.0);
  EXPECT_FALSE(target.end());
}

TEST_P(ViceGone, ASessionKilledWhileWaitingIsCleanedUpByTheNext) {
  TAVRO_MACHINE(m, GetParam(), FakeViceScript{.return_after = 0.3});
  platform::SteadyClock clock;
  const std::string program = delay(3);
  {
    ViceTarget first(clock, platform::open_tcp_stream, 2.0);
    ASSERT_TRUE(first.connect({"127.0.0.1", m->port()})) << first.error();
    for (std::size_t i = 2; i < program.size(); ++i)
      ASSERT_TRUE(first.write(static_cast<u16>(0xC000 + i - 2), static_cast<u8>(program[i])));
    ASSERT_TRUE(first.start(0xC000)) << first.error();
    EXPECT_EQ(first.poll_return(0.02), Run::kRunning);
  }  // gone without an end, its checkpoints still set
  // The program returns by itself meanwhile, and the checkpoint left
  // behind stops the C64 on its READY loop with nobody to resume it.
  ::usleep(1500000);
  ViceTarget next(clock, platform::open_tcp_stream, 2.0);
  ASSERT_TRUE(next.connect({"127.0.0.1", m->port()})) << next.error();
  ASSERT_TRUE(next.write(0xC100, 0x60));  // RTS
  ASSERT_TRUE(next.start(0xC100)) << next.error();
  EXPECT_EQ(next.note(), "VICE: checkpoints left by an earlier session removed");
  ViceTarget::Run r = Run::kRunning;
  for (int i = 0; i < 200 && r == Run::kRunning; ++i) r = next.poll_return(0.05);
  EXPECT_EQ(r, Run::kReturned);
  ASSERT_TRUE(next.end()) << next.error();
  EXPECT_TRUE(m->echoes(why)) << why;
}

INSTANTIATE_TEST_SUITE_P(Machines, ViceGone, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& c_) {
                           return std::string(c_.param ? "x64sc" : "fake");
                         });

// Faults of the connection.

struct FaultCase {
  const char* name;
  FakeViceScript script;
  bool connects;
  std::string error;  // when it does not
};

class ViceFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ViceFaults, GiveAWorkingSessionOrLinkLost) {
  Session s(GetParam().script);
  bool ok = s.connect() && s.target.write(0x3000, 0xEA) && s.target.flush() &&
            s.target.type("RUN\r") && s.target.end();
  if (GetParam().connects) {
    EXPECT_TRUE(ok) << s.target.error();
    EXPECT_EQ(s.vice.peek(0x3000), 0xEA);
  } else {
    EXPECT_FALSE(ok);
    EXPECT_EQ(s.target.error(), GetParam().error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViceFaults,
    ::testing::Values(FaultCase{"split replies", {.split_replies = true}, true, ""},
                      FaultCase{"events between replies", {.events_between = true}, true, ""},
                      FaultCase{"ping never answered",
                                {.silent_on = 0x81},
                                false,
                                "link lost: no answer from VICE"},
                      FaultCase{"memory write never answered",
                                {.silent_on = 0x02},
                                false,
                                "link lost: no answer from VICE"},
                      FaultCase{"closed in the middle of a reply",
                                {.close_mid_reply_on = 0x82},
                                false,
                                "link lost: VICE closed the connection"},
                      FaultCase{"malformed length",
                                {.bad_length_on = 0x72},
                                false,
                                "link lost: reply body of 2147483632 bytes is too long"}),
    test_support::ByName{});

struct AddressCase {
  const char* name;
  const char* text;
  std::string host;
  u16 port;
  std::string error;
};

class ViceAddresses : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ViceAddresses, Parse) {
  std::string why;
  auto a = parse_vice_address(GetParam().text, why);
  if (GetParam().error.empty()) {
    ASSERT_TRUE(a) << why;
    EXPECT_EQ(a->host, GetParam().host);
    EXPECT_EQ(a->port, GetParam().port);
  } else {
    EXPECT_FALSE(a);
    EXPECT_EQ(why, GetParam().error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViceAddresses,
    ::testing::Values(
        AddressCase{"empty gives the default", "", "127.0.0.1", 6502, ""},
        AddressCase{"host and port", "192.168.1.5:6510", "192.168.1.5", 6510, ""},
        AddressCase{"port only", ":7000", "127.0.0.1", 7000, ""},
        AddressCase{"VICE's own form", "ip4://127.0.0.1:6502", "127.0.0.1", 6502, ""},
        AddressCase{"bracketed IPv6", "[::1]:6502", "::1", 6502, ""},
        AddressCase{"bare IPv6", "::1", "::1", 6502, ""},
        AddressCase{"port 0", "host:0", "", 0, "port must be 1 to 65535"},
        AddressCase{"port too large", "host:65536", "", 0, "port must be 1 to 65535"},
        AddressCase{"letters in the port", "host:65a", "", 0, "port must be 1 to 65535"},
        AddressCase{"space in the host", "my host:1", "", 0, "bad character in the host name"},
        AddressCase{"unclosed bracket", "[::1:6502", "", 0, "no ] after the IPv6 address"}),
    test_support::ByName{});

}  // namespace
}  // namespace tavro::link
