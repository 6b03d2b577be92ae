// ASSEMBLE: the editor's assemble command. It takes over the screen, tries
// to reach a client over the link, runs the two passes into the client's
// memory or to the object file, reports the address range and the error
// count, and lets the user start the program on the client.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/line_map.h"

#include "assembler/state.h"
#include "display/colours.h"
#include "link/remote_target.h"
#include "link/state.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/machine_probe.h"
#include "platform/port.h"
#include "platform/text_screen.h"

namespace tavro::command {

struct AssembleServices {
  platform::TextScreen& screen;
  platform::Keyboard& keyboard;
  platform::Files& files;
  link::State& link;
  platform::Port* port;              // null when no port could be opened
  std::string port_problem;          // why not, for the screen
  platform::Clock* clock = nullptr;  // bounds the link's waits in time; none: poll counts only
  // The machine behind the port when it can tell where a started program
  // stopped (the virtual C64); none with the real cable.
  platform::MachineProbe* machine = nullptr;
  // A machine reached otherwise than over the port (VICE, an Ultimate);
  // when set, the port is not used.
  link::Remote* remote = nullptr;
};

// Where a program stopped, in lines of at most `width` columns (the
// assembly screen's 40; 0 cuts nothing, for a terminal's standard error):
// "BRK at $C00E", with the source line when a line map is given ("BRK at
// $C00E  line 12: BNE LOOP", or "BRK at $0F00, outside the program"), then
// the registers. The line is counted as the assembly screen's report lines
// count it. `line_text` gives a buffer line's text.
std::vector<std::string> stop_report(const platform::MachineStop& stop,
                                     const assembler::LineMap* map,
                                     const std::function<std::string_view(i32)>& line_text,
                                     std::size_t width = platform::TextScreen::kColumns);

void ASSEMBLE(assembler::State& state, const display::COLOURSETTYPE& COLOUR,
              std::span<const std::string> TEXT, i32 LINECOUNT, AssembleServices& io);

}  // namespace tavro::command
