#include "link/remote_target.h"

#include "link/remote.h"
#include "link/ultimate_remote.h"

namespace tavro::link {
namespace {

// A reason goes on the assembly screen after two blanks of indent; a
// command line prints it uncut.
constexpr std::size_t kReasonWidth = 38;
constexpr std::size_t kUncut = std::string::npos;

// The words after the last ": " of a message: its reason without the names.
std::string_view last_reason(std::string_view text) {
  auto colon = text.rfind(": ");
  return colon == std::string_view::npos ? text : text.substr(colon + 2);
}

class CableRemote final : public Remote {
 public:
  CableRemote(State& state, platform::Port& port, platform::Clock* clock)
      : link_{state, port, clock} {}

  bool connect(State&) override { return CONNECTTOC64(link_); }
  bool machine_known() const override { return link_.state.machine_known; }
  i16 client_id() const override { return link_.state.client_id; }
  bool sends_every_pass() const override { return true; }
  bool has_resident() const override { return true; }
  i32 resident_first() const override { return machine().resident_first; }
  i32 resident_last() const override { return machine().resident_last; }

  bool write(i32 address, u8 byte) override { return POKE64(link_, address, byte); }
  bool print(std::string_view petscii) override { return PRINT64(link_, petscii); }
  bool type(std::string petscii) override { return C64KEYBUFFER(link_, petscii); }
  Start start(i32& address) override {
    (void)C64JSR(link_, address, 0, 0, 0);  // a loss is looked at next
    return link_.state.lost ? Start::kFailed : Start::kWaiting;
  }
  // The resident program takes the offer once the routine has returned.
  Wait wait(double) override {
    if (SENDSYNCCHAR(link_, 0) == kSent) return Wait::kReturned;
    return link_.state.lost ? Wait::kLost : Wait::kRunning;
  }
  void end(u8 code) override {
    if (SENDCHAR(link_, kEndCommand)) (void)SENDCHAR(link_, code);  // a loss is seen in `lost`
    IDLE(link_);
  }
  bool lost() const override { return link_.state.lost; }

 private:
  const CLIENTMACHINE& machine() const {
    static const CLIENTMACHINE kNone;
    if (!link_.state.machine_known) return kNone;
    return link_.state.MACHINEDEFINITION[static_cast<std::size_t>(link_.state.MACHINE[0])];
  }
  Link link_;
};

// The C64's description, when there is one with its ID: these targets are
// always a C64.
void select_c64(State& state) {
  state.client_id = kC64Id;
  if (int slot = machine_for_id(state, kC64Id); slot > 0) state.MACHINE[0] = static_cast<i16>(slot);
  state.machine_known = true;
}

class ViceRemote final : public Remote {
 public:
  ViceRemote(ViceAddress address, platform::Clock& clock, platform::StreamOpener open,
             double reply_seconds)
      : address_(std::move(address)), target_(clock, std::move(open), reply_seconds) {}

  bool connect(State& state) override {
    forget_notes();
    lost_ = false;
    whole_.clear();
    if (!target_.connect(address_)) {
      std::string where = address_.host + ":" + std::to_string(address_.port);
      reason_ = one_line_reason("VICE", where, last_reason(target_.error()), kReasonWidth);
      whole_ = one_line_reason("VICE", where, last_reason(target_.error()), kUncut);
      return false;
    }
    select_c64(state);
    if (!target_.vice_version().empty()) note("VICE " + target_.vice_version());
    (void)print(kConnectedGreeting);
    return true;
  }
  std::string no_client_reason() const override { return reason_; }
  std::string reason() const override { return whole_; }
  bool machine_known() const override { return true; }
  i16 client_id() const override { return kC64Id; }

  bool write(i32 address, u8 byte) override {
    if (address < 0 || address > 0xFFFF) return false;
    return checked(target_.write(static_cast<u16>(address), byte));
  }
  bool flush() override { return checked(target_.flush()); }
  bool print(std::string_view petscii) override {
    (void)target_.print(petscii);
    note(target_.note());
    return false;
  }
  bool type(std::string petscii) override { return checked(target_.type(petscii)); }
  Start start(i32& address) override {
    address &= 0xFFFF;
    return checked(target_.start(static_cast<u16>(address))) ? Start::kWaiting : Start::kFailed;
  }
  Wait wait(double seconds) override {
    switch (target_.poll_return(seconds)) {
      case ViceTarget::Run::kRunning: return Wait::kRunning;
      case ViceTarget::Run::kJammed: note(target_.note()); return Wait::kReturned;
      case ViceTarget::Run::kReturned: return Wait::kReturned;
      case ViceTarget::Run::kLost: break;
    }
    lost_ = true;
    return Wait::kLost;
  }
  void end(u8) override {
    if (!lost_) (void)checked(target_.end());
  }
  bool lost() const override { return lost_; }

 private:
  bool checked(bool ok) {
    if (!ok && target_.lost()) lost_ = true;
    if (!ok) whole_ = target_.error();
    return ok && !lost_;
  }

  ViceAddress address_;
  ViceTarget target_;
  std::string reason_;
  std::string whole_;
  bool lost_ = false;
};

class UltimateBoard final : public Remote {
 public:
  UltimateBoard(UltimateTarget target, std::unique_ptr<platform::Http> http,
                std::optional<Secret> password, UltimateTimeouts limits)
      : target_(target),
        http_(std::move(http)),
        client_(*http_, std::move(target), std::move(password), limits) {}

  bool connect(State& state) override {
    forget_notes();
    whole_.clear();
    state_ = &state;
    remote_ = std::make_unique<UltimateRemote>(client_, state);
    i16 connected = 0;
    UltimateResult r = remote_->connect(connected);
    if (connected != 1) {
      std::string where = target_.host + ":" + std::to_string(target_.port);
      reason_ = one_line_reason("Ultimate", where, last_reason(r.error), kReasonWidth);
      whole_ = one_line_reason("Ultimate", where, last_reason(r.error), kUncut);
      return false;
    }
    remote_->select_machine();
    (void)print(kConnectedGreeting);
    return true;
  }
  std::string no_client_reason() const override { return reason_; }
  std::string reason() const override { return whole_; }
  bool machine_known() const override { return true; }
  i16 client_id() const override { return kC64Id; }

  bool write(i32 address, u8 byte) override { return remote_->poke(address, byte); }
  bool flush() override { return take(remote_->flush()); }
  bool print(std::string_view petscii) override {
    (void)take(remote_->print(petscii));
    return false;
  }
  bool type(std::string petscii) override { return take(remote_->keyboard_buffer(petscii)); }
  Start start(i32& address) override {
    address &= 0xFFFF;
    return take(remote_->start(address)) ? Start::kNotWaiting : Start::kFailed;
  }
  Wait wait(double) override { return lost() ? Wait::kLost : Wait::kReturned; }
  void end(u8) override {
    if (remote_ && !lost()) (void)take(remote_->end());
  }
  bool lost() const override { return state_ != nullptr && state_->lost; }

 private:
  bool take(const UltimateResult& r) {
    for (const std::string& n : remote_->notes()) note(n);
    if (!r.ok && !r.lost) note(r.error);
    if (!r.ok) whole_ = r.error;
    return r.ok;
  }

  UltimateTarget target_;
  std::unique_ptr<platform::Http> http_;
  UltimateClient client_;
  std::unique_ptr<UltimateRemote> remote_;
  State* state_ = nullptr;  // the session's, from connect
  std::string reason_;
  std::string whole_;
};

}  // namespace

std::string one_line_reason(std::string_view kind, std::string_view where, std::string_view reason,
                            std::size_t width) {
  std::string line = std::string(kind) + " " + std::string(where) + ": " + std::string(reason);
  if (line.size() <= width) return line;
  line = std::string(kind) + ": " + std::string(reason);
  if (line.size() > width) line.resize(width);
  return line;
}

std::unique_ptr<Remote> make_cable_remote(State& state, platform::Port& port,
                                          platform::Clock* clock) {
  return std::make_unique<CableRemote>(state, port, clock);
}

std::unique_ptr<Remote> make_vice_remote(ViceAddress address, platform::Clock& clock,
                                         platform::StreamOpener open, double reply_seconds) {
  return std::make_unique<ViceRemote>(std::move(address), clock, std::move(open), reply_seconds);
}

std::unique_ptr<Remote> make_ultimate_remote(UltimateTarget target,
                                             std::unique_ptr<platform::Http> http,
                                             std::optional<Secret> password,
                                             UltimateTimeouts limits) {
  return std::make_unique<UltimateBoard>(std::move(target), std::move(http), std::move(password),
                                         limits);
}

}  // namespace tavro::link
