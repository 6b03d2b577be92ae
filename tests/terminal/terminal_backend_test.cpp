// The terminal backend on a pseudo-terminal: what it asks the terminal and
// switches on, the keys it returns, and the terminal it leaves behind.
#include "platform/terminal/terminal_backend.h"

#include "display/glyphs.h"
#include "platform/end_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace tavro::platform {
namespace {

class TerminalBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("COLORTERM");
    unsetenv("ESCDELAY");
    winsize ws{};
    ws.ws_row = 30;
    ws.ws_col = 80;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }

  // What the terminal answers to the start-up queries, sent ahead.
  void answer(const std::string& bytes) { type(bytes); }
  void type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }

  // All the backend wrote so far.
  std::string output() {
    std::string out;
    char buf[65536];
    pollfd p{master_, POLLIN, 0};
    while (::poll(&p, 1, 50) > 0) {
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }

  static bool contains(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
  }

  int master_ = -1;
  int slave_ = -1;
  termios before_{};
  TextScreen screen_;
};

TEST_F(TerminalBackendTest, KittyTerminalGetsTheKittyProtocolAndLosesItAgain) {
  answer("\x1b[?0u\x1b[?62;22c");
  {
    TerminalBackend terminal(screen_, display::cell_glyphs(), slave_, slave_);
    EXPECT_EQ(terminal.info().keyboard, "kitty");
    std::string start = output();
    EXPECT_TRUE(contains(start, "\x1b[?1049h")) << "the alternate screen";
    EXPECT_TRUE(contains(start, "\x1b[?u\x1b[c")) << "the queries";
    EXPECT_TRUE(contains(start, "\x1b[>1u"));
    type("\x1b[127;2u");
    EXPECT_EQ(terminal.wait(), "\b");
    EXPECT_TRUE(terminal.shift_held()) << "Shift+Backspace";
    type("\x7f");
    EXPECT_EQ(terminal.wait(), "\b");
    EXPECT_FALSE(terminal.shift_held());
  }
  std::string end = output();
  EXPECT_TRUE(contains(end, "\x1b[<u"));
  EXPECT_TRUE(contains(end, "\x1b[?1049l"));
}

TEST_F(TerminalBackendTest, OtherTerminalsGetModifyOtherKeys) {
  answer("\x1b[?62;22c");
  {
    TerminalBackend terminal(screen_, display::cell_glyphs(), slave_, slave_);
    EXPECT_EQ(terminal.info().keyboard, "modifyOtherKeys");
    EXPECT_TRUE(contains(output(), "\x1b[>4;2m"));
    type("\x1b[27;2;127~");
    EXPECT_EQ(terminal.wait(), "\b");
    EXPECT_TRUE(terminal.shift_held());
  }
  EXPECT_TRUE(contains(output(), "\x1b[>4m"));
}

TEST_F(TerminalBackendTest, SilentTerminalIsLeftAsItIs) {
  TerminalBackend terminal(screen_, display::cell_glyphs(), slave_, slave_);
  EXPECT_EQ(terminal.info().keyboard, "plain");
  std::string start = output();
  EXPECT_FALSE(contains(start, "\x1b[>1u"));
  EXPECT_FALSE(contains(start, "\x1b[>4;2m"));
}

TEST_F(TerminalBackendTest, TerminalModesComeBackAsTheyWere) {
  answer("\x1b[?62c");
  {
    TerminalBackend terminal(screen_, display::cell_glyphs(), slave_, slave_);
    termios during{};
    tcgetattr(slave_, &during);
    EXPECT_FALSE(during.c_lflag & ICANON);
    EXPECT_FALSE(during.c_lflag & ECHO);
    EXPECT_TRUE(during.c_lflag & ISIG) << "Ctrl+Z still stops";
    EXPECT_EQ(during.c_cc[VINTR], _POSIX_VDISABLE) << "Ctrl+C comes as a key";
  }
  termios after{};
  tcgetattr(slave_, &after);
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
  EXPECT_EQ(after.c_iflag, before_.c_iflag);
  EXPECT_EQ(after.c_oflag, before_.c_oflag);
}

TEST_F(TerminalBackendTest, KeysArriveAsPcCodes) {
  answer("\x1b[?62c");
  TerminalBackend terminal(screen_, display::cell_glyphs(), slave_, slave_);
  EXPECT_EQ(terminal.poll(), "") << "nothing typed";
  type("a\x1b[A\x1bOP\r");
  EXPECT_EQ(terminal.wait(), "a");
  EXPECT_EQ(terminal.wait(), extended_key(scan::kUp));
  EXPECT_EQ(terminal.poll(), extended_key(scan::kF1));
  EXPECT_EQ(terminal.wait(), "\r");
}

TEST_F(TerminalBackendTest, LoneEscapeIsTheEscapeKeyAfterAShortWait) {
  answer("\x1b[?62c");
  TerminalBackend terminal(screen_, display::cell_glyphs(), slave_, slave_);
  type("\x1b");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(terminal.wait(), "\x1b");
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(waited, std::chrono::seconds(1)) << "not the second curses waits by default";
}

TEST_F(TerminalBackendTest, PresentsTheGridBeforeWaiting) {
  answer("\x1b[?62c");
  TerminalBackend terminal(screen_, display::cell_glyphs(), slave_, slave_);
  screen_.print("HELLO");
  type("x");
  terminal.wait();
  EXPECT_TRUE(contains(output(), "HELLO"));
}

TEST_F(TerminalBackendTest, KeysTypedWhileTheTerminalIsTooSmallAreDropped) {
  winsize small{};
  small.ws_row = 20;
  small.ws_col = 30;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &small), 0);
  answer("\x1b[?62c");
  TerminalBackend terminal(screen_, display::cell_glyphs(), slave_, slave_);
  type("`cy");
  EXPECT_EQ(terminal.poll(), "");
  EXPECT_TRUE(contains(output(), "make it larger")) << "the message shows";
  EXPECT_EQ(terminal.poll(), "") << "nothing held back for later";

  type("`c");  // read, then the terminal grows before the editor asks
  EXPECT_EQ(terminal.poll(), "");
  winsize large{};
  large.ws_row = 30;
  large.ws_col = 80;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &large), 0);
  raise(SIGWINCH);
  type("x");
  EXPECT_EQ(terminal.wait(), "x");
}

// With the ending signals caught, SIGTERM and a hang-up end the wait with
// EndRequested, the terminal given back, so the caller can save first.
TEST_F(TerminalBackendTest, AnEndingSignalEndsTheWaitForTheCallerToSave) {
  EndSignals catching;
  answer("\x1b[?62c");
  TerminalBackend terminal(screen_, display::cell_glyphs(), slave_, slave_);
  raise(SIGTERM);
  try {
    terminal.wait();
    ADD_FAILURE() << "the wait ends";
  } catch (const EndRequested& e) {
    EXPECT_EQ(e.signal, SIGTERM);
  }
  termios now{};
  tcgetattr(slave_, &now);
  EXPECT_EQ(now.c_lflag, before_.c_lflag) << "the terminal is given back first";
  EXPECT_THROW(terminal.poll(), EndRequested);
}

TEST_F(TerminalBackendTest, AHangUpEndsTheWaitForTheCallerToSave) {
  EndSignals catching;
  answer("\x1b[?62c");
  TerminalBackend terminal(screen_, display::cell_glyphs(), slave_, slave_);
  close(master_);
  master_ = open("/dev/null", O_RDONLY);  // for TearDown
  try {
    terminal.wait();
    ADD_FAILURE() << "the wait ends";
  } catch (const EndRequested& e) {
    EXPECT_EQ(e.signal, SIGHUP);
  }
  EXPECT_EQ(end_signal(), SIGHUP);
}

// 24-bit colour where COLORTERM says so; else what the terminal's entry has.
TEST_F(TerminalBackendTest, ColourModeFromTermAndColorterm) {
  struct Case {
    const char* term;
    const char* colorterm;
    const char* colours;
  };
  for (const Case& c :
       {Case{"xterm-256color", "truecolor", "direct"}, Case{"xterm-256color", "24bit", "direct"},
        Case{"xterm", "truecolor", "direct"}, Case{"xterm-256color", nullptr, "ansi256"},
        Case{"xterm-256color", "yes", "ansi256"}, Case{"xterm", nullptr, "ansi8"},
        Case{"linux", "truecolor", "ansi8"}}) {
    setenv("TERM", c.term, 1);
    if (c.colorterm) setenv("COLORTERM", c.colorterm, 1);
    else unsetenv("COLORTERM");
    answer("\x1b[?62c");
    TerminalBackend terminal(screen_, display::cell_glyphs(), slave_, slave_);
    EXPECT_EQ(terminal.info().colours, c.colours)
        << c.term << " " << (c.colorterm ? c.colorterm : "-");
  }
  unsetenv("COLORTERM");
}

TEST_F(TerminalBackendTest, OneTerminalAtATime) {
  answer("\x1b[?62c");
  TerminalBackend terminal(screen_, display::cell_glyphs(), slave_, slave_);
  TextScreen other;
  EXPECT_THROW(TerminalBackend(other, display::cell_glyphs(), slave_, slave_), std::runtime_error);
}

TEST_F(TerminalBackendTest, RefusesWhatIsNoTerminal) {
  int null = open("/dev/null", O_RDWR);
  EXPECT_THROW(TerminalBackend(screen_, display::cell_glyphs(), null, null), std::runtime_error);
  close(null);
  setenv("TERM", "no-such-terminal-type", 1);
  EXPECT_THROW(TerminalBackend(screen_, display::cell_glyphs(), slave_, slave_),
               std::runtime_error);
}

}  // namespace
}  // namespace tavro::platform
