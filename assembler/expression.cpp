#include "assembler/expression.h"

namespace tavro::assembler::expression {

Value read_decimal(std::string_view text) {
  std::size_t i = 0;
  i64 v = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) v = saturate(v * 10 + (text[i] - '0'));
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    std::size_t j = i + 1;
    bool negative = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) negative = text[j++] == '-';
    if (j < text.size() && is_digit(text[j])) {
      i64 exponent = 0;
      for (; j < text.size() && is_digit(text[j]); ++j)
        exponent = saturate(exponent * 10 + (text[j] - '0'));
      for (i64 k = 0; k < exponent && v != 0 && v != kSaturated; ++k)
        v = negative ? v / 10 : saturate(v * 10);
    }
  }
  return literal(v);
}

Value selected(State& state, std::string_view value_text) {
  bool low = value_text[0] == '<';
  Value v = term(state, value_text.substr(1));
  if (v.fault == Fault::unresolved) return v;
  v.number = low ? (v.number & 255) : v.number / 256;
  return v;
}

}  // namespace tavro::assembler::expression
