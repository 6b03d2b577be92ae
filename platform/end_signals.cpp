#include "platform/end_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

namespace tavro::platform {

namespace {

constexpr int kSignals[] = {SIGHUP, SIGTERM, SIGINT};

struct Noted {
  volatile sig_atomic_t signal = 0;
  int wake_read = -1;
  int wake_write = -1;
  bool open = false;
  struct sigaction previous[std::size(kSignals)] = {};
  bool installed[std::size(kSignals)] = {};
};
Noted g_noted;

void on_end(int sig) {
  int saved_errno = errno;
  if (g_noted.signal == 0) g_noted.signal = sig;
  char c = 'e';
  ssize_t ignored = ::write(g_noted.wake_write, &c, 1);  // a full pipe already wakes
  (void)ignored;
  errno = saved_errno;
}

}  // namespace

EndSignals::EndSignals() {
  if (g_noted.open) throw std::runtime_error("the ending signals are already caught");
  int wake[2];
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0)
    throw std::runtime_error("no pipe for the ending signals");
  g_noted.wake_read = wake[0];
  g_noted.wake_write = wake[1];
  g_noted.signal = 0;
  g_noted.open = true;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    g_noted.installed[i] = false;
    if (sigaction(kSignals[i], nullptr, &g_noted.previous[i]) != 0) continue;
    if (g_noted.previous[i].sa_handler == SIG_IGN && !(g_noted.previous[i].sa_flags & SA_SIGINFO))
      continue;
    struct sigaction a {};
    a.sa_handler = on_end;
    sigemptyset(&a.sa_mask);
    a.sa_flags = 0;  // a blocking call returns with EINTR, so the loop sees the signal
    g_noted.installed[i] = sigaction(kSignals[i], &a, nullptr) == 0;
  }
}

EndSignals::~EndSignals() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i)
    if (g_noted.installed[i]) sigaction(kSignals[i], &g_noted.previous[i], nullptr);
  ::close(g_noted.wake_read);
  ::close(g_noted.wake_write);
  g_noted.wake_read = g_noted.wake_write = -1;
  g_noted.signal = 0;  // no longer caught: nothing is held for anyone
  g_noted.open = false;
}

int end_signal() { return g_noted.signal; }

int end_signal_fd() { return g_noted.wake_read; }

void throw_if_end_requested() {
  if (int sig = g_noted.signal; sig != 0) throw EndRequested(sig);
}

}  // namespace tavro::platform
