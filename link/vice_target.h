// The remote operations on a C64 in VICE, through its binary monitor: the
// same steps the assemble command takes with the cable (connect, which
// machine, write bytes, print, type, start and wait for the return, end),
// each done with monitor requests. docs/targets.md has the details.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "link/vice_monitor.h"
#include "platform/clock.h"
#include "platform/machine_probe.h"
#include "platform/stream.h"

namespace tavro::link {

struct ViceAddress {
  std::string host = "127.0.0.1";
  u16 port = 6502;
};

// "HOST:PORT", "HOST", ":PORT", "[IPV6]:PORT", with or without VICE's own
// "ip4://" or "ip6://" in front; an empty text gives 127.0.0.1:6502.
std::optional<ViceAddress> parse_vice_address(std::string_view text, std::string& why);

class ViceTarget {
 public:
  // Writes go out in blocks of this many bytes at most: few messages, and
  // never one that VICE's 16-bit lengths cannot say.
  static constexpr std::size_t kBlock = 0x8000;
  // The connection and the first answer come within this time.
  static constexpr double kConnectSeconds = 1.0;

  // kStopped: a BRK, a jam or RUN/STOP-RESTORE ended the program; stop() says where.
  enum class Run { kRunning, kReturned, kStopped, kLost };

  /// `open` reaches VICE (platform's open_tcp_stream); `reply_seconds`
  /// bounds every wait for an answer, so a lost link shows within it.
  ViceTarget(platform::Clock& clock, platform::StreamOpener open, double reply_seconds = 1.0);
  ~ViceTarget();

  /// Connects and pings (VICE stops while we talk to it), then learns the
  /// id of the "ram" bank and of the registers. False with error().
  bool connect(const ViceAddress& address = {});
  bool connected() const { return monitor_ != nullptr && !monitor_->lost(); }
  /// The protocol names no machine: "C64".
  std::string machine() const { return "C64"; }
  /// VICE's version, e.g. "3.7.1.0"; empty when VICE does not tell.
  const std::string& vice_version() const { return version_; }

  /// Collects a byte for `address`; a run of bytes goes out as one memory
  /// write into RAM, whatever the banking, when it ends or fills a block.
  bool write(u16 address, u8 byte);
  /// Sends the bytes collected so far.
  bool flush();
  /// The monitor cannot print on the C64's screen: false, with note().
  bool print(std::string_view text);
  /// Feeds PETSCII text into the keyboard buffer; VICE types it once the
  /// machine runs again.
  bool type(std::string_view petscii);
  /// Runs the routine at `address` (A, X and Y 0) as if called from where
  /// VICE stopped. Its RTS goes through the KERNAL's NMI exit, which
  /// gives A, X, Y and the flags back as they were, then to where VICE
  /// stopped; checkpoints see the return and a BRK, and VICE is told to
  /// report a jam.
  bool start(u16 address);
  /// Waits up to `seconds` for the routine to return; kRunning leaves the
  /// caller free to stop waiting.
  Run poll_return(double seconds);
  /// Where the program stopped the machine, after kStopped.
  const std::optional<platform::MachineStop>& stop() const { return stop_; }
  /// Lets the machine run on with no checkpoint of ours left and VICE's
  /// jam setting as it was, and closes the connection. A program still
  /// running comes back to where VICE stopped by itself; after a BRK the
  /// KERNAL's warm start brings BASIC back; a jam stays as VICE left it.
  bool end();

  const std::string& error() const;
  const std::string& note() const { return note_; }
  bool lost() const { return monitor_ != nullptr && monitor_->lost(); }
  /// Requests sent on this connection.
  long requests() const { return monitor_ ? monitor_->requests() : 0; }

 private:
  bool fail(std::string why);
  std::optional<u8> register_id(std::string_view name) const;
  std::optional<u16> register_value(std::string_view name) const;
  bool settle();
  bool take_hits(bool& returned);
  bool jam_reports_on();
  bool remove_leftovers(u16 brk);
  bool brk_stop();
  void cleanup();
  bool release();
  Run finished(Run how);

  platform::Clock& clock_;
  platform::StreamOpener open_;
  double reply_seconds_;
  std::unique_ptr<platform::Stream> stream_;
  std::unique_ptr<vice::Monitor> monitor_;
  std::string error_, note_, version_;
  u16 ram_bank_ = 0;
  u16 cpu_bank_ = 0;  // what the CPU sees: the ROMs where they are mapped in
  std::vector<vice::RegisterName> names_;

  u16 pending_at_ = 0;  // where the collected run of bytes starts
  std::string pending_;

  // The call in progress.
  bool started_ = false;
  bool returned_ = false;
  bool through_kernal_ = false;   // the return restores the registers itself
  std::vector<u32> checkpoints_;  // ours, still set in VICE
  u32 return_checkpoint_ = 0, brk_checkpoint_ = 0;
  u16 return_pc_ = 0;
  u16 return_sp_ = 0;
  std::vector<vice::Register> saved_;  // the registers where VICE stopped
  std::optional<i32> jam_action_;      // the user's JAMAction, while ours is set
  std::optional<platform::MachineStop> stop_;
};

}  // namespace tavro::link
