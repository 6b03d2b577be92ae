// Signals that end the program while it may hold unsaved text: a hang-up,
// SIGTERM and SIGINT. While an EndSignals lives, their handlers only note
// the signal and wake a pipe (nothing else is safe in a handler); the
// keyboard backends then throw EndRequested from poll() and wait(), so the
// text is saved on the ordinary path before the program ends. A signal the
// program was told to ignore stays ignored. One EndSignals per process.
#pragma once

#include <stdexcept>
#include <string>

namespace tavro::platform {

struct EndRequested : std::runtime_error {
  explicit EndRequested(int sig, const std::string& why = "ended by a signal")
      : std::runtime_error(why), signal(sig) {}
  int signal;
};

class EndSignals {
 public:
  EndSignals();  // throws std::runtime_error when another one lives
  ~EndSignals();
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;
};

// The signal that asked the program to end, or 0.
int end_signal();
// Readable once such a signal came; -1 while no EndSignals lives.
int end_signal_fd();
// Throws EndRequested when such a signal came.
void throw_if_end_requested();

}  // namespace tavro::platform
