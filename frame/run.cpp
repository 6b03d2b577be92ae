#include "frame/run.h"

#include "assembler/state.h"
#include "command/assemble_command.h"
#include "display/colours.h"
#include "editor/key_loop.h"
#include "editor/state.h"
#include "link/machine_file.h"
#include "link/protocol.h"
#include "link/state.h"

namespace tavro::frame {

std::string run(Platform& p) {
  // The state of every subsystem, for the whole run. The start-up values
  // (the port registers, the insert flags, the object file's name) are the
  // structs' own; ASSDEST is set by each assembly before it is read. Only
  // the time-out is measured here, on this machine's clock.
  editor::State text;
  assembler::State assembler;
  assembler.files = &p.files;  // !BINARY files, from the current directory
  display::State display;
  link::State link;
  link::CALCULATETOLERANCE(link, p.clock);

  auto print_line = [&](std::string_view line) {
    p.screen.print(line);
    p.screen.newline();
  };
  auto machines = link::READMDF(link, p.files, p.machine_file_paths, print_line);
  if (machines.must_end) return machines.message.substr(machines.message.find_first_not_of(' '));

  command::AssembleServices assemble_io{p.screen,       p.keyboard, p.files,   link,    p.port,
                                        p.port_problem, &p.clock,   p.machine, p.remote};
  editor::Services io{p.screen, p.keyboard, p.video, p.files, p.data_dirs, [&] {
                        if (p.before_assemble) p.before_assemble();
                        command::ASSEMBLE(assembler, display.COLOUR, text.TEXT, text.LINECOUNT,
                                          assemble_io);
                        if (p.after_assemble) p.after_assemble();
                      }};
  editor::Editor editor{text, assembler, display, io};
  return editor.EDIT();
}

}  // namespace tavro::frame
