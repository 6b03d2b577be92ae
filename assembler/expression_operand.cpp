#include "assembler/expression_operand.h"

#include "assembler/expression_reader.h"
#include "assembler/modes.h"

namespace tavro::assembler {

namespace {

bool index_is(std::string_view tail, std::string_view shape) {
  if (tail.size() != shape.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char want = shape[i];
    char c = tail[i];
    if (want == 'X' || want == 'Y') c = static_cast<char>(c & ~0x20);
    if (c != want) return false;
  }
  return true;
}

// The expression from `at` to its end, then what follows it.
struct Scanned {
  ExpressionOperand::Outcome outcome;
  std::string_view error;
  std::string_view expression, tail;
};
Scanned scan_from(std::string_view text, std::size_t at) {
  std::string_view rest = text.substr(at);
  Reading r = scan_expression(rest);
  if (!r.error.empty())
    return {r.foreign ? ExpressionOperand::Outcome::none : ExpressionOperand::Outcome::error,
            r.error,
            {},
            {}};
  return {ExpressionOperand::Outcome::operand, {}, rest.substr(0, r.end), rest.substr(r.end)};
}

ExpressionOperand shaped(const Scanned& s, i16 mode) {
  ExpressionOperand out;
  out.outcome = ExpressionOperand::Outcome::operand;
  out.MODE = mode;
  out.VALUES = s.expression;
  return out;
}

}  // namespace

ExpressionOperand read_expression_operand(std::string_view PARAMS) {
  ExpressionOperand out;
  if (PARAMS.empty()) return out;
  bool immediate = PARAMS[0] == '#';
  bool bracket = PARAMS[0] == '(';
  Scanned s = scan_from(PARAMS, immediate || bracket ? 1 : 0);
  if (s.outcome != ExpressionOperand::Outcome::operand) {
    out.outcome = s.outcome;
    out.error = s.error;
    return out;
  }
  if (immediate) return s.tail.empty() ? shaped(s, IMMEDIATE) : out;
  if (bracket) {
    if (index_is(s.tail, ")")) return shaped(s, INDIRECT);
    if (index_is(s.tail, ",X)")) return shaped(s, INDIRECTX);
    if (index_is(s.tail, "),Y")) return shaped(s, INDIRECTY);
    return out;
  }
  if (s.tail.empty()) return shaped(s, ABSOLUTE);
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
  return s.tail.empty() ? shaped(s, ABSOLUTE) : out;
}

}  // namespace tavro::assembler
