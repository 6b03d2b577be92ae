// GETVALUE: one term (the current address "*", a "$" hexadecimal or a
// decimal number, or a symbol), optionally after a "<" (low byte) or ">"
// (high byte) selector. No operators.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "assembler/state.h"
#include "assembler/symbols.h"
#include "text/ascii.h"

namespace tavro::assembler {

// Inline: every operand of every pass comes through here.
namespace expression {

// Literals saturate here, far past anything valid, so no reading overflows.
inline constexpr i64 kSaturated = 0x7fffffff;

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

using text::hex_digit;

inline i64 saturate(i64 v) { return v > kSaturated ? kSaturated : v; }

inline Value literal(i64 v) {
  v = saturate(v);
  return Value{static_cast<i32>(v), v >= kAddressLimit ? Fault::out_of_range : Fault::none};
}

// "$" already consumed: hexadecimal digits as far as they go.
inline Value read_hex(std::string_view text) {
  i64 v = 0;
  for (char c : text) {
    int d = hex_digit(c);
    if (d < 0) break;
    v = saturate(v * 16 + d);
  }
  return literal(v);
}

// A decimal number as far as its characters form one; "E" or "D" followed
// by digits is a power of ten (1E3 is 1000).
Value read_decimal(std::string_view text);

// One term without a selector; any other first character gives 0.
inline Value term(State& state, std::string_view text) {
  if (text.empty()) return Value{};
  char c = text[0];
  if (is_letter(c)) return LABELVALUE(state, text);
  if (c == '$') return read_hex(text.substr(1));
  if (c == '*')
    return Value{state.PC, state.PC >= kAddressLimit ? Fault::out_of_range : Fault::none};
  if (is_digit(c)) return read_decimal(text);
  return Value{};
}

// The term after a "<" or ">".
Value selected(State& state, std::string_view value_text);

}  // namespace expression

inline Value GETVALUE(State& state, std::string_view value_text) {
  if (value_text.empty()) return Value{};
  if (value_text[0] != '<' && value_text[0] != '>') return expression::term(state, value_text);
  return expression::selected(state, value_text);
}

}  // namespace tavro::assembler
