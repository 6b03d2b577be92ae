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

std::string_view malformed_number(std::string_view value_text) {
  std::string_view term = value_text;
  if (!term.empty() && (term[0] == '<' || term[0] == '>')) term.remove_prefix(1);
  if (term.empty()) return {};
  std::size_t i = 0;
  if (term[0] == '$') {
    for (i = 1; i < term.size() && hex_digit(term[i]) >= 0; ++i) {
    }
    return i == 1 || i < term.size() ? term : std::string_view{};
  }
  if (!is_digit(term[0])) return {};
  while (i < term.size() && is_digit(term[i])) ++i;
  // The power of ten that read_decimal takes: E or D and its digits.
  if (i + 1 < term.size() &&
      (term[i] == 'E' || term[i] == 'e' || term[i] == 'D' || term[i] == 'd') &&
      is_digit(term[i + 1]))
    for (++i; i < term.size() && is_digit(term[i]); ++i) {
    }
  return i < term.size() ? term : std::string_view{};
}

}  // namespace tavro::assembler::expression
