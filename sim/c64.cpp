#include "sim/c64.h"

#include <algorithm>
#include <cstdio>

#include "sim/chargen.h"

namespace tavro::sim {

namespace {

constexpr u64 kBootCycles = 3 * 985248ull;  // the real ROMs' start, with room to spare

std::string hex4(u16 value) {
  char text[8];
  std::snprintf(text, sizeof text, "$%04X", value);
  return text;
}

}  // namespace

C64::C64(std::shared_ptr<const RomImages> roms)
    : roms_(std::move(roms)), vic_(ram.data(), colour_ram.data(), chargen_.data()) {
  chargen_ = roms_ ? roms_->chargen : kCharacterRom;
  build_rom();
  ram[0] = 0x2F;
  ram[1] = 0x37;
  map_memory();
  if (!roms_) reset_kernal_state();
}

void C64::power_on() {
  stopped_.reset();
  vic_.reset();
  cia1_.reset();
  cia2_.reset();
  sid_.reset();
  keyboard_ = Keyboard{};
  ram[0] = 0x2F;
  ram[1] = 0x37;
  map_memory();
  if (roms_) {
    // The KERNAL sets up the chips, tests the RAM and starts BASIC, which
    // prints its banner and READY. (about a third of a second).
    cpu.reset();
    next_event_ = 0;
    (void)run_until({.max_cycles = kBootCycles, .at_ready = true, .at_address = {}});
    return;
  }
  cpu.reset();
  next_event_ = 0;
  cold_start();
}

bool C64::load_prg(std::string_view prg) {
  if (prg.size() < 3) return false;
  u16 at = static_cast<u16>(static_cast<u8>(prg[0]) | static_cast<u8>(prg[1]) << 8);
  for (std::size_t i = 2; i < prg.size(); ++i)
    ram[static_cast<u16>(at + i - 2)] = static_cast<u8>(prg[i]);
  return true;
}

void C64::type(std::string_view text) {
  for (char c : text) {
    if (ram[kKeyboardCount] >= 10) return;
    ram[static_cast<u16>(kKeyboardBuffer + ram[kKeyboardCount])] = static_cast<u8>(c);
    ram[kKeyboardCount] += 1;
  }
}

std::size_t C64::type_keys(std::string_view text) {
  std::size_t queued = 0;
  for (char c : text) {
    if (auto key = matrix_key(c)) {
      queue_key(*key);
      ++queued;
    }
  }
  return queued;
}

void C64::queue_key(const MatrixKey& key) {
  keyboard_.queue.push_back(key);
  if (!keyboard_.held && keyboard_.next_change < cpu.cycles()) keyboard_.next_change = cpu.cycles();
  next_event_ = 0;
}

// ---- memory map -------------------------------------------------------------

// $01 bits 0-1 (LORAM, HIRAM) map the ROMs; bit 2 (CHAREN) picks I/O or
// the character generator at $D000 while either is set.
void C64::map_memory() {
  const u8 port = static_cast<u8>((ram[1] & ram[0]) | (0x17 & ~ram[0]));
  const bool loram = port & 1, hiram = port & 2, charen = port & 4;
  for (int page = 0; page < 16; ++page)
    read_pages_[static_cast<std::size_t>(page)] = &ram[static_cast<std::size_t>(page) << 12];
  if (loram && hiram) read_pages_[0xA] = &rom_[0xA000], read_pages_[0xB] = &rom_[0xB000];
  if (hiram) read_pages_[0xE] = &rom_[0xE000], read_pages_[0xF] = &rom_[0xF000];
  io_visible_ = (loram || hiram) && charen;
  if (io_visible_) read_pages_[0xD] = nullptr;
  else if (loram || hiram) read_pages_[0xD] = chargen_.data();
  kind_ = kinds_[hiram ? (loram ? 2 : 1) : 0].data();
}

u8 C64::read_io(u16 address) {
  const u64 now = cpu.cycles();
  next_event_ = 0;  // the access may change an interrupt line or the next event
  switch ((address >> 8) & 0x0F) {
    case 0x0:
    case 0x1:
    case 0x2:
    case 0x3: vic_.advance(now); return vic_.read(static_cast<u8>(address));
    case 0x4:
    case 0x5:
    case 0x6:
    case 0x7: return sid_.read(static_cast<u8>(address), now);
    case 0x8:
    case 0x9:
    case 0xA:
    case 0xB: return static_cast<u8>(colour_ram[address & 0x3FF] | 0xF0);
    case 0xC: {
      const u8 reg = address & 0x0F;
      if (reg == 0x0)
        return static_cast<u8>(keyboard_.columns(cia1_.port_b_output()) & cia1_.port_a_output());
      if (reg == 0x1)
        return static_cast<u8>(keyboard_.rows(cia1_.port_a_output()) & cia1_.port_b_output());
      return cia1_.read(reg, now);
    }
    case 0xD: {
      const u8 reg = address & 0x0F;
      if (reg == 0x1) {
        const u8 direction = cia2_.direction_b();
        u8 inputs = static_cast<u8>(((pc_data_ >> 4) & 0x0F) | ((pc_data_ >> 3) & 1) << 4 | 0xE0);
        return static_cast<u8>((cia2_.port_b_latch() & direction) | (inputs & ~direction));
      }
      if (reg == 0x0) return cia2_.port_a_output();
      return cia2_.read(reg, now);
    }
    default: return 0xFF;  // nothing on the expansion port
  }
}

void C64::write_special(u16 address, u8 value) {
  if (address < 2) {
    ram[address] = value;
    return map_memory();
  }
  const u64 now = cpu.cycles();
  next_event_ = 0;
  switch ((address >> 8) & 0x0F) {
    case 0x0:
    case 0x1:
    case 0x2:
    case 0x3: vic_.advance(now); return vic_.write(static_cast<u8>(address), value);
    case 0x8:
    case 0x9:
    case 0xA:
    case 0xB: colour_ram[address & 0x3FF] = value & 0x0F; return;
    case 0xC: return cia1_.write(address & 0x0F, value, now);
    case 0xD:
      cia2_.write(address & 0x0F, value, now);
      // Port A bits 0-1, inverted, pick the VIC's 16 KB.
      if ((address & 0x0F) == 0x0 || (address & 0x0F) == 0x2)
        vic_.set_bank(~cia2_.port_a_output() & 3);
      return;
    case 0x4:
    case 0x5:
    case 0x6:
    case 0x7: return sid_.write(static_cast<u8>(address), value, now);
    default: return;  // the expansion port takes nothing
  }
}

u8 C64::pc_status() const {
  const u8 direction = cia2_.direction_b(), latch = cia2_.port_b_latch();
  auto line = [&](u8 bit) { return (direction & bit) ? (latch & bit) != 0 : true; };
  return static_cast<u8>((line(0x20) ? 0x20 : 0) | (line(0x40) ? 0x40 : 0) |
                         (line(0x80) ? 0 : 0x80));
}

// ---- time -------------------------------------------------------------------

// Each line with the cycle it fell, so the CPU polls it as the chip does.
void C64::update_lines() {
  const bool vic = vic_.irq(), cia = cia1_.interrupt();
  u64 since = vic ? vic_.irq_since() : cia1_.interrupt_since();
  if (vic && cia) since = std::min(since, cia1_.interrupt_since());
  cpu.irq(vic || cia, since);
  const bool nmi = cia2_.interrupt();
  if (nmi && !nmi_line_) cpu.nmi(cia2_.interrupt_since());  // NMI takes the edge only
  nmi_line_ = nmi;
}

void C64::service() {
  const u64 now = cpu.cycles();
  vic_.advance(now);
  cia1_.advance(now);
  cia2_.advance(now);
  Keyboard& k = keyboard_;
  if ((k.held || !k.queue.empty()) && now >= k.next_change) {
    constexpr u64 kHold = 2 * 16422;  // two jiffies down, two up
    if (k.held) {
      k.release(*k.held);
      k.held.reset();
    } else {
      k.held = k.queue.front();
      k.queue.pop_front();
      k.press(*k.held);
    }
    k.next_change = now + kHold;
  }
  update_lines();
  // A Bad Line holds the CPU from its cycle 12 (or from now, when the
  // condition came later) until cycle 55, in the article's numbering of the
  // line's cycles from 1: 11 and 54 cycles after the line began here.
  // A YSCROLL written before then can take it back.
  const u64 start = vic_.line_start();
  if (vic_.bad_line() && now < start + 54) cpu.halt(std::max(now, start + 11), start + 54);
  else cpu.halt(0, 0);
  next_event_ = std::min({vic_.next_event(), cia1_.next_event(), cia2_.next_event()});
  if (k.held || !k.queue.empty()) next_event_ = std::min(next_event_, k.next_change);
}

void C64::stop(StopReason reason, std::string message, u16 pc) {
  Stop s;
  s.reason = reason;
  s.message = std::move(message);
  s.pc = pc;
  s.a = cpu.A, s.x = cpu.X, s.y = cpu.Y, s.p = cpu.P, s.s = cpu.S;
  s.cycles = cpu.cycles();
  stopped_ = std::move(s);
}

// PC is on an address of the ROM stand-ins: a trap to run, or a routine we
// do not have.
bool C64::attend() {
  const u16 pc = cpu.PC;
  if (kind_[pc] == kTrap) return trap();
  if (std::string entry = vectored_entry(pc); !entry.empty())
    stop(StopReason::kMissingRom, "KERNAL " + entry + " is not on the virtual C64", pc);
  else if (pc >= 0xFF81 && pc <= 0xFFF3 && (pc - 0xFF81) % 3 == 0)
    stop(StopReason::kMissingRom, "KERNAL " + hex4(pc) + " is not on the virtual C64", pc);
  else if (pc >= 0xE000)
    stop(StopReason::kMissingRom, "KERNAL routine " + hex4(pc) + " is not on the virtual C64", pc);
  else stop(StopReason::kMissingRom, "BASIC ROM " + hex4(pc) + " is not on the virtual C64", pc);
  return false;
}

u64 C64::run(u64 cycles) {
  const u64 start = cpu.cycles();
  const u64 end = start + cycles;
  while (cpu.cycles() < end && !stopped_) {
    if (kind_[cpu.PC]) [[unlikely]] {
      const u16 before = cpu.PC;
      if (!attend()) break;
      if (cpu.PC != before) continue;
    }
    cpu.step();
    if (cpu.jammed()) [[unlikely]] {
      stop(StopReason::kJam,
           "the CPU jammed at " + hex4(cpu.PC) + " (opcode $" + hex4(read(cpu.PC)).substr(3) + ")",
           cpu.PC);
      break;
    }
    if (cpu.cycles() >= next_event_) service();
  }
  return cpu.cycles() - start;
}

void C64::run_frame() {
  const u64 frame = vic_.frames();
  while (vic_.frames() == frame && !stopped_)
    run(vic_.next_event() - std::min(vic_.next_event(), cpu.cycles()) + 1);
}

Stop C64::run_until(const RunLimits& limits) {
  const u64 end = cpu.cycles() + limits.max_cycles;
  while (!stopped_) {
    const u16 pc = cpu.PC;
    if (limits.at_address && pc == *limits.at_address) {
      stop(StopReason::kAddress, "reached " + hex4(pc), pc);
      break;
    }
    // BASIC's main loop with no keys to come; the real one passes $A480
    // once and waits in the screen editor, so a last key still held (it is
    // in the buffer already) does not keep it from READY there.
    if (limits.at_ready && pc == kMainLoop && ram[kKeyboardCount] == 0 && keyboard_.queue.empty() &&
        (!keyboard_.held || roms_)) {
      stop(StopReason::kAtReady, "returned to BASIC (READY.)", pc);
      break;
    }
    if (cpu.cycles() >= end) {
      stop(StopReason::kCycleLimit, "cycle limit reached at " + hex4(pc), pc);
      break;
    }
    if (kind_[pc]) {
      if (!attend()) break;
      if (cpu.PC != pc) continue;
    }
    cpu.step();
    if (cpu.jammed()) {
      stop(StopReason::kJam,
           "the CPU jammed at " + hex4(cpu.PC) + " (opcode $" + hex4(read(cpu.PC)).substr(3) + ")",
           cpu.PC);
      break;
    }
    if (cpu.cycles() >= next_event_) service();
  }
  Stop result = *stopped_;
  // Only the machine's own stops hold it; a limit or a target can go on.
  if (result.reason == StopReason::kCycleLimit || result.reason == StopReason::kAddress ||
      result.reason == StopReason::kAtReady)
    stopped_.reset();
  return result;
}

u64 C64::jiffies() const {
  return static_cast<u64>(ram[kJiffyClock]) << 16 | static_cast<u64>(ram[kJiffyClock + 1]) << 8 |
         ram[kJiffyClock + 2];
}

}  // namespace tavro::sim
