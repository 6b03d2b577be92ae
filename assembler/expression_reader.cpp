#include "assembler/expression_reader.h"

#include <array>
#include <limits>

#include "assembler/messages.h"
#include "assembler/scopes.h"
#include "assembler/symbols.h"
#include "text/ascii.h"

namespace tavro::assembler {

namespace {

constexpr i64 kMost = std::numeric_limits<i32>::max();
constexpr i64 kLeast = std::numeric_limits<i32>::min();

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_alnum(char c) { return is_digit(c) || is_letter(c); }
// What may not follow the digits of a number.
bool runs_on(char c) { return is_alnum(c) || c == '$' || c == '%'; }

enum class Binary : u8 { add, subtract, multiply, divide };
enum class Prefix : u8 { negate, low, high };

struct BinaryRow {
  char symbol;
  int priority;
  Binary op;
};
struct PrefixRow {
  char symbol;
  int priority;
  Prefix op;
};

// ACME's priorities, so that its other operators slot in between.
constexpr std::array kBinaryOps{
    BinaryRow{'*', 10, Binary::multiply},
    BinaryRow{'/', 10, Binary::divide},
    BinaryRow{'+', 9, Binary::add},
    BinaryRow{'-', 9, Binary::subtract},
};
constexpr std::array kPrefixOps{
    PrefixRow{'-', 11, Prefix::negate},
    PrefixRow{'<', 7, Prefix::low},
    PrefixRow{'>', 7, Prefix::high},
};

// A value past 32 bits is out of range; out of range and unresolved spread
// to every value computed from them (unresolved first: it may resolve).
Value combine(const Value& a, const Value& b, i64 number) {
  if (a.fault == Fault::unresolved || b.fault == Fault::unresolved)
    return Value{0, Fault::unresolved};
  if (a.fault == Fault::out_of_range || b.fault == Fault::out_of_range || number > kMost ||
      number < kLeast)
    return Value{static_cast<i32>(number > kMost    ? kMost
                                  : number < kLeast ? kLeast
                                                    : number),
                 Fault::out_of_range};
  return Value{static_cast<i32>(number)};
}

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
    return out;
  }

 private:
  bool at_end() const { return at_ >= text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[at_]; }

  Value fail(std::string_view message, bool foreign = false) {
    if (!failed_) {
      failed_ = true;
      error_ = message;
      foreign_ = foreign;
    }
    return Value{};
  }

  const BinaryRow* binary_here() const {
    if (at_end()) return nullptr;
    for (const BinaryRow& row : kBinaryOps)
      if (row.symbol == text_[at_]) return &row;
    return nullptr;
  }
  const PrefixRow* prefix_here() const {
    if (at_end()) return nullptr;
    for (const PrefixRow& row : kPrefixOps)
      if (row.symbol == text_[at_]) return &row;
    return nullptr;
  }

  // Operands and the binary operators that bind at least as tight as
  // `lowest`, left to right.
  Value climb(int lowest) {
    Value left = operand();
    while (!failed_) {
      const BinaryRow* row = binary_here();
      if (row == nullptr || row->priority < lowest) break;
      ++at_;
      Value right = climb(row->priority + 1);
      if (failed_) break;
      left = apply(row->op, left, right);
    }
    return left;
  }

  Value operand() {
    if (std::size_t run = anonymous_here()) return symbol(run);
    if (const PrefixRow* row = prefix_here()) {
      ++at_;
      Value v = climb(row->priority);
      return failed_ ? v : apply(row->op, v);
    }
    return term();
  }

  Value apply(Prefix op, const Value& v) {
    i64 n = v.number;
    switch (op) {
      case Prefix::negate: return combine(v, v, -n);
      case Prefix::low: return combine(v, v, n & 255);
      case Prefix::high: return combine(v, v, (n >> 8) & 255);
    }
    return v;
  }

  Value apply(Binary op, const Value& a, const Value& b) {
    i64 x = a.number, y = b.number;
    switch (op) {
      case Binary::add: return combine(a, b, x + y);
      case Binary::subtract: return combine(a, b, x - y);
      case Binary::multiply: return combine(a, b, x * y);
      case Binary::divide:
        if (state_ != nullptr && b.fault == Fault::none && y == 0)
          return fail(msg::kDivisionByZero);
        return combine(a, b, y == 0 ? 0 : x / y);  // C++ truncates toward zero
    }
    return a;
  }

  Value term() {
    if (at_end()) return fail(msg::kValueMissing, at_ == 0);
    char c = text_[at_];
    if (c == '*') {
      ++at_;
      if (state_ == nullptr) return Value{};
      return combine(Value{}, Value{}, state_->PC);
    }
    if (c == '$') return number(16, 1);
    if (c == '%') return number(2, 1);
    if (is_digit(c)) return decimal();
    if (c == '\'') return character();
    if (is_letter(c)) return symbol(0);
    // A local (".name") or a cheap local ("@name").
    if ((c == '.' || c == '@') && at_ + 1 < text_.size() && is_letter(text_[at_ + 1]))
      return symbol(1);
    // Nothing the expression language knows stands here, or no expression
    // began at all.
    bool known = at_ > 0 && (binary_here() != nullptr || c == ',' || c == ')');
    return fail(msg::kValueMissing, !known);
  }

  // Digits of base 16 or 2 after a one-character prefix.
  Value number(int base, std::size_t prefix) {
    at_ += prefix;
    std::size_t first = at_;
    i64 v = 0;
    for (; !at_end(); ++at_) {
      int d = text::hex_digit(text_[at_]);
      if (d < 0 || d >= base) break;
      v = v * base + d;
      if (v > kMost) v = kMost + 1;  // out of range, and stays so
    }
    if (at_ == first || (!at_end() && runs_on(text_[at_]))) return fail(msg::kBadNumber);
    return literal(v);
  }

  // A decimal number; an E or D between digits is a power of ten (1E3 is
  // 1000), as numbers have always been read here.
  Value decimal() {
    i64 v = 0;
    for (; !at_end() && is_digit(text_[at_]); ++at_) v = saturate(v * 10 + (text_[at_] - '0'));
    char c = peek();
    if ((c == 'E' || c == 'e' || c == 'D' || c == 'd') && at_ + 1 < text_.size() &&
        is_digit(text_[at_ + 1])) {
      ++at_;
      i64 exponent = 0;
      for (; !at_end() && is_digit(text_[at_]); ++at_)
        exponent = saturate(exponent * 10 + (text_[at_] - '0'));
      for (i64 k = 0; k < exponent && v != 0 && v <= kMost; ++k) v = saturate(v * 10);
    }
    if (!at_end() && runs_on(text_[at_])) return fail(msg::kBadNumber);
    return literal(v);
  }

  static i64 saturate(i64 v) { return v > kMost ? kMost + 1 : v; }
  static Value literal(i64 v) {
    return v > kMost ? Value{static_cast<i32>(kMost), Fault::out_of_range}
                     : Value{static_cast<i32>(v)};
  }

  // 'c': the code of the character as it stands in the source.
  Value character() {
    if (at_ + 2 >= text_.size() || text_[at_ + 2] != '\'') return fail(msg::kBadCharConstant);
    auto code = static_cast<u8>(text_[at_ + 1]);
    at_ += 3;
    return Value{character_ != nullptr ? character_(code) : code};
  }

  // An anonymous label stands alone: a run of "-" or of "+" with nothing
  // after it but the end, "," or ")". Its length, 0 when there is none.
  std::size_t anonymous_here() const {
    char c = peek();
    if (c != '-' && c != '+') return 0;
    std::size_t end = at_;
    while (end < text_.size() && text_[end] == c) ++end;
    if (end < text_.size() && text_[end] != ',' && text_[end] != ')') return 0;
    return end - at_;
  }

  // A name of `prefix` characters (a ".", an "@" or a whole anonymous
  // run), then letters and digits; looked up in its scope.
  Value symbol(std::size_t prefix) {
    std::size_t from = at_;
    at_ += prefix;
    while (!at_end() && is_alnum(text_[at_])) ++at_;
    if (symbols_ == Symbols::none || state_ == nullptr) return Value{};
    if (symbols_ == Symbols::absent) return Value{0, Fault::unresolved};
    std::string_view name = text_.substr(from, at_ - from);
    if (prefix == 0) return LABELVALUE(*state_, name);
    std::string key;
    return LABELVALUE(*state_, referenced_key(*state_, name, key));
  }

  State* state_;
  std::string_view text_;
  Symbols symbols_;
  CharacterCode character_;
  std::size_t at_ = 0;
  bool failed_ = false;
  bool foreign_ = false;
  std::string_view error_;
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
  if (c == '$' || c == '%') {
    int base = c == '$' ? 16 : 2;
    for (++at; at < n; ++at, ++digits) {
      int d = text::hex_digit(text[at]);
      if (d < 0 || d >= base) break;
    }
    // A prefix without digits ("$" alone) is read as 0, as it always was.
    if (digits == 0) return c == '%' ? at < n && runs_on(text[at]) : false;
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
