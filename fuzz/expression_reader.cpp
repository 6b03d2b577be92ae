// The expression reader over any text, in each of its three ways of
// looking up symbols, and the operand shapes built on it: no input may
// crash it, and the form alone must agree with a reading on where the
// expression ends.
#include <cstdlib>

#include "assembler/expression_operand.h"
#include "assembler/expression_reader.h"
#include "assembler/state.h"
#include "assembler/symbols.h"
#include "support.h"

using namespace tavro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  auto state = std::make_unique<assembler::State>();
  state->PC = 0xC000;
  (void)assembler::REGISTERLABEL(*state, "A", assembler::Value{1});
  (void)assembler::REGISTERLABEL(*state, "ZERO", assembler::Value{0});
  (void)assembler::REGISTERLABEL(*state, "BIG", assembler::Value{0x7fffffff});
  // A symbol with a size postfix ("W+2 = $34"), which readings look for.
  (void)assembler::REGISTERLABEL(*state, "W", assembler::Value{0x34});
  state->symbols.LABELS[static_cast<std::size_t>(state->symbols.NUMLABELS)].force = 2;
  state->forced_symbols = true;
  (void)assembler::REGISTERLABEL(*state, "MIN", assembler::Value{INT64_MIN});
  (void)assembler::REGISTERLABEL(*state, "NEG", assembler::Value{-1});
  assembler::Reading form = assembler::scan_expression(text);
  for (auto symbols :
       {assembler::Symbols::none, assembler::Symbols::absent, assembler::Symbols::table}) {
    assembler::Reading r = assembler::read_expression(*state, text, symbols);
    if (r.end > text.size()) std::abort();
    // Values never change where an expression ends, only whether it fails.
    if (r.error.empty() && form.error.empty() && r.end != form.end) std::abort();
  }
  (void)assembler::has_bad_number(text);
  (void)assembler::read_expression_operand(text);
  (void)assembler::read_expression_value(text);
  return 0;
}
