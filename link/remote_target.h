// The machine the assemble command talks to, whatever carries the talk:
// the cable (the byte protocol to the resident transfer program, over a
// parallel port, the socket cable or the virtual C64), VICE's binary
// monitor, or an Ultimate board's REST interface. Each operation is the
// one the command needs; docs/targets.md tells what it becomes on each.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "link/protocol.h"
#include "link/state.h"
#include "link/target.h"
#include "platform/clock.h"
#include "platform/http.h"
#include "platform/stream.h"

namespace tavro::link {

class Remote {
 public:
  enum class Start { kWaiting, kNotWaiting, kFailed };
  enum class Wait { kRunning, kReturned, kLost };

  virtual ~Remote() = default;

  /// Reaches the machine and selects its description. False when nothing
  /// answers; no_client_reason() then says why in one short line.
  [[nodiscard]] virtual bool connect(State& state) = 0;
  virtual std::string no_client_reason() const { return {}; }
  /// The whole reason of the last refusal (a failed connection, a write or
  /// start the machine refused), with whatever status the machine gave; for
  /// command lines, which print it uncut. Empty when there is none.
  virtual std::string reason() const { return {}; }
  /// A description matched the machine (else it cannot be typed on).
  virtual bool machine_known() const = 0;
  virtual i16 client_id() const = 0;

  /// The cable pokes every byte of both passes (as it always has); the
  /// others collect only the second pass's: nothing runs between the passes.
  virtual bool sends_every_pass() const { return false; }
  /// The memory of our resident transfer program, which code must not
  /// overwrite; first < 0 when nothing of ours is resident.
  virtual i32 resident_first() const { return -1; }
  virtual i32 resident_last() const { return -1; }
  /// A transfer program waits on the machine and must be restarted at the end.
  virtual bool has_resident() const { return false; }

  /// One byte at `address` (0 to 65535); collected or sent at once.
  [[nodiscard]] virtual bool write(i32 address, u8 byte) = 0;
  /// Sends whatever was collected.
  [[nodiscard]] virtual bool flush() { return true; }
  /// Text on the machine's screen; false when it was skipped (see notes).
  [[nodiscard]] virtual bool print(std::string_view petscii) = 0;
  /// Text into the machine's keyboard buffer.
  [[nodiscard]] virtual bool type(std::string petscii) = 0;
  /// Starts the routine at `address` (masked to 0 to 65535 in the caller's
  /// variable). kNotWaiting: it was started, but its return is not seen.
  [[nodiscard]] virtual Start start(i32& address) = 0;
  /// Waits a slice of up to `seconds` for the started routine's return.
  virtual Wait wait(double seconds) = 0;
  /// Ends the session: the machine is left usable, with `code` for BASIC
  /// where a resident program hands one on.
  virtual void end(u8 code) = 0;
  /// The machine stopped answering: every later operation gives up.
  virtual bool lost() const = 0;

  /// What the operations had to leave undone or say, each once, for the
  /// PC's screen; taken away by the call.
  std::vector<std::string> take_notes() { return std::exchange(notes_, {}); }

 protected:
  void note(const std::string& text) {
    if (!text.empty() && noted_.insert(text).second) notes_.push_back(text);
  }
  void forget_notes() {
    notes_.clear();
    noted_.clear();
  }

 private:
  std::vector<std::string> notes_;
  std::set<std::string> noted_;
};

struct OpenedRemote {
  std::unique_ptr<Remote> remote;  // empty when the target cannot be used at all
  std::string error;               // why, one line
};

/// The cable: every operation a message of the byte protocol.
std::unique_ptr<Remote> make_cable_remote(State& state, platform::Port& port,
                                          platform::Clock* clock);

/// VICE at `address`, reached with `open`.
std::unique_ptr<Remote> make_vice_remote(ViceAddress address, platform::Clock& clock,
                                         platform::StreamOpener open, double reply_seconds = 1.0);

/// An Ultimate board; `password` none when no password is set up.
std::unique_ptr<Remote> make_ultimate_remote(UltimateTarget target,
                                             std::unique_ptr<platform::Http> http,
                                             std::optional<Secret> password,
                                             UltimateTimeouts limits = {});

/// "KIND HOST:PORT: REASON" on one line of at most `width` characters: the
/// address goes when it does not fit, then the reason is cut.
std::string one_line_reason(std::string_view kind, std::string_view where, std::string_view reason,
                            std::size_t width);

}  // namespace tavro::link
