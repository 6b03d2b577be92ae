// REGISTERLABEL and LABELVALUE: the entry points of the symbol table that
// the line assembler and the expression evaluator use. Defining "*" sets
// the assembly address instead of making an entry.
#pragma once

#include <string_view>

#include "assembler/state.h"

namespace tavro::assembler {

// kRegistered, kDuplicate or kTableFull.
[[nodiscard]] i16 REGISTERLABEL(State& state, std::string_view LABELNAME, Value VALUE);

// The value of the first entry with the name's key; unresolved, with
// ERRORMESSAGE "undefined label", when there is none.
Value LABELVALUE(State& state, std::string_view name);

}  // namespace tavro::assembler
