#include "assembler/expression.h"

#include <cctype>

#include "assembler/symbols.h"

namespace tavro::assembler {

namespace {

// Literals saturate here, far past anything valid, so no reading overflows.
constexpr i64 kSaturated = 0x7fffffff;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int hex_digit(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

i64 saturate(i64 v) { return v > kSaturated ? kSaturated : v; }

Value literal(i64 v) {
  v = saturate(v);
  return Value{static_cast<i32>(v), v >= kAddressLimit ? Fault::out_of_range : Fault::none};
}

// "$" already consumed: hexadecimal digits as far as they go.
Value read_hex(std::string_view text) {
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
      for (; j < text.size() && is_digit(text[j]); ++j) exponent = saturate(exponent * 10 + (text[j] - '0'));
      for (i64 k = 0; k < exponent && v != 0 && v != kSaturated; ++k) v = negative ? v / 10 : saturate(v * 10);
    }
  }
  return literal(v);
}

// One term without a selector; any other first character gives 0.
Value term(State& state, std::string_view text) {
  if (text.empty()) return Value{};
  char c = text[0];
  if (c == '*') return Value{state.PC, state.PC >= kAddressLimit ? Fault::out_of_range : Fault::none};
  if (c == '$') return read_hex(text.substr(1));
  if (is_digit(c)) return read_decimal(text);
  if (is_letter(c)) return LABELVALUE(state, text);
  return Value{};
}

}  // namespace

Value GETVALUE(State& state, std::string_view E) {
  if (E.empty()) return Value{};
  if (E[0] != '<' && E[0] != '>') return term(state, E);
  bool low = E[0] == '<';
  Value v = term(state, E.substr(1));
  if (v.fault == Fault::unresolved) return v;
  v.number = low ? (v.number & 255) : v.number / 256;
  return v;
}

}  // namespace tavro::assembler
