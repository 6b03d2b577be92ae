// A real x64sc for the tests that must hold against VICE itself: found in
// $TAVRO_X64SC, on PATH, or in ../shared/vice beside the repository, and
// started headless with its binary monitor on a loopback port of its own
// (from $TAVRO_VICE_PORTS, "FIRST-LAST", else any free one; a lock file
// keeps tests running side by side off each other's), in a scratch
// folder of its own. TAVRO_VICE_WARP=0 runs it at the real C64's speed.
// The tests talk to it with our own monitor client.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "platform/widths.h"

namespace tavro::link::test {

class RealVice {
 public:
  /// The x64sc to run, or empty with `why`.
  static std::string find(std::string& why);
  /// Started and at READY, or null with `why`.
  static std::unique_ptr<RealVice> start(const std::string& x64sc, std::string& why);
  ~RealVice();
  RealVice(const RealVice&) = delete;
  RealVice& operator=(const RealVice&) = delete;

  u16 port() const { return port_; }
  bool warp() const { return warp_; }
  bool alive() const;
  void kill();
  /// Types PRINT 12345 and RETURN into the C64 and waits (a few seconds of
  /// the host's time) for BASIC's answer on the screen.
  bool echoes(std::string& why);
  /// The screen as text rows (screen codes of letters, digits, blanks).
  std::string screen(std::string& why);
  /// A register, read through the monitor ("PC", "SP", ...); -1 if unreadable.
  int reg(const std::string& name);
  int resource(const std::string& name);
  /// A soft reset, back to READY.
  bool reset(std::string& why);

 private:
  RealVice() = default;
  bool wait_ready(double seconds, std::string& why);

  pid_t pid_ = -1;
  u16 port_ = 0;
  int lock_ = -1;  // held while x64sc has the port
  bool ranged_ = false;
  bool warp_ = true;
  std::string folder_;
};

}  // namespace tavro::link::test
