#include "frame/run.h"

#include "assembler/assemble_command.h"
#include "assembler/state.h"
#include "display/colours.h"
#include "editor/key_loop.h"
#include "editor/state.h"

namespace tavro::frame {

std::string run(Platform& p) {
  // The state of every subsystem, for the whole run.
  editor::State text;  // TEXT and FLAGS, lines 0 to 10000, all empty
  assembler::State assembler;
  display::State display;

  assembler.ASSDEST = 1;
  text.INSERTFLAG = 0;
  text.INSERTLINEFLAG = 1;
  assembler.OUTFILE = "test.obj";

  assembler::AssembleServices assemble_io{p.screen, p.keyboard, p.files};
  editor::Services io{p.screen, p.keyboard, p.video, p.files, p.data_dirs, [&] {
                        assembler::ASSEMBLE(assembler, display.COLOUR, text.TEXT, text.LINECOUNT, assemble_io);
                      }};
  editor::Editor editor{text, assembler, display, io};
  return editor.EDIT();
}

}  // namespace tavro::frame
