#include "sim/virtual_c64.h"

#include <string>

#include "platform/data_lookup.h"
#include "platform/link_addresses.h"

namespace tavro::sim {

namespace {
// The typed SYS and the resident program's start, from READY.
constexpr u64 kBootCycles = 20000;
constexpr u64 kRealEditorCycles = 100000;  // the real screen editor echoes the line first
}  // namespace

VirtualC64::VirtualC64(const platform::Files& files, const std::vector<std::string>& data_dirs,
                       platform::Clock* clock, const RomChoice& roms)
    : description_("virtual C64: " + (roms.problem.empty() ? rom_description(roms) : roms.problem)),
      c64_(roms.roms) {
  auto found = platform::find_data_file(files, "resident.prg", "resident.prg", data_dirs);
  if (found.path.empty()) {
    error_ = "virtual C64: no resident.prg";
    return;
  }
  auto read = files.read(found.path);
  if (!read.bytes || read.bytes->size() < 3) {
    error_ = "virtual C64: cannot load " + found.path;
    return;
  }
  resident_ = *read.bytes;
  if (clock != nullptr) {
    // The resident program's memory is where its file loads (taken to end
    // at the top of memory should the file run past it).
    const auto load = static_cast<u16>(static_cast<u8>(resident_[0]) | static_cast<u8>(resident_[1])
                                                                           << 8);
    const std::size_t size = resident_.size() - 2;
    const u16 last = size > 0xFFFFu - load ? u16{0xFFFF} : static_cast<u16>(load + size - 1);
    pace_ = std::make_unique<CablePace>(*clock, load, last);
    cable_.set_pace(pace_.get());
  }
  boot();
  ready_ = true;
}

void VirtualC64::boot() {
  c64_.power_on();
  (void)c64_.load_prg(resident_);  // at least three bytes: always loads
  c64_.type(std::string(platform::kResidentSys) + "\r");
  c64_.run(c64_.real_roms() ? kRealEditorCycles : kBootCycles);
}

void VirtualC64::restart() {
  if (ready_) boot();
}

std::optional<platform::MachineStop> VirtualC64::stopped() const {
  const auto& stop = c64_.stopped();
  if (!stop) return std::nullopt;
  platform::MachineStop out{.what = "",
                            .whole_message = false,
                            .pc = stop->pc,
                            .a = stop->a,
                            .x = stop->x,
                            .y = stop->y,
                            .sp = stop->s,
                            .p = stop->p};
  switch (stop->reason) {
    case StopReason::kBrk: out.what = "BRK"; break;
    case StopReason::kJam: out.what = "JAM"; break;
    default:
      out.what = stop->message;
      out.whole_message = true;
      break;
  }
  return out;
}

platform::MachineStop VirtualC64::where(std::string what) const {
  const Cpu& cpu = c64_.cpu;
  return {.what = std::move(what),
          .whole_message = false,
          .pc = cpu.PC,
          .a = cpu.A,
          .x = cpu.X,
          .y = cpu.Y,
          .sp = cpu.S,
          .p = cpu.P};
}

void VirtualC64::show_screen(platform::Files& files) {
  if (!ready_) return;
  files.replace(kScreenFile, c64_.screen_text());
}

}  // namespace tavro::sim
