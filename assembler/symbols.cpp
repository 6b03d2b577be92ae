#include "assembler/symbols.h"

namespace tavro::assembler {

i16 REGISTERLABEL(State& state, std::string_view LABELNAME, Value VALUE) {
  if (LABELNAME == "*") {
    // Before the first origin only code moves PC from 0.
    bool after_code = state.PC != 0;
    state.PC = static_cast<i32>(VALUE.number);  // an origin is checked to lie in memory
    if (state.LOADLINK == -1) {
      state.LOADLINK = state.PC;
      if (after_code && state.PASS == 1) state.origin_after_code = state.LINES;
    }
    return kRegistered;
  }
  return state.symbols.add(LABELNAME, VALUE, state.LINES);
}

}  // namespace tavro::assembler
