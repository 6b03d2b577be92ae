// Holds the terminal in the editor's mode and gives it back however the
// program ends: when the guard goes, on SIGINT, SIGTERM, SIGHUP and SIGQUIT
// (restored, then the signal goes on to its previous action, by default
// ending the program), on a crash signal, through std::terminate and at
// exit. Ctrl+Z gives the terminal back while the program is stopped and
// takes it again on resume. Resizes and resumes are reported through a
// pipe, so a poll() on the keyboard wakes for them.
//
// The signal handlers need the terminal's state without an object to ask,
// so it lives in one static record: there is one guard per process.
#pragma once

#include <string>

namespace tavro::platform::terminal {

class TtyGuard {
 public:
  // Saves the terminal's mode and sets the editor's: no echo, no line
  // editing, no flow control, Enter as carriage return, no added carriage
  // return on output; Ctrl+C comes as a key (byte 03), Ctrl+\ and Ctrl+Z
  // still signal. Throws
  // std::runtime_error if `in_fd` is no terminal or a guard exists.
  TtyGuard(int in_fd, int out_fd);
  ~TtyGuard();
  TtyGuard(const TtyGuard&) = delete;
  TtyGuard& operator=(const TtyGuard&) = delete;

  // The bytes that set the terminal up (sent again on a resume; the first
  // time is the caller's) and those that undo it (sent on every way out).
  void set_sequences(const std::string& enter, const std::string& leave);
  // Gives the terminal back now; harmless when it already is.
  void leave();

  // Readable when something below happened.
  int wake_fd() const;
  struct Wake {
    bool resized = false;
    bool resumed = false;  // the program was stopped: the screen needs drawing again
  };
  Wake take_wake();

  // Whether a line feed now moves straight down (ONLCR is off).
  bool bare_linefeed() const { return bare_linefeed_; }

 private:
  bool bare_linefeed_ = false;
};

}  // namespace tavro::platform::terminal
