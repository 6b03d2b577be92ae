// Every line of the input through ASSEMBLELINE as the editor's check
// (pass 0), then through both passes in turn on one state, as an assembly
// does, without stopping at a rejected line.
#include "assembler/line_assembler.h"
#include "assembler/object_image.h"
#include "assembler/pass.h"
#include "assembler/scopes.h"
#include "assembler/state.h"
#include "support.h"
#include "text/lines.h"

using namespace tavro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto lines = text::split_lines(fuzz::as_text(data, size));
  assembler::State state;
  state.machine = fuzz::shipped_table();
  for (const auto& line : lines) (void)assembler::check_line(state, line);

  // A fresh assembly, as the assemble command starts one.
  state.ERRORCOUNT = 0;
  state.LOADLINK = -1;
  state.symbols.clear();
  state.forward_origins.clear();
  fuzz::Discard reporter;
  assembler::ObjectImage image;
  for (i16 pass = 1; pass <= 2; ++pass) {
    state.PASS = pass;
    image.new_pass();
    state.PC = 0;
    state.POSS = 2;
    state.LINES = 0;
    assembler::begin_scopes(state);
    for (const auto& line : lines) {
      ++state.LINES;
      (void)assembler::ASSEMBLELINE(state, assembler::strip_comment(line), image, reporter);
    }
  }
  image.finish(state.LOADLINK);
  return 0;
}
