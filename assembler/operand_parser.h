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

// The same machine without copies, for the line assembler. VALUES is
// nearly always a piece of PARAMS; where it is not (a quote inside
// brackets drops its opening mark) it is built in `values_store`. A
// message is a fixed text or built in `error_store`. The views live as
// long as PARAMS and the two stores.
struct OperandView {
  i16 MODE = 0;
  std::string_view VALUES;
  std::string_view error;
};
OperandView parse_operand(std::string_view PARAMS, std::string& values_store, std::string& error_store);

}  // namespace tavro::assembler
