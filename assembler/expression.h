// GETVALUE: one term (the current address "*", a "$" hexadecimal or a
// decimal number, or a symbol), optionally after a "<" (low byte) or ">"
// (high byte) selector. No operators.
#pragma once

#include <string_view>

#include "assembler/state.h"

namespace tavro::assembler {

Value GETVALUE(State& state, std::string_view E);

}  // namespace tavro::assembler
