#include "platform/terminal/tty_guard.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <stdexcept>

namespace tavro::platform::terminal {

namespace {

constexpr std::size_t kLongestSequence = 1024;

// Everything a signal handler needs, in plain data (the handlers may only
// make async-signal-safe calls: write, tcsetattr, sigaction, raise).
struct Session {
  int in_fd = -1;
  int out_fd = -1;
  termios saved{};
  termios raw{};
  char enter[kLongestSequence] = {};
  std::size_t enter_length = 0;
  char leave[kLongestSequence] = {};
  std::size_t leave_length = 0;
  int wake_read = -1;
  int wake_write = -1;
  volatile sig_atomic_t open = 0;     // a guard exists
  volatile sig_atomic_t in_mode = 0;  // the terminal is in the editor's mode
};
Session g_session;

// Signals after which the program does not go on with the terminal.
constexpr int kEndSignals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGABRT,
                               SIGSEGV, SIGBUS,  SIGFPE, SIGILL};
constexpr int kOwnSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr std::size_t kSignalCount = std::size(kEndSignals) + std::size(kOwnSignals);

struct Previous {
  int sig = 0;
  bool installed = false;
  struct sigaction action {};
};
Previous g_previous[kSignalCount];
std::terminate_handler g_previous_terminate = nullptr;
bool g_at_exit_registered = false;  // atexit handlers cannot be taken back: once per process

void write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;  // the terminal is gone, or will not take more: nothing to do
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void leave_now() {
  if (!g_session.in_mode) return;
  g_session.in_mode = 0;
  write_all(g_session.out_fd, g_session.leave, g_session.leave_length);
  tcsetattr(g_session.in_fd, TCSADRAIN, &g_session.saved);
}

void enter_now() {
  tcsetattr(g_session.in_fd, TCSADRAIN, &g_session.raw);
  if (!g_session.in_mode) write_all(g_session.out_fd, g_session.enter, g_session.enter_length);
  g_session.in_mode = 1;
}

void wake(char why) {
  if (g_session.wake_write >= 0) {
    ssize_t ignored = ::write(g_session.wake_write, &why, 1);  // a full pipe already wakes
    (void)ignored;
  }
}

Previous* previous_for(int sig) {
  for (Previous& p : g_previous) {
    if (p.sig == sig) return &p;
  }
  return nullptr;
}

void on_end_signal(int sig) {
  int saved_errno = errno;
  leave_now();
  // The signal's previous action (by default: end the program) takes
  // over; raised again, it arrives as soon as this handler returns.
  if (Previous* p = previous_for(sig)) sigaction(sig, &p->action, nullptr);
  else signal(sig, SIG_DFL);
  raise(sig);
  errno = saved_errno;
}

void on_stop(int) {
  int saved_errno = errno;
  leave_now();
  struct sigaction own {};
  sigaction(SIGTSTP, nullptr, &own);
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // stopped here until SIGCONT, whose handler takes the terminal again
  sigaction(SIGTSTP, &own, nullptr);
  errno = saved_errno;
}

void on_continue(int) {
  int saved_errno = errno;
  if (g_session.open) {
    enter_now();
    wake('c');
  }
  errno = saved_errno;
}

void on_resize(int) {
  int saved_errno = errno;
  wake('w');
  errno = saved_errno;
}

[[noreturn]] void on_terminate() {
  leave_now();
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

void at_exit() { leave_now(); }

void install(std::size_t slot, int sig, void (*handler)(int)) {
  Previous& p = g_previous[slot];
  p.sig = sig;
  p.installed = false;
  if (sigaction(sig, nullptr, &p.action) != 0) return;
  // A signal the program was told to ignore (nohup, a shell without job
  // control) stays ignored.
  if (p.action.sa_handler == SIG_IGN && !(p.action.sa_flags & SA_SIGINFO)) return;
  struct sigaction a {};
  a.sa_handler = handler;
  sigemptyset(&a.sa_mask);
  a.sa_flags = sig == SIGWINCH || sig == SIGCONT ? SA_RESTART : 0;
  if (sigaction(sig, &a, nullptr) == 0) p.installed = true;
}

// Signals held off while the sequences change, so no handler sees half.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigemptyset(&all);
    for (int s : kEndSignals) sigaddset(&all, s);
    for (int s : kOwnSignals) sigaddset(&all, s);
    sigprocmask(SIG_BLOCK, &all, &old_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

void copy_sequence(const std::string& from, char* to, std::size_t& length) {
  length = std::min(from.size(), kLongestSequence);
  std::memcpy(to, from.data(), length);
}

}  // namespace

TtyGuard::TtyGuard(int in_fd, int out_fd) {
  if (g_session.open) throw std::runtime_error("the terminal is already in use");
  termios saved{};
  if (tcgetattr(in_fd, &saved) != 0) throw std::runtime_error("the standard input is no terminal");
  int wake[2];
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0)
    throw std::runtime_error("no pipe for the terminal's signals");

  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | INPCK |
                                        PARMRK);
  raw.c_oflag &= ~static_cast<tcflag_t>(ONLCR | OCRNL | ONOCR | ONLRET);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_cc[VINTR] = _POSIX_VDISABLE;  // Ctrl+C comes as a key: the editor asks before it quits
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  {
    SignalsHeld held;
    g_session.in_fd = in_fd;
    g_session.out_fd = out_fd;
    g_session.saved = saved;
    g_session.raw = raw;
    g_session.enter_length = 0;
    g_session.leave_length = 0;
    g_session.wake_read = wake[0];
    g_session.wake_write = wake[1];
    g_session.open = 1;
  }
  std::size_t slot = 0;
  for (int s : kEndSignals) install(slot++, s, on_end_signal);
  install(slot++, SIGTSTP, on_stop);
  install(slot++, SIGCONT, on_continue);
  install(slot++, SIGWINCH, on_resize);
  g_previous_terminate = std::set_terminate(on_terminate);
  if (!g_at_exit_registered) g_at_exit_registered = std::atexit(at_exit) == 0;

  enter_now();
  termios now{};
  if (tcgetattr(in_fd, &now) == 0)
    bare_linefeed_ = !(now.c_oflag & OPOST) || !(now.c_oflag & ONLCR);
}

TtyGuard::~TtyGuard() {
  leave_now();
  {
    SignalsHeld held;
    for (Previous& p : g_previous) {
      if (p.installed) sigaction(p.sig, &p.action, nullptr);
      p.installed = false;
    }
    std::set_terminate(g_previous_terminate);
    g_previous_terminate = nullptr;
    ::close(g_session.wake_read);
    ::close(g_session.wake_write);
    g_session.wake_read = g_session.wake_write = -1;
    g_session.open = 0;
  }
}

void TtyGuard::set_sequences(const std::string& enter, const std::string& leave) {
  SignalsHeld held;
  copy_sequence(enter, g_session.enter, g_session.enter_length);
  copy_sequence(leave, g_session.leave, g_session.leave_length);
}

void TtyGuard::leave() {
  SignalsHeld held;
  leave_now();
}

int TtyGuard::wake_fd() const { return g_session.wake_read; }

TtyGuard::Wake TtyGuard::take_wake() {
  Wake w;
  char buf[64];
  ssize_t n;
  while ((n = ::read(g_session.wake_read, buf, sizeof buf)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == 'w') w.resized = true;
      if (buf[i] == 'c') w.resumed = true;
    }
  }
  return w;
}

}  // namespace tavro::platform::terminal
