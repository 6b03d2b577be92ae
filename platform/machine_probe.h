// A machine at the far end of the link that can say where its CPU is: the
// virtual C64. The real cable cannot, so the assembly screen asks only
// when it has one.
#pragma once

#include <optional>
#include <string>

#include "platform/widths.h"

namespace tavro::platform {

struct MachineStop {
  std::string what;            // "BRK", "JAM", "STOP" (left with e), or a whole message
  bool whole_message = false;  // `what` is a sentence of its own, not "what at $xxxx"
  u16 pc = 0;
  u8 a = 0, x = 0, y = 0, sp = 0, p = 0;
};

class MachineProbe {
 public:
  virtual ~MachineProbe() = default;
  // Set once the machine has stopped by itself (BRK, a jam, a missing
  // ROM routine); it stays stopped until restart().
  virtual std::optional<MachineStop> stopped() const = 0;
  // Where the CPU is now, as `what`.
  virtual MachineStop where(std::string what) const = 0;
  // Starts the machine and its side of the link again after a stop.
  virtual void restart() = 0;
  // What the machine is, for the assembly screen; "" when nothing to say.
  virtual std::string description() const { return {}; }
};

}  // namespace tavro::platform
