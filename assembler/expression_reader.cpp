#include "assembler/expression_reader.h"

#include <algorithm>
#include <array>
#include <optional>

#include "assembler/messages.h"
#include "assembler/scopes.h"
#include "assembler/symbols.h"
#include "text/ascii.h"

namespace tavro::assembler {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_alnum(char c) { return is_digit(c) || is_letter(c); }
// Symbols take "_" as ACME's do: anywhere, also first.
bool starts_name(char c) { return is_letter(c) || c == '_'; }
bool in_name(char c) { return is_alnum(c) || c == '_'; }
// What may not follow the digits of a number.
bool runs_on(char c) { return is_alnum(c) || c == '$' || c == '%'; }
// The same in an expression, where a "%" after a number is the remainder.
bool runs_on_in_expression(char c) { return is_alnum(c) || c == '$'; }

// A digit's value in `base`, -1 for none; in base 2 "." is 0 and "#" is 1.
int binary_digit(int base, char c) {
  if (base == 2 && c == '.') return 0;
  if (base == 2 && c == '#') return 1;
  return text::hex_digit(c);
}

// Whether `c` can start a binary operator: a sign of the table or the first
// letter of a word operator (DIV MOD ASL LSL ASR LSR AND XOR OR). Most
// expressions end at a "," or the end, and need not try every row.
constexpr bool starts_operator(char c) {
  switch (text::ascii_upper(c)) {
    case '>':
    case '<':
    case '=':
    case '!':
    case '^':
    case '*':
    case '/':
    case '%':
    case '+':
    case '-':
    case '&':
    case '|':
    case 'D':
    case 'M':
    case 'A':
    case 'L':
    case 'X':
    case 'O': return true;
    default: return false;
  }
}

enum class Binary : u8 {
  orr,
  xorr,
  andd,
  equal,
  unequal,
  less,
  more,
  less_equal,
  more_equal,
  shift_left,
  shift_right,
  shift_right_logical,
  add,
  subtract,
  multiply,
  divide,
  modulo,
  power,
};
enum class Prefix : u8 { negate, low, high, bank, complement };

struct BinaryRow {
  std::string_view symbol;  // a sign, or a word in upper case
  int priority;
  Binary op;
};
struct PrefixRow {
  std::string_view symbol;
  int priority;
  Prefix op;
};

// ACME's operators and priorities. Signs are matched longest first, so
// each longer sign stands before the shorter ones it starts with.
constexpr std::array kBinaryOps{
    BinaryRow{">>>", 8, Binary::shift_right_logical},
    BinaryRow{">>", 8, Binary::shift_right},
    BinaryRow{"<<", 8, Binary::shift_left},
    BinaryRow{"<=", 6, Binary::less_equal},
    BinaryRow{">=", 6, Binary::more_equal},
    BinaryRow{"<>", 5, Binary::unequal},
    BinaryRow{"><", 5, Binary::unequal},
    BinaryRow{"!=", 5, Binary::unequal},
    BinaryRow{"==", 4, Binary::equal},
    BinaryRow{"<", 6, Binary::less},
    BinaryRow{">", 6, Binary::more},
    BinaryRow{"=", 4, Binary::equal},
    BinaryRow{"^", 12, Binary::power},  // right-associative
    BinaryRow{"*", 10, Binary::multiply},
    BinaryRow{"/", 10, Binary::divide},
    BinaryRow{"%", 10, Binary::modulo},
    BinaryRow{"+", 9, Binary::add},
    BinaryRow{"-", 9, Binary::subtract},
    BinaryRow{"&", 3, Binary::andd},
    BinaryRow{"|", 1, Binary::orr},
    BinaryRow{"DIV", 10, Binary::divide},
    BinaryRow{"MOD", 10, Binary::modulo},
    BinaryRow{"ASL", 8, Binary::shift_left},
    BinaryRow{"LSL", 8, Binary::shift_left},
    BinaryRow{"ASR", 8, Binary::shift_right},
    BinaryRow{"LSR", 8, Binary::shift_right_logical},
    BinaryRow{"AND", 3, Binary::andd},
    BinaryRow{"XOR", 2, Binary::xorr},
    BinaryRow{"OR", 1, Binary::orr},
};
constexpr bool every_operator_starts_so() {
  for (const BinaryRow& row : kBinaryOps)
    if (!starts_operator(row.symbol[0])) return false;
  return true;
}
static_assert(every_operator_starts_so(), "starts_operator misses a row of kBinaryOps");

constexpr std::array kPrefixOps{
    PrefixRow{"!", 13, Prefix::complement}, PrefixRow{"NOT", 13, Prefix::complement},
    PrefixRow{"-", 11, Prefix::negate},     PrefixRow{"<", 7, Prefix::low},
    PrefixRow{">", 7, Prefix::high},        PrefixRow{"^", 7, Prefix::bank},
};

// Values are 64-bit integers that wrap around, as ACME 0.97's do on a
// 64-bit host: sums, products, powers and literals are taken modulo 2^64
// (worked out in unsigned arithmetic, so nothing overflows).
i64 wrapped(u64 v) { return static_cast<i64>(v); }

// Unresolved spreads to every value computed from it: it may resolve.
Value combine(const Value& a, const Value& b, i64 number) {
  if (a.fault == Fault::unresolved || b.fault == Fault::unresolved)
    return Value{0, Fault::unresolved};
  if (a.fault == Fault::out_of_range || b.fault == Fault::out_of_range)
    return Value{number, Fault::out_of_range};
  return Value{number};
}

// x to the power y (y >= 0) modulo 2^64, by squaring: ACME's value, even
// for exponents no loop of products would reach.
i64 power_of(i64 x, i64 y) {
  u64 base = static_cast<u64>(x), result = 1;
  for (auto e = static_cast<u64>(y); e != 0; e >>= 1) {
    if ((e & 1) != 0) result *= base;
    base *= base;
  }
  return wrapped(result);
}

// A shift count is taken modulo 64, as the host's shift instructions take
// it under ACME (1<<64 is 1, 1<<-1 is 1<<63).
int shift_count(i64 y) { return static_cast<int>(y & 63); }

class Reader {
 public:
  Reader(State* state, std::string_view text, Symbols symbols, CharacterCode convert)
      : state_(state), text_(text), symbols_(symbols), character_(convert) {}

  Reading read() {
    Value v = climb(0);
    Reading out;
    out.value = failed_ ? Value{} : v;
    out.end = at_;
    out.error = error_;
    out.foreign = foreign_;
    out.enclosed = !failed_ && group_end_ == at_ && group_end_ != 0;
    out.force = force_;
    return out;
  }

 private:
  bool at_end() const { return at_ >= text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[at_]; }
  void skip_blanks() {
    while (!at_end() && text_[at_] == ' ') ++at_;
  }

  Value fail(std::string_view message, bool foreign = false) {
    if (!failed_) {
      failed_ = true;
      error_ = message;
      foreign_ = foreign;
    }
    return Value{};
  }

  // The length of `symbol` at `at`: a sign as it stands, a word in any
  // case and not running into a letter or digit; 0 where it does not stand.
  std::size_t matches(std::string_view symbol, std::size_t at) const {
    if (text_.size() - at < symbol.size()) return 0;
    bool word = is_letter(symbol[0]);
    for (std::size_t i = 0; i < symbol.size(); ++i) {
      char c = text_[at + i];
      if (word ? text::ascii_upper(c) != symbol[i] : c != symbol[i]) return 0;
    }
    if (word && at + symbol.size() < text_.size() && in_name(text_[at + symbol.size()])) return 0;
    return symbol.size();
  }

  // The binary operator after the blanks at at_, and its length.
  const BinaryRow* binary_here(std::size_t at, std::size_t& length) const {
    while (at < text_.size() && text_[at] == ' ') ++at;
    if (at >= text_.size() || !starts_operator(text_[at])) return nullptr;
    for (const BinaryRow& row : kBinaryOps)
      if ((length = matches(row.symbol, at)) != 0) {
        length += at - at_;
        return &row;
      }
    return nullptr;
  }
  const PrefixRow* prefix_here(std::size_t& length) const {
    for (const PrefixRow& row : kPrefixOps)
      if ((length = matches(row.symbol, at_)) != 0) return &row;
    return nullptr;
  }

  // Operands and the binary operators that bind at least as tight as
  // `lowest`, left to right (the power to the right).
  Value climb(int lowest) {
    Value left = operand();
    bool string = string_;
    while (!failed_) {
      std::size_t length = 0;
      const BinaryRow* row = binary_here(at_, length);
      if (row == nullptr || row->priority < lowest) break;
      if (string) return fail(msg::kStringOperator);
      at_ += length;
      Value right = climb(row->op == Binary::power ? row->priority : row->priority + 1);
      if (failed_) break;
      if (string_) return fail(msg::kStringOperator);
      left = apply(row->op, left, right);
    }
    string_ = string;
    return left;
  }

  Value operand() {
    skip_blanks();
    // A term that starts like an operator is read before the operators:
    // references to anonymous labels (-, --, +, ++).
    string_ = false;
    if (std::size_t run = anonymous_here()) return symbol(run);
    std::size_t length = 0;
    if (const PrefixRow* row = prefix_here(length)) {
      at_ += length;
      u8 outer = force_;
      force_ = 0;
      Value v = climb(row->priority);
      if (string_) return fail(msg::kStringOperator);
      // A byte of a value that has a size postfix takes the one-byte form.
      if (force_ != 0 && row->op != Prefix::negate && row->op != Prefix::complement) force_ = 1;
      force_ |= outer;
      return failed_ ? v : apply(row->op, v);
    }
    return term();
  }

  // No anonymous labels yet: nothing is read here.
  Value apply(Prefix op, const Value& v) {
    i64 n = v.number;
    switch (op) {
      case Prefix::negate: return combine(v, v, wrapped(0 - static_cast<u64>(n)));
      case Prefix::low: return combine(v, v, n & 255);
      case Prefix::high: return combine(v, v, (n >> 8) & 255);
      case Prefix::bank: return combine(v, v, (n >> 16) & 255);
      case Prefix::complement: return combine(v, v, ~n);
    }
    return v;
  }

  bool known_zero(const Value& b) const {
    return state_ != nullptr && b.fault == Fault::none && b.number == 0;
  }

  Value apply(Binary op, const Value& a, const Value& b) {
    i64 x = a.number, y = b.number;
    auto u = static_cast<u64>(x), v = static_cast<u64>(y);
    switch (op) {
      case Binary::add: return combine(a, b, wrapped(u + v));
      case Binary::subtract: return combine(a, b, wrapped(u - v));
      case Binary::multiply: return combine(a, b, wrapped(u * v));
      // Truncating toward zero. The one quotient past 64 bits wraps (ACME
      // stops with a floating-point exception there).
      case Binary::divide:
        if (known_zero(b)) return fail(msg::kDivisionByZero);
        return combine(a, b, y == 0 ? 0 : y == -1 ? wrapped(0 - u) : x / y);
      case Binary::modulo:
        if (known_zero(b)) return fail(msg::kDivisionByZero);
        return combine(a, b, y == 0 || y == -1 ? 0 : x % y);
      case Binary::power:
        if (b.fault == Fault::none && y < 0) {
          if (state_ != nullptr) return fail(msg::kNegativeExponent);
          return combine(a, b, 0);
        }
        return combine(a, b, power_of(x, y));
      case Binary::shift_left: return combine(a, b, wrapped(u << shift_count(y)));
      case Binary::shift_right: return combine(a, b, x >> shift_count(y));  // keeps the sign
      case Binary::shift_right_logical: return combine(a, b, wrapped(u >> shift_count(y)));
      case Binary::less: return combine(a, b, x < y ? 1 : 0);
      case Binary::more: return combine(a, b, x > y ? 1 : 0);
      case Binary::less_equal: return combine(a, b, x <= y ? 1 : 0);
      case Binary::more_equal: return combine(a, b, x >= y ? 1 : 0);
      case Binary::equal: return combine(a, b, x == y ? 1 : 0);
      case Binary::unequal: return combine(a, b, x != y ? 1 : 0);
      case Binary::andd: return combine(a, b, x & y);
      case Binary::xorr: return combine(a, b, x ^ y);
      case Binary::orr: return combine(a, b, x | y);
    }
    return a;
  }

  // "(" expression ")": a group. The reading notes where a group that
  // opens the expression closes, so that an operand can tell "(v)" (the
  // whole in parentheses) from "(v)+1".
  Value group() {
    std::size_t open = at_;
    ++at_;
    Value v = climb(0);
    if (failed_) return v;
    skip_blanks();
    if (peek() != ')') return fail(msg::kParenMissing);
    ++at_;
    if (text_.find_first_not_of(' ') == open) group_end_ = at_;
    return v;
  }

  Value term() {
    if (at_end()) return fail(msg::kValueMissing, at_ == 0);
    char c = text_[at_];
    if (c == '*') {
      ++at_;
      if (state_ == nullptr) return Value{};
      return Value{state_->PC};
    }
    if (c == '$') return number(16, 1);
    if (c == '%') return number(2, 1);
    // ACME's other spellings: 0x hexadecimal, 0b binary, & octal. A "&"
    // where a term stands is never the operator.
    if (c == '&') return number(8, 1);
    if (c == '0' && at_ + 1 < text_.size() && text_[at_ + 1] == 'x') return number(16, 2);
    if (c == '0' && at_ + 1 < text_.size() && text_[at_ + 1] == 'b') return number(2, 2);
    if (is_digit(c)) return decimal();
    if (c == '\'') return character();
    if (c == '"') return string();
    if (c == '(') return group();
    if (starts_name(c)) return symbol(0);
    // A local (".name") or a cheap local ("@name").
    if ((c == '.' || c == '@') && at_ + 1 < text_.size() && starts_name(text_[at_ + 1]))
      return symbol(1);
    // Nothing the expression language knows stands here, or no expression
    // began at all.
    std::size_t length = 0;
    bool known = at_ > 0 && (binary_here(at_, length) != nullptr || c == ',' || c == ')');
    return fail(msg::kValueMissing, !known);
  }

  // Digits of base 16, 8 or 2 after a prefix. Binary digits may also be
  // written "." and "#", as sprite and character data often are.
  Value number(int base, std::size_t prefix) {
    at_ += prefix;
    std::size_t first = at_;
    u64 v = 0;
    for (; !at_end(); ++at_) {
      int d = binary_digit(base, text_[at_]);
      if (d < 0 || d >= base) break;
      v = v * static_cast<u64>(base) + static_cast<u64>(d);
    }
    if (at_ == first || (!at_end() && runs_on_in_expression(text_[at_])))
      return fail(msg::kBadNumber);
    return literal(v);
  }

  // A decimal number; an E or D between digits is a power of ten (1E3 is
  // 1000), as numbers have always been read here. Digits past 64 bits wrap
  // as ACME's do.
  Value decimal() {
    u64 v = 0;
    for (; !at_end() && is_digit(text_[at_]); ++at_) v = v * 10 + digit(text_[at_]);
    char c = peek();
    if ((c == 'E' || c == 'e' || c == 'D' || c == 'd') && at_ + 1 < text_.size() &&
        is_digit(text_[at_ + 1])) {
      ++at_;
      u64 exponent = 0;
      for (; !at_end() && is_digit(text_[at_]); ++at_)
        exponent = std::min<u64>(exponent * 10 + digit(text_[at_]), 64);
      // 10^64 is 0 modulo 2^64: past that every power is 0.
      v *= static_cast<u64>(power_of(10, static_cast<i64>(exponent)));
    }
    if (!at_end() && runs_on_in_expression(text_[at_])) return fail(msg::kBadNumber);
    return literal(v);
  }

  static u64 digit(char c) { return static_cast<u64>(c - '0'); }
  static Value literal(u64 v) { return Value{wrapped(v)}; }

  // 'c': the code of the character as it stands in the source.
  Value character() {
    if (at_ + 2 >= text_.size() || text_[at_ + 2] != '\'') return fail(msg::kBadCharConstant);
    auto code = static_cast<u8>(text_[at_ + 1]);
    at_ += 3;
    return Value{converted(code)};
  }

  // "c": a string of one character is its code, as a constant's; it takes
  // no operators (see climb).
  Value string() {
    std::size_t close = text_.find('"', at_ + 1);
    // Without its closing quote it is the operand machine's to report.
    if (close == std::string_view::npos) return fail(msg::kQuoteMissing, true);
    if (close != at_ + 2) return fail(msg::kStringLength);
    auto code = static_cast<u8>(text_[at_ + 1]);
    at_ = close + 1;
    string_ = true;
    return Value{converted(code)};
  }

  // A character through the statement's conversion (!PET, !SCR, !RAW),
  // else through the conversion table !CONVTAB chose.
  u8 converted(u8 code) const {
    if (character_ != nullptr) return character_(code);
    return state_ != nullptr ? state_->convtab[code] : code;
  }

  // An anonymous label stands alone: a run of "-" or of "+" with nothing
  // after it but the end, "," or ")". Its length, 0 when there is none.
  std::size_t anonymous_here() const {
    char c = peek();
    if (c != '-' && c != '+') return 0;
    std::size_t end = at_;
    while (end < text_.size() && text_[end] == c) ++end;
    std::size_t after = end;  // blanks may stand before what follows
    while (after < text_.size() && text_[after] == ' ') ++after;
    if (after < text_.size() && text_[after] != ',' && text_[after] != ')') return 0;
    return end - at_;
  }

  // A name of `prefix` characters (a ".", an "@" or a whole anonymous
  // run), then letters and digits; looked up in its scope.
  Value symbol(std::size_t prefix) {
    std::size_t from = at_;
    at_ += prefix;
    while (!at_end() && in_name(text_[at_])) ++at_;
    if (symbols_ == Symbols::none || state_ == nullptr) return Value{};
    if (symbols_ == Symbols::absent) return Value{0, Fault::unresolved};
    std::string_view name = text_.substr(from, at_ - from);
    std::string key;
    if (prefix != 0) name = referenced_key(*state_, name, key);
    if (state_->forced_symbols) [[unlikely]]
      note_force(name);
    return LABELVALUE(*state_, name);
  }

  void note_force(std::string_view name) {
    i32 index = state_->symbols.find(name);
    u8 force = index == 0 ? 0 : state_->symbols.LABELS[static_cast<std::size_t>(index)].force;
    if (force != 0) force_ |= static_cast<u8>(1 << (force - 1));
  }

  State* state_;
  std::string_view text_;
  Symbols symbols_;
  CharacterCode character_;
  std::size_t at_ = 0;
  bool failed_ = false;
  bool foreign_ = false;
  bool string_ = false;  // the last operand read was a string
  u8 force_ = 0;         // see Reading::force
  std::string_view error_;
  std::size_t group_end_ = 0;  // past the ")" of a group opening the text
};

}  // namespace

Reading read_expression(State& state, std::string_view text, Symbols symbols,
                        CharacterCode character) {
  return Reader(&state, text, symbols, character).read();
}

Reading scan_expression(std::string_view text) {
  return Reader(nullptr, text, Symbols::none, nullptr).read();
}

// Every operand of every pass comes through here: a scan of the one term,
// without the reader.
bool has_bad_number(std::string_view text) {
  std::size_t at = 0, n = text.size();
  while (at < n && (text[at] == '<' || text[at] == '>')) ++at;
  if (at >= n) return false;
  char c = text[at];
  std::size_t digits = 0;
  char next = at + 1 < n ? text[at + 1] : '\0';
  if (c == '0' && (next == 'x' || next == 'b')) {
    int base = next == 'x' ? 16 : 2;
    for (at += 2; at < n; ++at, ++digits) {
      int d = binary_digit(base, text[at]);
      if (d < 0 || d >= base) break;
    }
    if (digits == 0) return true;
  } else if (c == '$' || c == '%' || c == '&') {
    int base = c == '$' ? 16 : c == '%' ? 2 : 8;
    for (++at; at < n; ++at, ++digits) {
      int d = binary_digit(base, text[at]);
      if (d < 0 || d >= base) break;
    }
    // A prefix without digits ("$" alone) is read as 0, as it always was.
    if (digits == 0) return c != '$' ? at < n && runs_on(text[at]) : false;
  } else if (is_digit(c)) {
    while (at < n && is_digit(text[at])) ++at;
    char e = at < n ? text[at] : '\0';
    if ((e == 'E' || e == 'e' || e == 'D' || e == 'd') && at + 1 < n && is_digit(text[at + 1]))
      for (++at; at < n && is_digit(text[at]); ++at) {
      }
  } else {
    return false;
  }
  return at < n && runs_on(text[at]);
}

}  // namespace tavro::assembler
