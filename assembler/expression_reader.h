// The expression reader: terms and operators by precedence climbing.
//
// Terms: "*" (the current address), "$" hexadecimal, decimal, "%" binary, a
// symbol, and a character in apostrophes ('A'). Operators, each with the
// priority it binds with (higher first), as ACME numbers them:
//
//   11  - v      negate                 (prefix)
//   10  v * w    multiply
//   10  v / w    divide, truncating
//    9  v + w    add
//    9  v - w    subtract
//    7  < v      low byte               (prefix)
//    7  > v      high byte              (prefix)
//
// Binary operators are left-associative. A prefix operator takes as its
// operand everything that binds tighter than itself, so "<TABLE+1" is the
// low byte of TABLE+1. "*" is the current address where a term stands and
// multiplication between terms. More operators are more rows in the two
// tables of expression_reader.cpp; parentheses are not read here, since in
// an operand they mean indirect addressing.
//
// Values are worked out in 64 bits and kept in 32: a result past that is
// out of range. A symbol not (yet) defined makes the whole value
// unresolved. Whether a value fits where it is used is the user's to check.
#pragma once

#include <cstddef>
#include <string_view>

#include "assembler/state.h"
#include "assembler/value.h"

namespace tavro::assembler {

// What reading an expression came to.
struct Reading {
  Value value;             // unresolved when a symbol is not defined
  std::size_t end = 0;     // the characters the expression took
  std::string_view error;  // a message when the text is no expression, else empty
  // The error is a character the expression language does not know at all
  // (rather than a fault in a number or a missing value): a caller may
  // give such text another meaning.
  bool foreign = false;
};

// How symbols are looked up.
enum class Symbols : u8 {
  none,    // only the form is checked; every symbol reads as 0
  absent,  // every symbol is unresolved (the editor's check of one line)
  table,   // the label table; an undefined one is unresolved and says so
};

// The longest expression at the start of `text`. It ends at the first
// character that cannot continue it (a blank, ",", ")", the end); a value
// expected but not found is an error.
// `character` turns the code of a character constant into its value: in
// !PET and !SCR the constants are converted as the strings are.
using CharacterCode = u8 (*)(u8);
Reading read_expression(State& state, std::string_view text, Symbols symbols,
                        CharacterCode character = nullptr);

// The form alone, with no state: where the expression at the start of
// `text` ends, or its error.
Reading scan_expression(std::string_view text);

// True when the text holds a number whose digits run into characters that
// are not digits of its kind ("$1G", "12A"): the one-term reading would
// take its leading digits silently.
bool has_bad_number(std::string_view text);

}  // namespace tavro::assembler
