#include "assembler/expression_operand.h"

#include "assembler/expression_reader.h"
#include "assembler/modes.h"

namespace tavro::assembler {

namespace {

// The tail has the shape, blanks aside.
bool index_is(std::string_view tail, std::string_view shape) {
  std::size_t i = 0;
  for (char want : shape) {
    while (i < tail.size() && tail[i] == ' ') ++i;
    if (i == tail.size()) return false;
    char c = tail[i++];
    if (want == 'X' || want == 'Y') c = static_cast<char>(c & ~0x20);
    if (c != want) return false;
  }
  while (i < tail.size() && tail[i] == ' ') ++i;
  return i == tail.size();
}

// The expression from `at` to its end, then what follows it.
struct Scanned {
  ExpressionOperand::Outcome outcome = ExpressionOperand::Outcome::none;
  std::string_view error;
  std::string_view expression, tail;
  bool enclosed = false;  // the expression is one group in parentheses
};
Scanned scan_from(std::string_view text, std::size_t at) {
  std::string_view rest = text.substr(at);
  Reading r = scan_expression(rest);
  if (!r.error.empty())
    return {r.foreign ? ExpressionOperand::Outcome::none : ExpressionOperand::Outcome::error,
            r.error,
            {},
            {}};
  return {ExpressionOperand::Outcome::operand,
          {},
          rest.substr(0, r.end),
          rest.substr(r.end),
          r.enclosed};
}

ExpressionOperand shaped(const Scanned& s, i16 mode) {
  ExpressionOperand out;
  out.outcome = ExpressionOperand::Outcome::operand;
  out.MODE = mode;
  out.VALUES = s.expression;
  return out;
}

}  // namespace

// As ACME takes it: an operand that opens with "(" is indirect when the
// group it opens is the whole expression ("(v)", "(v),Y", "((v)),Y") or
// holds ",X" ("(v,X)"); otherwise the parentheses only group ("(v)+1",
// "(W*2)+1,X").
ExpressionOperand read_expression_operand(std::string_view PARAMS) {
  ExpressionOperand out;
  if (PARAMS.empty()) return out;
  bool immediate = PARAMS[0] == '#';
  bool bracket = PARAMS[0] == '(';
  Scanned inner;
  if (bracket) {
    inner = scan_from(PARAMS, 1);
    if (inner.outcome == ExpressionOperand::Outcome::operand && index_is(inner.tail, ",X)"))
      return shaped(inner, INDIRECTX);
  }
  Scanned s = scan_from(PARAMS, immediate ? 1 : 0);
  // A group that does not close ("(10"): the fault of what it holds, or
  // the machine's own error.
  if (bracket && s.outcome != ExpressionOperand::Outcome::operand) {
    if (inner.outcome == ExpressionOperand::Outcome::operand) return out;
    s = inner;
  }
  if (s.outcome != ExpressionOperand::Outcome::operand) {
    out.outcome = s.outcome;
    out.error = s.error;
    return out;
  }
  if (immediate) return index_is(s.tail, "") ? shaped(s, IMMEDIATE) : out;
  if (bracket && s.enclosed) {
    if (index_is(s.tail, "")) return shaped(s, INDIRECT);
    if (index_is(s.tail, ",Y")) return shaped(s, INDIRECTY);
    return out;
  }
  if (index_is(s.tail, "")) return shaped(s, ABSOLUTE);
  if (index_is(s.tail, ",X")) return shaped(s, ABSOLUTEX);
  if (index_is(s.tail, ",Y")) return shaped(s, ABSOLUTEY);
  return out;
}

ExpressionOperand read_expression_value(std::string_view text) {
  Scanned s = scan_from(text, 0);
  ExpressionOperand out;
  if (s.outcome != ExpressionOperand::Outcome::operand) {
    out.outcome = s.outcome;
    out.error = s.error;
    return out;
  }
  return index_is(s.tail, "") ? shaped(s, ABSOLUTE) : out;
}

}  // namespace tavro::assembler
