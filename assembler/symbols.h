// REGISTERLABEL and LABELVALUE: the entry points of the symbol table that
// the line assembler and the expression evaluator use. Defining "*" sets
// the assembly address instead of making an entry.
#pragma once

#include <string_view>

#include "assembler/messages.h"
#include "assembler/state.h"

namespace tavro::assembler {

// kRegistered, kDuplicate or kTableFull.
[[nodiscard]] i16 REGISTERLABEL(State& state, std::string_view LABELNAME, Value VALUE);

// Inline: every symbol of every operand comes through here.
// The value of the entry with the name; unresolved, with
// ERRORMESSAGE "undefined label", when there is none. An entry whose own
// value is unresolved says so too, so that an unresolved value always comes
// with the message that belongs to it.
inline Value LABELVALUE(State& state, std::string_view name) {
  i32 index = state.symbols.find(name);
  if (index == 0) {
    state.ERRORMESSAGE = msg::kUndefinedLabel;
    return Value{0, Fault::unresolved};
  }
  const Value& value = state.symbols.LABELS[static_cast<std::size_t>(index)].POSS;
  if (value.fault == Fault::unresolved) [[unlikely]]
    state.ERRORMESSAGE = msg::kNoValueYet;
  return value;
}

}  // namespace tavro::assembler
