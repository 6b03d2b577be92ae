// The chip test programs (tests/fixtures/chips) on the real x64sc and on
// the virtual C64: the result bytes must be the same. x64sc runs headless
// as the first C64 model ("-model c64": 6569 VIC-II, 6526 CIAs) with its
// binary monitor on a port of this test; each program is written into RAM
// at READY and started with SYS, and its results read back once it has set
// its done mark. Skipped, with the reason, where x64sc is not found.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "link/vice_monitor.h"
#include "platform/host/steady_clock.h"
#include "platform/port/tcp_stream.h"
#include "tests/sim/chip_programs.h"

namespace tavro::sim {
namespace {

constexpr u16 kPort = 6539;
constexpr u8 kReset = 0xCC;  // the monitor's reset command
const std::string kVice = TAVRO_VICE_DIR;

struct Program {
  const char* file;
  std::size_t results;
};

// SID reads are left out: this x64sc has no cycle-exact SID engine.
const std::vector<Program> kPrograms = {
    {"irq_poll.asm", 40}, {"nmi_brk.asm", 48},    {"bad_lines.asm", 4},
    {"tod.asm", 10},      {"cia_timers.asm", 27}, {"raster_irq.asm", 7},
};

bool have_vice() {
  return access((kVice + "/x64sc-headless.sh").c_str(), X_OK) == 0 &&
         access((kVice + "/bin/x64sc").c_str(), X_OK) == 0;
}

// x64sc for the length of the test, in a RUN folder of its own.
struct Vice {
  Vice() {
    char dir[] = "/tmp/tavro-vice-XXXXXX";
    if (!mkdtemp(dir)) return;
    run = dir;
    const std::string start = "RUN=" + run + " PORT=" + std::to_string(kPort) + " WARP=1 '" +
                              kVice + "/x64sc-headless.sh' start -model c64 >/dev/null 2>&1";
    started = std::system(start.c_str()) == 0;
  }
  ~Vice() {
    if (run.empty()) return;
    std::system(("RUN=" + run + " '" + kVice + "/x64sc-headless.sh' stop >/dev/null 2>&1").c_str());
    std::system(("rm -rf '" + run + "'").c_str());
  }
  std::string run;
  bool started = false;
};

class ViceSession {
 public:
  explicit ViceSession(platform::Stream& stream) : monitor_(stream, clock_, 5.0) {}

  bool connect() {
    const auto banks = monitor_.banks();
    if (!banks) return false;
    for (const auto& b : *banks)
      if (b.name == "ram") ram_ = b.id;
    return true;
  }

  // Resets the C64 and waits for READY. on its screen.
  bool reset_to_ready() {
    if (!monitor_.call(kReset, std::string(1, '\0'))) return false;
    if (!monitor_.memory_set(0x0400, std::string(1000, '\x20'), ram_)) return false;
    const std::string ready = "\x12\x05\x01\x04\x19\x2E";  // READY. in screen codes
    for (int i = 0; i < 100; ++i) {
      if (!monitor_.exit()) return false;
      monitor_.pump(0.1);
      const auto screen = monitor_.memory_get(0x0400, 0x07E7, ram_);
      if (!screen) return false;
      if (screen->find(ready) != std::string::npos) return true;
    }
    return false;
  }

  std::optional<std::vector<u8>> run(const std::string& prg, std::size_t count) {
    if (!reset_to_ready()) return std::nullopt;
    const u16 load = static_cast<u16>(static_cast<u8>(prg[0]) | static_cast<u8>(prg[1]) << 8);
    if (!monitor_.memory_set(load, prg.substr(2), ram_) ||
        !monitor_.memory_set(chip_programs::kDone, std::string(1, '\0'), ram_) ||
        !monitor_.keyboard_feed("SYS" + std::to_string(load) + "\r"))
      return std::nullopt;
    for (int i = 0; i < 200; ++i) {
      if (!monitor_.exit()) return std::nullopt;
      monitor_.pump(0.05);
      const auto done = monitor_.memory_get(chip_programs::kDone, chip_programs::kDone, ram_);
      if (!done) return std::nullopt;
      if (static_cast<u8>((*done)[0]) != chip_programs::kDoneMark) continue;
      const auto bytes = monitor_.memory_get(chip_programs::kResult,
                                             static_cast<u16>(chip_programs::kResult + count - 1),
                                             ram_);
      if (!bytes) return std::nullopt;
      return std::vector<u8>(bytes->begin(), bytes->end());
    }
    return std::nullopt;
  }

  const std::string& error() const { return monitor_.error(); }

 private:
  platform::SteadyClock clock_;
  link::vice::Monitor monitor_;
  u16 ram_ = 1;
};

TEST(ViceChips, ResultBytesAreThoseOfX64sc) {
  if (!have_vice()) GTEST_SKIP() << "x64sc not found in " << kVice;
  Vice vice;
  ASSERT_TRUE(vice.started) << "x64sc did not start (see " << vice.run << ")";
  auto opened = platform::open_tcp_stream("127.0.0.1", kPort, 10.0);
  ASSERT_TRUE(opened.stream) << opened.error;
  ViceSession session(*opened.stream);
  ASSERT_TRUE(session.connect()) << session.error();
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.file);
    const std::string prg = chip_programs::assemble(p.file);
    ASSERT_FALSE(prg.empty());
    const auto real = session.run(prg, p.results);
    ASSERT_TRUE(real) << "x64sc: " << session.error();
    EXPECT_EQ(chip_programs::run_on_virtual_c64(prg, p.results), *real);
  }
}

}  // namespace
}  // namespace tavro::sim
