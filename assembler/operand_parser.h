// The operand state machine: one character at a time, it yields the
// addressing mode and the text of the operand's expression.
#pragma once

#include <string>
#include <string_view>

#include "platform/widths.h"

namespace tavro::assembler {

struct Operand {
  i16 MODE = 0;          // addressing-mode code, BAD on a syntax error
  std::string VALUES;    // the collected expression text
  std::string error;     // the message of a syntax error, else empty
};

Operand parse_operand(std::string_view PARAMS);

}  // namespace tavro::assembler
