#include "frame/run.h"

#include "assembler/state.h"
#include "command/assemble_command.h"
#include "display/colours.h"
#include "editor/key_loop.h"
#include "editor/state.h"
#include "frame/recovery.h"
#include "link/machine_file.h"
#include "link/protocol.h"
#include "link/state.h"
#include "platform/end_signals.h"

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
  editor::Services io{p.screen,
                      p.keyboard,
                      p.video,
                      p.files,
                      p.data_dirs,
                      [&] {
                        if (p.before_assemble) p.before_assemble();
                        // Before any load, includes are looked for in the current folder.
                        if (assembler.files == nullptr) assembler.files = &p.files;
                        command::ASSEMBLE(assembler, display.COLOUR, text.TEXT, text.LINECOUNT,
                                          assemble_io);
                        if (p.after_assemble) p.after_assemble();
                      },
                      p.home,
                      p.start_note};
  editor::Editor editor{text, assembler, display, io};
  try {
    return editor.EDIT();
  } catch (const platform::EndRequested& end) {
    Ended ended{end.signal, text.changed, {}, {}};
    if (!text.changed) throw ended;
    if (p.recovery_dir.empty()) ended.error = "no folder for it (HOME is not set)";
    else if (p.make_dirs) ended.error = p.make_dirs(p.recovery_dir);
    if (ended.error.empty())
      ended.kept_at = keep_unsaved(p.files, p.recovery_dir, text, ended.error);
    throw ended;
  }
}

}  // namespace tavro::frame
