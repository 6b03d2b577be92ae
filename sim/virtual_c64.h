// `tavro --port sim`: a virtual C64 running the resident transfer program,
// on the in-process cable. Its screen is written to a text file after each
// assemble command, so the user can watch what the program did.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/cable_port.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/machine_probe.h"
#include "sim/c64.h"
#include "sim/real_time.h"
#include "sim/rom_files.h"
#include "sim/sim_cable.h"

namespace tavro::sim {

inline constexpr const char* kScreenFile = "c64screen.txt";

class VirtualC64 final : public platform::MachineProbe {
 public:
  // Loads "resident.prg" from the data directories and starts it with
  // SYS53245. `error` tells why not when it cannot be found. With a clock,
  // a program started over the cable runs in real time on it (CablePace);
  // without, every port access runs the C64 the same few cycles.
  // With the C64's own ROMs in `roms`, the machine boots them and the
  // SYS is typed into the real screen editor.
  VirtualC64(const platform::Files& files, const std::vector<std::string>& data_dirs,
             platform::Clock* clock = nullptr, const RomChoice& roms = {});

  platform::Port* port() { return ready_ ? &port_ : nullptr; }
  const std::string& error() const { return error_; }
  // Lets the C64 run on a little (a started program), then writes its
  // screen to c64screen.txt.
  void show_screen(platform::Files& files);
  C64& machine() { return c64_; }
  // The cable's pace, when there is a clock.
  const CablePace* pace() const { return pace_.get(); }

  // Where a started program stopped the machine, or where it is.
  std::optional<platform::MachineStop> stopped() const override;
  platform::MachineStop where(std::string what) const override;
  // Power on and the resident program's start again.
  void restart() override;
  // "virtual C64: own KERNAL stand-ins" or "virtual C64: ROMs from DIR".
  std::string description() const override { return description_; }

 private:
  void boot();

  std::string resident_;  // the resident program's file
  std::string description_;
  C64 c64_;
  SimCable cable_{c64_};
  std::unique_ptr<CablePace> pace_;
  platform::CablePort port_{cable_};
  bool ready_ = false;
  std::string error_;
};

}  // namespace tavro::sim
