#include "assembler/symbols.h"

#include "assembler/messages.h"

namespace tavro::assembler {

i16 REGISTERLABEL(State& state, std::string_view LABELNAME, Value VALUE) {
  if (LABELNAME == "*") {
    state.PC = VALUE.number;
    if (state.LOADLINK == -1) state.LOADLINK = state.PC;
    return kRegistered;
  }
  return state.symbols.add(label_key(LABELNAME), VALUE, state.LINES);
}

Value LABELVALUE(State& state, std::string_view name) {
  i16 index = state.symbols.find(label_key(name));
  if (index == 0) {
    state.ERRORMESSAGE = msg::kUndefinedLabel;
    return Value{0, Fault::unresolved};
  }
  return state.symbols.LABELS[index].POSS;
}

}  // namespace tavro::assembler
