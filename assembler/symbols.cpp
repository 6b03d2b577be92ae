#include "assembler/symbols.h"

namespace tavro::assembler {

i16 REGISTERLABEL(State& state, std::string_view LABELNAME, Value VALUE) {
  if (LABELNAME == "*") {
    state.PC = VALUE.number;
    if (state.LOADLINK == -1) state.LOADLINK = state.PC;
    return kRegistered;
  }
  return state.symbols.add(LABELNAME, VALUE, state.LINES);
}

}  // namespace tavro::assembler
