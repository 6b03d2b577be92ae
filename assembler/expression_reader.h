// The expression reader: terms and operators by precedence climbing.
//
// Terms: "*" (the current address), "$" hexadecimal, decimal, "%" binary, a
// symbol, a character in apostrophes ('A') or in quotes ("A": a string of
// one character, which takes no operators), and an expression in
// parentheses. Operators, each with the priority it binds with (higher
// first), as ACME has them:
//
//   13  ! v  NOT v                      complement           (prefix)
//   12  v ^ w                           power, to the right
//   11  - v                             negate               (prefix)
//   10  v * w  v / w  v DIV w  v % w  v MOD w
//    9  v + w  v - w
//    8  v << w  v >> w  v >>> w  (ASL LSL, ASR, LSR)
//    7  < v  > v  ^ v                   low, high, bank byte (prefix)
//    6  v < w  v > w  v <= w  v >= w    1 when true, else 0
//    5  v <> w  v >< w  v != w
//    4  v = w  v == w
//    3  v & w  v AND w
//    2  v XOR w
//    1  v | w  v OR w
//
// Binary operators are left-associative but for the power. A prefix
// operator takes as its operand everything that binds tighter than itself,
// so "<TABLE+1" is the low byte of TABLE+1. "*" is the current address
// where a term stands and multiplication between terms. Blanks may stand
// between terms and operators; word operators (DIV, XOR, ...) in any case.
//
// Values are 64-bit and wrap around as ACME's do (literals, sums, products
// and powers modulo 2^64, shift counts modulo 64). A symbol not (yet)
// defined makes the whole value unresolved. Whether a value fits where it
// is used is the user's to check.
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
  // The whole expression is one group in parentheses ("(v)", "((v))"),
  // not "(v)+1": an operand may take it as indirect.
  bool enclosed = false;
  // The size postfixes of the symbols it uses ("NAME+2 = v"): bit 0 for
  // "+1", bit 1 for "+2"; a "<", ">" or "^" over them makes "+1" of them.
  u8 force = 0;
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
