#include "link/vice_target.h"

#include <algorithm>
#include <cstdio>

namespace tavro::link {

using vice::Register;

namespace {

constexpr u8 kInterruptsOff = 0x04;  // I flag of the status register
constexpr u8 kBreakFlag = 0x10;      // B, in the flags a BRK pushes
constexpr int kSettleTries = 8;
// The end of the KERNAL's NMI handler: PLA TAY PLA TAX PLA RTI. Only an
// NMI (RESTORE, RS-232) passes there otherwise, so a checkpoint on it that
// a lost session leaves behind is as good as never hit; one on the READY
// loop would be hit again and again with nobody to answer.
constexpr u16 kNmiExit = 0xFEBC;
constexpr std::string_view kExitCode = "\x68\xA8\x68\xAA\x68\x40";
constexpr u16 kBrkVector = 0x0316;
constexpr std::string_view kJamAction = "JAMAction";

// The opcodes that stop the 6510 until a reset.
bool jam_opcode(u8 op) {
  return (op & 0x0F) == 0x02 && op != 0x82 && op != 0xA2 && op != 0xC2 && op != 0xE2;
}

std::string hex4(u16 v) {
  char text[8];
  std::snprintf(text, sizeof text, "$%04X", v);
  return text;
}

bool parse_port(std::string_view digits, u16& port) {
  if (digits.empty() || digits.size() > 5) return false;
  u32 value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<u32>(c - '0');
  }
  if (value == 0 || value > 65535) return false;
  port = static_cast<u16>(value);
  return true;
}

}  // namespace

std::optional<ViceAddress> parse_vice_address(std::string_view text, std::string& why) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  for (std::string_view scheme : {"ip4://", "ip6://"})
    if (text.substr(0, scheme.size()) == scheme) text.remove_prefix(scheme.size());
  ViceAddress address;
  std::string_view host = text, port;
  if (!text.empty() && text.front() == '[') {
    auto close = text.find(']');
    if (close == std::string_view::npos) return why = "no ] after the IPv6 address", std::nullopt;
    host = text.substr(1, close - 1);
    port = text.substr(close + 1);
    if (!port.empty() && port.front() != ':')
      return why = "text after the IPv6 address", std::nullopt;
    if (!port.empty()) port.remove_prefix(1);
  } else if (std::count(text.begin(), text.end(), ':') == 1) {
    auto colon = text.find(':');
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  if (host.size() > 253) return why = "host name too long", std::nullopt;
  for (char c : host)
    if (static_cast<unsigned char>(c) <= ' ' || c == '/' || static_cast<unsigned char>(c) >= 0x7F)
      return why = "bad character in the host name", std::nullopt;
  if (!host.empty()) address.host.assign(host);
  if (!port.empty() && !parse_port(port, address.port))
    return why = "port must be 1 to 65535", std::nullopt;
  return address;
}

ViceTarget::ViceTarget(platform::Clock& clock, platform::StreamOpener open, double reply_seconds)
    : clock_(clock), open_(std::move(open)), reply_seconds_(reply_seconds) {}

// The monitor goes before the stream it reads.
ViceTarget::~ViceTarget() { monitor_.reset(); }

bool ViceTarget::fail(std::string why) {
  error_ = std::move(why);
  return false;
}

const std::string& ViceTarget::error() const {
  if (monitor_ != nullptr && error_.empty()) return monitor_->error();
  return error_;
}

bool ViceTarget::connect(const ViceAddress& address) {
  monitor_.reset();
  stream_.reset();
  error_.clear();
  note_.clear();
  version_.clear();
  pending_.clear();
  started_ = returned_ = false;
  checkpoints_.clear();
  jam_action_.reset();
  stop_.reset();
  platform::OpenedStream opened = open_(address.host, address.port, kConnectSeconds);
  if (!opened.stream)
    return fail("VICE at " + (opened.error.empty() ? address.host : opened.error));
  stream_ = std::move(opened.stream);
  monitor_ = std::make_unique<vice::Monitor>(*stream_, clock_,
                                             std::min(reply_seconds_, kConnectSeconds));
  if (!monitor_->ping()) return false;
  monitor_->set_reply_seconds(reply_seconds_);
  // "ram" is the memory under the ROMs and I/O; without a bank list
  // (another machine, an old VICE) the CPU's view is all there is.
  ram_bank_ = cpu_bank_ = 0;
  if (auto banks = monitor_->banks()) {
    for (const vice::Bank& b : *banks) {
      if (b.name == "ram") ram_bank_ = b.id;
      if (b.name == "cpu") cpu_bank_ = b.id;
    }
  } else if (monitor_->lost()) {
    return false;
  }
  if (auto names = monitor_->register_names()) names_ = *names;
  else if (monitor_->lost()) return false;
  // VICE before 3.6 does not know this request and says so.
  if (auto version = monitor_->vice_info()) version_ = *version;
  else if (monitor_->lost()) return false;
  return true;
}

bool ViceTarget::flush() {
  if (!connected()) return fail(monitor_ ? monitor_->error() : "not connected to VICE");
  std::string block = std::move(pending_);
  pending_.clear();
  if (!monitor_->memory_set(pending_at_, block, ram_bank_)) return fail(monitor_->error());
  return true;
}

bool ViceTarget::write(u16 address, u8 byte) {
  bool follows = !pending_.empty() && address == pending_at_ + pending_.size();
  if (!pending_.empty() && (!follows || pending_.size() >= kBlock) && !flush()) return false;
  if (pending_.empty()) pending_at_ = address;
  pending_ += static_cast<char>(byte);
  return true;
}

bool ViceTarget::print(std::string_view) {
  note_ = "VICE: no text on the C64's screen";
  return false;
}

bool ViceTarget::type(std::string_view petscii) {
  if (!connected()) return fail("not connected to VICE");
  return monitor_->keyboard_feed(petscii) || fail(monitor_->error());
}

std::optional<u8> ViceTarget::register_id(std::string_view name) const {
  for (const auto& r : names_)
    if (r.name == name) return r.id;
  return std::nullopt;
}

std::optional<u16> ViceTarget::register_value(std::string_view name) const {
  auto id = register_id(name);
  if (!id) return std::nullopt;
  for (const Register& r : monitor_->state().registers)
    if (r.id == *id) return r.value;
  return std::nullopt;
}

// VICE may have stopped inside an interrupt handler; a routine started
// there would run with interrupts off. Letting the machine run a moment
// and stopping it again finds a better place.
bool ViceTarget::settle() {
  for (int tries = 0;; ++tries) {
    if (!monitor_->registers()) return false;
    auto flags = register_value("FL");
    if (!flags || !(*flags & kInterruptsOff) || tries == kSettleTries) return true;
    if (!monitor_->exit() || !monitor_->ping()) return false;
  }
}

// VICE reports a jam only when it is set to ask what to do (JAMAction 0);
// its default goes on silently. Ours is set for the session, the user's
// put back at the end. A VICE that cannot be asked still runs the program.
bool ViceTarget::jam_reports_on() {
  auto action = monitor_->resource_get(kJamAction);
  if (action && action->number && action->value != 0) {
    if (monitor_->resource_set(kJamAction, 0)) {
      jam_action_ = action->value;
      return true;
    }
  }
  if (monitor_->lost()) return false;
  if (!action || !action->number || action->value != 0)
    note_ = "VICE: a jam cannot be reported (" + monitor_->error() + ")";
  return true;
}

// A session whose link was lost (TAVRO killed while it waited) could not
// delete its checkpoints. Ours look like nobody else's: exec on the NMI
// exit, stopping, with a condition; the one on the BRK routine goes with
// it. False only when the link is lost.
bool ViceTarget::remove_leftovers(u16 brk) {
  auto list = monitor_->checkpoints();
  if (!list) return !monitor_->lost();  // a VICE without the list: nothing to clean
  auto ours = [](const vice::CheckpointInfo& c, u16 first, u16 last, bool condition) {
    return c.operation == vice::kOnExec && c.start == c.end && c.start >= first &&
           c.start <= last && c.stop && !c.temporary && c.has_condition == condition;
  };
  bool found = false;
  for (const auto& c : *list)
    if (ours(c, kNmiExit, kNmiExit, true)) {
      if (!monitor_->checkpoint_delete(c.number) && monitor_->lost()) return false;
      found = true;
    }
  if (!found) return true;
  for (const auto& c : *list)
    if (ours(c, brk, brk, false) && !monitor_->checkpoint_delete(c.number) && monitor_->lost())
      return false;
  note_ = "VICE: checkpoints left by an earlier session removed";
  return true;
}

bool ViceTarget::start(u16 address) {
  if (!pending_.empty() && !flush()) return false;
  if (!connected()) return fail("not connected to VICE");
  stop_.reset();
  auto pc_id = register_id("PC"), sp_id = register_id("SP");
  if (!pc_id || !sp_id) return fail("VICE names no PC or SP register");
  if (!settle()) return fail(monitor_->error());
  saved_ = monitor_->state().registers;
  auto pc = register_value("PC"), sp = register_value("SP");
  if (!pc || !sp) return fail("VICE sent no PC or SP");
  const u16 a = register_value("A").value_or(0), x = register_value("X").value_or(0),
            y = register_value("Y").value_or(0), flags = register_value("FL").value_or(0x20);
  auto here = monitor_->memory_get(*pc, *pc, cpu_bank_);
  if (!here) return fail(monitor_->error());
  if (jam_opcode(static_cast<u8>((*here)[0])))
    return fail("the C64 is jammed at " + hex4(*pc) + ": reset it in VICE first");
  // The return goes through the KERNAL's NMI exit when it is there: the
  // machine then gets its registers back however the program ends, also
  // when nobody waits for it any more.
  auto exit_code = monitor_->memory_get(kNmiExit, kNmiExit + kExitCode.size() - 1, cpu_bank_);
  if (!exit_code) return fail(monitor_->error());
  through_kernal_ = *exit_code == kExitCode;
  const u16 need = through_kernal_ ? 8 : 2;
  if (*sp < need) return fail("the C64's stack is full");
  // Where the return is seen: at the exit with the registers still on the
  // stack, else where VICE stopped.
  return_pc_ = through_kernal_ ? kNmiExit : *pc;
  return_sp_ = through_kernal_ ? static_cast<u16>(*sp - 6) : *sp;
  auto byte = [](u32 v) { return static_cast<char>(v & 0xFF); };
  std::string frame;
  if (through_kernal_) {
    // RTS to the exit; it pulls Y, X, A, then RTI pulls the flags and PC.
    const u16 back = kNmiExit - 1;
    frame = {byte(back), byte(back >> 8), byte(y),   byte(x),
             byte(a),    byte(flags),     byte(*pc), byte(*pc >> 8)};
  } else {
    // A JSR's return address: the registers are put back once the return is seen.
    const u16 back = static_cast<u16>(*pc - 1);
    frame = {byte(back), byte(back >> 8)};
  }
  if (!monitor_->memory_set(static_cast<u16>(0x100 + *sp - (need - 1)), frame, ram_bank_))
    return fail(monitor_->error());
  // A BRK goes through the IRQ entry to the routine the vector names.
  auto vector = monitor_->memory_get(kBrkVector, kBrkVector + 1, ram_bank_);
  if (!vector) return fail(monitor_->error());
  const u16 brk = static_cast<u16>(static_cast<u8>((*vector)[0]) | static_cast<u8>((*vector)[1])
                                                                       << 8);
  if (!remove_leftovers(brk)) return fail(monitor_->error());
  // The return passes there with the stack as it was; an NMI while the
  // program runs (or the READY loop after a BRK, without the exit) passes
  // deeper.
  auto back = monitor_->checkpoint_set(return_pc_, return_pc_, vice::kOnExec, false);
  if (!back) return fail(monitor_->error());
  checkpoints_.push_back(back->number);
  return_checkpoint_ = back->number;
  char condition[16];
  std::snprintf(condition, sizeof condition, "SP == $%02x", static_cast<unsigned>(return_sp_));
  if (!monitor_->condition_set(back->number, condition)) return fail(monitor_->error());
  auto on_brk = monitor_->checkpoint_set(brk, brk, vice::kOnExec, false);
  if (!on_brk) return fail(monitor_->error());
  checkpoints_.push_back(on_brk->number);
  brk_checkpoint_ = on_brk->number;
  if (!jam_reports_on()) return fail(monitor_->error());
  std::vector<Register> set = {{*pc_id, address}, {*sp_id, static_cast<u16>(*sp - need)}};
  for (std::string_view name : {"A", "X", "Y"})
    if (auto id = register_id(name)) set.push_back({*id, 0});
  if (!monitor_->set_registers(set) || !monitor_->exit()) return fail(monitor_->error());
  started_ = true;
  returned_ = false;
  return true;
}

// The BRK routine found Y, X, A, the flags and the return address on the
// stack (the CPU pushed the last two, the KERNAL's IRQ entry the others).
// RUN/STOP-RESTORE reaches the same routine with the break flag clear.
bool ViceTarget::brk_stop() {
  if (!monitor_->registers()) return false;
  auto sp = register_value("SP");
  auto page = monitor_->memory_get(0x100, 0x1FF, ram_bank_);
  if (!sp || !page) return false;
  auto at = [&](int i) { return static_cast<u8>((*page)[static_cast<u8>(*sp + i)]); };
  platform::MachineStop s;
  s.p = at(4);
  const bool brk = (s.p & kBreakFlag) != 0;
  s.what = brk ? "BRK" : "RUN/STOP-RESTORE";
  const u16 pushed = static_cast<u16>(at(5) | at(6) << 8);
  s.pc = brk ? static_cast<u16>(pushed - 2) : pushed;  // BRK pushes its address + 2
  s.y = at(1);
  s.x = at(2);
  s.a = at(3);
  s.sp = static_cast<u8>(*sp + 6);
  stop_ = s;
  return true;
}

// Looks at the checkpoint hits that came in: the return (VICE checks the
// stack depth; it is checked again here) or a BRK.
bool ViceTarget::take_hits(bool& returned) {
  returned = false;
  auto& hits = monitor_->state().hits;
  while (!hits.empty()) {
    vice::CheckpointInfo hit = hits.front();
    hits.erase(hits.begin());
    if (!started_) continue;
    if (hit.number == brk_checkpoint_) return brk_stop();
    if (hit.number != return_checkpoint_) continue;
    if (!monitor_->registers()) return false;
    if (register_value("SP") == return_sp_) {
      returned = true;
      return true;
    }
    if (!monitor_->exit()) return false;
  }
  return true;
}

ViceTarget::Run ViceTarget::poll_return(double seconds) {
  if (!connected()) return Run::kLost;
  if (stop_) return Run::kStopped;
  if (!started_ || returned_) return Run::kReturned;
  bool returned = false;
  if (!monitor_->pump(seconds) || !take_hits(returned))
    return monitor_->lost() ? Run::kLost : Run::kRunning;
  if (returned) {
    returned_ = true;
    return finished(Run::kReturned);
  }
  if (stop_) return finished(Run::kStopped);
  if (monitor_->state().jammed) {
    // The JAM event has no body; the stop after it has the PC.
    if (!monitor_->registers()) return monitor_->lost() ? Run::kLost : Run::kRunning;
    platform::MachineStop s;
    s.what = "JAM";
    s.pc = register_value("PC").value_or(monitor_->state().pc.value_or(0));
    s.a = static_cast<u8>(register_value("A").value_or(0));
    s.x = static_cast<u8>(register_value("X").value_or(0));
    s.y = static_cast<u8>(register_value("Y").value_or(0));
    s.sp = static_cast<u8>(register_value("SP").value_or(0));
    s.p = static_cast<u8>(register_value("FL").value_or(0));
    stop_ = s;
    return finished(Run::kStopped);
  }
  return Run::kRunning;
}

// Whatever happened, nothing of ours stays in VICE: the checkpoints go and
// the jam setting is the user's again (a VICE set to ask with nobody to
// answer would hold the machine at the next jam).
void ViceTarget::cleanup() {
  for (u32 number : checkpoints_) (void)monitor_->checkpoint_delete(number);
  checkpoints_.clear();
  if (jam_action_) (void)monitor_->resource_set(kJamAction, *jam_action_);
  jam_action_.reset();
}

// The program is done with (returned, stopped, or left to run on): the
// machine gets its registers if the return did not give them back, and
// nothing of ours stays set (also after a start that failed half way).
bool ViceTarget::release() {
  bool ok = true;
  if (started_ && returned_ && !through_kernal_) {
    // Back to where VICE stopped, with the registers it had there.
    std::vector<Register> restore;
    for (const Register& r : saved_)
      for (std::string_view name : {"A", "X", "Y", "PC", "SP", "FL"})
        if (register_id(name) == r.id) restore.push_back(r);
    ok = monitor_->set_registers(restore).has_value();
  }
  cleanup();
  started_ = false;
  return ok;
}

// Seen from the wait: the program's end lets the C64 go on at once, while
// the PC's screen still shows how it ended.
ViceTarget::Run ViceTarget::finished(Run how) {
  if (!release() || !monitor_->exit()) return monitor_->lost() ? Run::kLost : how;
  return how;
}

bool ViceTarget::end() {
  if (!connected()) return fail(monitor_ ? monitor_->error() : "not connected to VICE");
  if (!pending_.empty() && !flush()) return false;
  if (started_ && !returned_ && !stop_) {
    bool returned = false;
    if (monitor_->pump(0) && take_hits(returned)) returned_ = returned;
  }
  bool ok = release();
  if (monitor_->lost() || !monitor_->exit() || !ok) return fail(monitor_->error());
  monitor_.reset();
  stream_.reset();
  return true;
}

}  // namespace tavro::link
