// An operand whose expression has operators, character constants or
// binary numbers (LDA #<TABLE+1, STA LOOP+1, CMP #'A'): the shapes of the
// operand machine, with an expression where the machine takes a run of
// expression characters. Tried only where the machine finds a syntax
// error, so every operand the machine accepts keeps its meaning.
#pragma once

#include <string_view>

#include "platform/widths.h"

namespace tavro::assembler {

struct ExpressionOperand {
  enum class Outcome : u8 {
    none,     // not such an operand: the machine's own error stands
    operand,  // MODE and VALUES hold it
    error,    // an expression with a fault of its own, said in `error`
  };
  Outcome outcome = Outcome::none;
  i16 MODE = 0;
  std::string_view VALUES;  // the expression, a piece of the operand
  std::string_view error;
};

ExpressionOperand read_expression_operand(std::string_view PARAMS);

// The text after "=" as one expression: operand or error or none, as above.
ExpressionOperand read_expression_value(std::string_view text);

}  // namespace tavro::assembler
