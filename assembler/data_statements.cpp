/*
 * Turns the operand of a "!" statement into bytes, message text, a file name, a conversion table
 * or a switch value. A word is first matched to its PseudoOp; for a data statement a short-lived
 * DataReader then walks the operand with one cursor that its item readers share, appending to the
 * caller's vector. Expressions go to read_expression, which also converts character constants. The
 * pass number in State decides how strict the reading is: values without a definition stand as 0
 * until pass 2, and ranges go unchecked in pass 1. Errors come back as text, and an empty text
 * means success.
 */
#include "assembler/data_statements.h"

#include <array>
#include <cstdio>

#include "assembler/expression_reader.h"
#include "assembler/file_search.h"
#include "assembler/messages.h"
#include "text/ascii.h"

namespace tavro::assembler {

namespace {

// Names are kept in upper case, "!" included, because same_upper raises only the word it is given
// and not the table's side.
struct Spelling {
  std::string_view name;
  PseudoOp op;
};
constexpr std::array kSpellings{
    Spelling{"!BYTE", PseudoOp::byte},
    Spelling{"!BY", PseudoOp::byte},
    Spelling{"!WORD", PseudoOp::word},
    Spelling{"!WO", PseudoOp::word},
    Spelling{"!TEXT", PseudoOp::text},
    Spelling{"!TX", PseudoOp::text},
    Spelling{"!PET", PseudoOp::pet},
    Spelling{"!SCR", PseudoOp::scr},
    Spelling{"!FILL", PseudoOp::fill},
    Spelling{"!FI", PseudoOp::fill},
    Spelling{"!BINARY", PseudoOp::binary},
    Spelling{"!BIN", PseudoOp::binary},
    Spelling{"!ZEROPAGE", PseudoOp::zeropage},
    // ACME's other one-line statements and their other names.
    Spelling{"!8", PseudoOp::byte},
    Spelling{"!08", PseudoOp::byte},
    Spelling{"!16", PseudoOp::word},
    Spelling{"!LE16", PseudoOp::word},
    Spelling{"!BE16", PseudoOp::be16},
    Spelling{"!24", PseudoOp::triple},
    Spelling{"!LE24", PseudoOp::triple},
    Spelling{"!BE24", PseudoOp::be24},
    Spelling{"!32", PseudoOp::quad},
    Spelling{"!LE32", PseudoOp::quad},
    Spelling{"!BE32", PseudoOp::be32},
    Spelling{"!RAW", PseudoOp::raw},
    Spelling{"!CONVTAB", PseudoOp::convtab},
    Spelling{"!CT", PseudoOp::convtab},
    Spelling{"!XOR", PseudoOp::xorr},
    Spelling{"!INITMEM", PseudoOp::initmem},
    Spelling{"!ADDRESS", PseudoOp::address},
    Spelling{"!ADDR", PseudoOp::address},
    Spelling{"!SCRXOR", PseudoOp::scrxor},
    Spelling{"!HEX", PseudoOp::hex},
    Spelling{"!H", PseudoOp::hex},
    Spelling{"!SKIP", PseudoOp::skip},
    Spelling{"!ALIGN", PseudoOp::align},
    Spelling{"!CPU", PseudoOp::cpu},
    Spelling{"!WARN", PseudoOp::warn},
    Spelling{"!ERROR", PseudoOp::error},
    Spelling{"!SERIOUS", PseudoOp::serious},
    Spelling{"!TO", PseudoOp::to},
    Spelling{"!SL", PseudoOp::symbol_list},
    Spelling{"!SYMBOLLIST", PseudoOp::symbol_list},
};

// `upper` must already be in upper case: a lower-case letter in it could never match.
bool same_upper(std::string_view word, std::string_view upper) {
  if (word.size() != upper.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (text::ascii_upper(word[i]) != upper[i]) return false;
  return true;
}

// One past the largest 16-bit value. It bounds word values, sizes and addresses alike, so a size
// may be at most 65535.
constexpr i32 kWordLimit = 0x10000;

std::string quoted(const msg::Quoted& message, std::string_view what) {
  std::string text(message.head);
  msg::append_visible(text, what);
  text += message.tail;
  return text;
}

// "bad character `c'", as the operand machine says it of an expression.
std::string bad_character(std::string_view c) {
  std::string text(msg::kBadCharacterExpression.head);
  text += '`';
  msg::append_visible(text, c);
  text += msg::kBadCharacterExpression.tail;
  return text;
}

// Not a needless identity: the expression reader falls back to State's conversion table when its
// conversion is null, so !RAW has to pass a real function to keep 'c' constants out of that table.
u8 raw_code(u8 c) { return c; }

// The operand of one data statement, item by item. Blanks may stand
// around the items and their commas.
class DataReader {
 public:
  // Keeps a view of the operand and references to the state and the output, so all three must
  // outlive the reader.
  DataReader(State& state, std::string_view text, std::vector<u8>& out)
      : s_(state), text_(text), out_(out) {}

  DataResult run(PseudoOp op) {
    // Character constants among the values are converted as the text is.
    if (op == PseudoOp::pet) character_ = petscii;
    // !SCRXOR converts constants such as 'a' to screen codes too, though only its quoted strings
    // are exclusive-ORed.
    if (op == PseudoOp::scr || op == PseudoOp::scrxor) character_ = screen_code;
    if (op == PseudoOp::raw) character_ = raw_code;
    switch (op) {
      case PseudoOp::byte: list(1, false, op); break;
      case PseudoOp::word: list(2, false, op); break;
      case PseudoOp::text:
      case PseudoOp::raw:
      case PseudoOp::pet:
      case PseudoOp::scr: list(1, true, op); break;
      case PseudoOp::fill: fill(); break;
      case PseudoOp::binary: binary(); break;
      case PseudoOp::be16: list(2, false, op, true); break;
      case PseudoOp::triple: list(3, false, op); break;
      case PseudoOp::be24: list(3, false, op, true); break;
      case PseudoOp::quad: list(4, false, op); break;
      case PseudoOp::be32: list(4, false, op, true); break;
      case PseudoOp::scrxor: scrxor(); break;
      case PseudoOp::hex: hex(); break;
      case PseudoOp::skip: skip(); break;
      case PseudoOp::align: align(); break;
      // Statements that put out no data of their own end here with an empty result, which counts
      // as success.
      default: break;
    }
    return result_;
  }

 private:
  // The error text doubles as the failure flag, so a message passed to fail() must not be empty.
  bool failed() const { return !result_.error.empty(); }
  void fail(std::string_view message) {
    // The first error wins; later ones that follow from it are dropped.
    if (!failed()) result_.error = std::string(message);
  }
  // Values are checked for their room where they are final or literal.
  bool checking() const { return s_.PASS != 1; }
  void skip_blanks() {
    while (at_ < text_.size() && text_[at_] == ' ') ++at_;
  }
  bool at_end() const { return at_ >= text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[at_]; }

  // One expression; false (with the error set) when there is none. An
  // unresolved value reads as 0 before the second pass; for a `size` the
  // first pass notes that it did not know it.
  bool value(Value& v, bool size = false) {
    skip_blanks();
    // The reader sees only the rest of the operand, so r.end counts from at_ and is added to it,
    // never assigned. In the editor's check (pass 0) symbols are not looked up and come back as
    // unresolved.
    Reading r = read_expression(s_, text_.substr(at_),
                                s_.PASS == 0 ? Symbols::absent : Symbols::table, character_);
    if (!r.error.empty()) {
      // A foreign error means no expression was recognised here, so the offending character is
      // named. At the end of the text there is no character to show, and the reader's own message
      // is used.
      if (r.foreign && at_ + r.end < text_.size())
        fail(bad_character(text_.substr(at_ + r.end, 1)));
      else fail(r.error);
      return false;
    }
    at_ += r.end;
    v = r.value;
    if (v.fault == Fault::unresolved) {
      if (s_.PASS == 2) {
        // Set beside the message so that the caller can tell a missing symbol from a fault in the
        // statement's form.
        result_.unresolved = true;
        fail(s_.ERRORMESSAGE);
        return false;
      }
      if (size && s_.PASS == 1) result_.size_unresolved = true;
      // Replaces the fault as well as the number, so the range checks that follow see a plain 0.
      v = Value{};
    }
    return true;
  }

  // A value that must fit from `least` to below `limit`.
  bool fitting(Value& v, i64 least, i64 limit, std::string_view range) {
    if (!value(v)) return false;
    // Pass 1 lets a misfit through so that the item still takes its bytes and later addresses come
    // out right. `!BYTE 300` takes one byte there and is refused in the other passes.
    bool fits = v.fault == Fault::none && v.number >= least && v.number < limit;
    if (!fits && checking()) {
      fail(range);
      return false;
    }
    return true;
  }

  // After an item: the end, or a comma and another item.
  bool next_item() {
    skip_blanks();
    // False without an error here, but false with one below. A caller that needs another item has
    // to ask failed() to tell the two apart.
    if (at_end()) return false;
    if (peek() == ',') {
      // Nothing is checked after the comma: in `!BYTE 1,` the missing value is found by the next
      // read.
      ++at_;
      return true;
    }
    fail(bad_character(text_.substr(at_, 1)));
    return false;
  }

  void string_item(PseudoOp op, u8 flip = 0) {
    // at_ stands on the opening quote. The next quote closes the string, as there are no escapes;
    // an empty string puts out nothing.
    std::size_t close = text_.find('"', at_ + 1);
    if (close == std::string_view::npos) return fail(msg::kQuoteMissing);
    for (std::size_t i = at_ + 1; i < close; ++i) {
      auto c = static_cast<u8>(text_[i]);
      // One conversion at most applies, chosen by the statement: !TEXT uses the current table, and
      // !RAW falls through with the byte unchanged. The exclusive-OR comes after it, on the
      // converted code.
      c = op == PseudoOp::pet    ? petscii(c)
          : op == PseudoOp::scr  ? screen_code(c)
          : op == PseudoOp::text ? s_.convtab[c]
                                 : c;
      out_.push_back(static_cast<u8>(c ^ flip));
    }
    at_ = close + 1;
  }

  // Values of `width` bytes, low byte first unless `big`.
  void list(int width, bool strings, PseudoOp op, bool big = false, u8 flip = 0) {
    do {
      skip_blanks();
      if (strings && peek() == '"') {
        string_item(op, flip);
        // In a do-while loop this jumps to the condition, so the comma after the string is still
        // read and a failed string still ends the list.
        continue;
      }
      Value v;
      // The ranges take signed and unsigned readings of the same width: a byte may be -128 to 255,
      // a word -32768 to 65535.
      bool fits = width == 1   ? fitting(v, -128, 256, msg::kDataByteRange)
                  : width == 2 ? fitting(v, -32768, kWordLimit, msg::kDataWordRange)
                  : width == 3 ? fitting(v, -0x800000, 0x1000000, msg::kData24Range)
                               : fitting(v, -0x80000000LL, 0x100000000LL, msg::kValueRange32);
      if (!fits) return;
      // Going through an unsigned 32-bit value gives negatives their two's complement bytes: -2 as
      // a word puts out $FE, $FF.
      auto n = static_cast<u32>(v.number);
      for (int i = 0; i < width; ++i) {
        // For $1234 in two bytes the shifts are 0 and 8, giving $34 $12; with `big` they are 8 and
        // 0, giving $12 $34.
        int shift = 8 * (big ? width - 1 - i : i);
        out_.push_back(static_cast<u8>((n >> shift) & 255));
      }
    } while (!failed() && next_item());
  }

  // !SCRXOR v, ...: screen codes of the strings exclusive-ORed with v;
  // other values as they stand.
  void scrxor() {
    Value flip;
    if (!fitting(flip, -128, 256, msg::kDataByteRange)) return;
    if (!next_item()) {
      // The operand ended after the first value. When next_item met a wrong character instead, its
      // error is already set and stays.
      if (!failed()) fail(msg::kValueMissing);
      return;
    }
    // Masking turns a negative value into its byte: -1 flips with $FF.
    list(1, true, PseudoOp::scr, false, static_cast<u8>(flip.number & 255));
  }

  // !HEX: pairs of hexadecimal digits, blanks between the pairs.
  void hex() {
    skip_blanks();
    while (!at_end()) {
      int high = text::hex_digit(text_[at_]);
      // The two digits of a pair must touch: "A9 00" gives two bytes, while "A 9" fails. The
      // bounds test covers an odd digit at the end.
      int low = at_ + 1 < text_.size() ? text::hex_digit(text_[at_ + 1]) : -1;
      if (high < 0) return fail(bad_character(text_.substr(at_, 1)));
      if (low < 0) return fail(msg::kHexPairs);
      out_.push_back(static_cast<u8>(high * 16 + low));
      at_ += 2;
      skip_blanks();
    }
  }

  // !SKIP n: n bytes further on. The program file holds zeros there (or
  // the !INITMEM byte), as ACME's does; the bytes are put out so that the
  // file reaches past them.
  void skip() {
    Value count;
    if (!size(count)) return;
    skip_blanks();
    if (!at_end()) return fail(bad_character(text_.substr(at_, 1)));
    // The size is 0 only for want of a symbol, so nothing is put out and the result's flag tells
    // the caller.
    if (result_.size_unresolved) return;
    out_.insert(out_.end(), static_cast<std::size_t>(count.number), s_.initmem_value);
  }

  // !ALIGN mask, value [, fill]: fill bytes (default $EA) until the address
  // ANDed with mask is value.
  void align() {
    // `with` starts as the default and is overwritten only when a third item is given.
    Value mask, want, with{0xEA};
    if (!size(mask)) return;
    if (!next_item()) {
      if (!failed()) fail(msg::kValueMissing);
      return;
    }
    if (!size(want)) return;
    if (!fill_byte(with)) return;
    if (result_.size_unresolved) return;
    // A bit wanted outside the mask can never appear in the masked address, so the loop below
    // would find no match: mask $0F with value $10 is refused.
    if ((want.number & ~mask.number) != 0) return fail(msg::kAlignNever);
    // Counts on a copy, as PC stays at the statement's first byte while it is read. At PC $1003,
    // `!ALIGN 255, 0` puts out 253 bytes and stops at $1100.
    i32 at = s_.PC;
    while ((at & mask.number) != want.number) {
      if (at >= kWordLimit) return fail(msg::kPastMemory);
      out_.push_back(static_cast<u8>(with.number & 255));
      ++at;
    }
  }

  // The byte to fill with, when ", v" ends the line (`with` keeps its
  // default otherwise); false when something else stands there.
  bool fill_byte(Value& with) {
    skip_blanks();
    if (at_end()) return true;
    if (!next_item()) return false;
    if (!fitting(with, -128, 256, msg::kDataByteRange)) return false;
    skip_blanks();
    if (!at_end()) {
      fail(bad_character(text_.substr(at_, 1)));
      return false;
    }
    return true;
  }

  // A size the first pass must know: a !FILL count, a !BINARY size or skip.
  bool size(Value& v) {
    // In pass 1 an unknown symbol passes as 0 with size_unresolved set, so callers must test that
    // flag before they use the number.
    if (!value(v, /*size=*/true)) return false;
    if (v.fault != Fault::none || v.number < 0 || v.number >= kWordLimit) {
      fail(msg::kFillRange);
      return false;
    }
    return true;
  }

  // Without a second item the fill byte is 0. The whole operand is read before the unresolved size
  // is looked at, so faults in the fill byte are reported in pass 1 too.
  void fill() {
    Value count;
    if (!size(count)) return;
    Value with;
    if (!fill_byte(with)) return;
    if (result_.size_unresolved) return;
    out_.insert(out_.end(), static_cast<std::size_t>(count.number),
                static_cast<u8>(with.number & 255));
  }

  void binary() {
    skip_blanks();
    // "file" or ACME's <file> of the library.
    if (peek() != '"' && peek() != '<') return fail(msg::kFileNameMissing);
    // Its end counts from at_, just past the closing sign; 0 means the name was never closed.
    NamedFile named = named_file(text_.substr(at_));
    if (named.end == 0) return fail(msg::kQuoteMissing);
    std::string_view name = named.name;
    if (name.empty()) return fail(msg::kFileNameMissing);
    at_ += named.end;
    Value length, skip;
    bool sized = false;
    skip_blanks();
    if (!at_end()) {
      if (!next_item()) return;
      skip_blanks();
      // The size may be left empty to give only a skip: `"file",,2` takes everything after the
      // first two bytes. `sized` keeps that apart from a size given as 0, which takes no bytes.
      if (peek() != ',') {
        if (!size(length)) return;
        sized = true;
      }
      skip_blanks();
      if (!at_end()) {
        if (!next_item() || !size(skip)) return;
        skip_blanks();
        if (!at_end()) return fail(bad_character(text_.substr(at_, 1)));
      }
    }
    // Stands before the file is touched: with an unknown size or skip nothing is opened.
    if (result_.size_unresolved) return;
    read_file(name, named.library, sized, static_cast<i32>(length.number),
              static_cast<i32>(skip.number));
  }

  // Beside the file that holds the line, beside the main source, in the -I
  // folders (file_search.h).
  void read_file(std::string_view name, bool library, bool sized, i32 length, i32 skip) {
    std::string shown(name);
    if (s_.files == nullptr) return fail(quoted(msg::kCannotReadFile, shown));
    // The folder of the file holding the statement comes first; without one, the main source's
    // folder stands in.
    std::string_view own = s_.statement_dir != nullptr ? std::string_view(*s_.statement_dir)
                                                       : std::string_view(s_.include_dir);
    std::string path = find_named_file(s_, name, library, own, true);
    if (path.empty()) {
      if (library || shown.find('\0') != std::string::npos)
        return fail(not_found_message(name, library));
      // Found nowhere: the reason the main source's folder gives.
      path = s_.include_dir.empty() || shown[0] == '/' ? shown : s_.include_dir + "/" + shown;
    }
    // The path may be one where the search found nothing; reading it anyway yields the system's
    // reason for the message.
    platform::ReadResult read = s_.files->read(path);
    if (!read.bytes) return fail(quoted(msg::kCannotReadFile, shown) + ": " + read.error);
    const std::string& bytes = *read.bytes;
    auto from = static_cast<std::size_t>(skip);
    // Without a size, the rest after the skip: 8 bytes of a 10-byte file with skip 2. A skip past
    // the end gives 0 here and is refused below.
    std::size_t count = sized ? static_cast<std::size_t>(length)
                              : (from <= bytes.size() ? bytes.size() - from : 0);
    // The first test must come first, since the unsigned subtraction in the second would wrap
    // round if `from` were larger than the file.
    if (from > bytes.size() || count > bytes.size() - from)
      return fail(quoted(msg::kFileTooShort, shown));
    if (count > static_cast<std::size_t>(kWordLimit)) return fail(msg::kPastMemory);
    out_.insert(out_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(from),
                bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
  }

  State& s_;
  std::string_view text_;
  std::vector<u8>& out_;
  // Index into text_ of the next unread character; it only moves forward.
  std::size_t at_ = 0;
  DataResult result_;
  // Null means that constants go through State's conversion table.
  CharacterCode character_ = nullptr;
};

}  // namespace

// Words without "!" are turned away before the table is searched. The word must match a whole
// name; no abbreviations beyond the table's rows are taken.
PseudoOp pseudo_op(std::string_view word) {
  if (word.empty() || word[0] != '!') return PseudoOp::none;
  for (const Spelling& s : kSpellings)
    if (same_upper(word, s.name)) return s.op;
  return PseudoOp::none;
}

// 'A' ($41) becomes $C1 and 'a' ($61) becomes $41; everything that is not a letter keeps its code.
u8 petscii(u8 c) {
  if (c >= 'A' && c <= 'Z') return static_cast<u8>(c + 0x80);
  if (c >= 'a' && c <= 'z') return static_cast<u8>(c - 0x20);
  return c;
}

// 'a' becomes 1, '@' 0 and '[' ($5B) $1B. Capitals, digits and the signs below '@' keep their
// codes, so 'A' stays $41.
u8 screen_code(u8 c) {
  if (c >= 'a' && c <= 'z') return static_cast<u8>(c - 0x60);
  if (c == '@' || (c >= '[' && c <= '_')) return static_cast<u8>(c - 0x40);
  if (c == '`') return 0x40;
  return c;
}

// Bytes are appended as the items are read, so after an error `out` may already hold those before
// the fault: `!BYTE 1, 300` in pass 2 leaves the 1 there.
DataResult build_data(State& state, PseudoOp op, std::string_view operand, std::vector<u8>& out) {
  return DataReader(state, operand, out).run(op);
}

FileOperand file_operand(std::string_view operand, bool with_format) {
  FileOperand out;
  auto trimmed = [](std::string_view t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return t;
  };
  operand = trimmed(operand);
  if (operand.empty() || operand[0] != '"') {
    out.error = msg::kFileNameMissing;
    return out;
  }
  std::size_t close = operand.find('"', 1);
  if (close == std::string_view::npos) {
    out.error = msg::kQuoteMissing;
    return out;
  }
  // For `"a.prg", plain` the closing quote is at 6, so the name is the 5 characters from 1 on.
  out.name = std::string(operand.substr(1, close - 1));
  if (out.name.empty()) {
    out.error = msg::kFileNameMissing;
    return out;
  }
  std::string_view rest = trimmed(operand.substr(close + 1));
  if (rest.empty()) return out;  // ACME's default: cbm
  // With with_format false anything after the name is refused, a comma included.
  if (!with_format || rest[0] != ',') {
    out.error = msg::kJunkAfterName;
    return out;
  }
  rest = trimmed(rest.substr(1));
  // A comma with nothing after it leaves an empty word here, which is neither format and so an
  // error.
  if (same_upper(rest, "PLAIN")) out.plain = true;
  else if (!same_upper(rest, "CBM")) out.error = msg::kUnknownFormat;
  return out;
}

// Only trailing blanks are dropped; a leading one makes the answer false.
bool cpu_is_6502(std::string_view operand) {
  while (!operand.empty() && operand.back() == ' ') operand.remove_suffix(1);
  return operand == "6502";
}

// Pieces are joined without a separator. On an error `out` keeps the text gathered so far.
DataResult message_text(State& state, std::string_view operand, std::string& out) {
  DataResult result;
  std::size_t at = 0;
  auto blanks = [&] {
    while (at < operand.size() && operand[at] == ' ') ++at;
  };
  for (;;) {
    blanks();
    // A piece that opens with a quote is read as a string and not as an expression, and its
    // characters are not converted.
    if (at < operand.size() && operand[at] == '"') {
      std::size_t close = operand.find('"', at + 1);
      if (close == std::string_view::npos) {
        result.error = msg::kQuoteMissing;
        return result;
      }
      out.append(operand.substr(at + 1, close - at - 1));
      at = close + 1;
    } else {
      Reading r = read_expression(state, operand.substr(at),
                                  state.PASS == 0 ? Symbols::absent : Symbols::table);
      if (!r.error.empty()) {
        result.error = r.error;
        return result;
      }
      at += r.end;
      if (r.value.fault == Fault::unresolved) {
        if (state.PASS == 2) {
          result.unresolved = true;
          result.error = state.ERRORMESSAGE;
          return result;
        }
        // Before pass 2 a symbol may still get its value, so a mark stands in for the number.
        out += "?";
      } else {
        // Room for the longest 64-bit case: 20 characters in decimal, 16 hexadecimal digits, the 5
        // signs around them and the closing zero make 42.
        char buf[48];
        std::snprintf(buf, sizeof buf, "%lld (0x%llx)", static_cast<long long>(r.value.number),
                      static_cast<unsigned long long>(r.value.number));
        out += buf;
      }
    }
    blanks();
    if (at >= operand.size()) return result;
    if (operand[at] != ',') {
      result.error = bad_character(operand.substr(at, 1));
      return result;
    }
    ++at;
  }
}

// The caller tells the two good outcomes apart by `file`: for a quoted name it is filled and
// `table` is left alone; for a named encoding `table` is filled and `file` is not touched.
std::string_view convtab_operand(std::string_view operand, std::array<u8, 256>& table,
                                 std::string& file) {
  while (!operand.empty() && operand.back() == ' ') operand.remove_suffix(1);
  while (!operand.empty() && operand.front() == ' ') operand.remove_prefix(1);
  if (!operand.empty() && operand[0] == '"') {
    std::size_t close = operand.find('"', 1);
    if (close == std::string_view::npos) return msg::kQuoteMissing;
    if (close != operand.size() - 1) return msg::kJunkAfterName;
    file.assign(operand.substr(1, close - 1));
    return file.empty() ? msg::kFileNameMissing : std::string_view{};
  }
  u8 (*convert)(u8) = same_upper(operand, "PET")   ? petscii
                      : same_upper(operand, "SCR") ? screen_code
                      : same_upper(operand, "RAW") ? raw_code
                                                   : nullptr;
  // Checked before the loop, so an unknown name leaves the table as it was.
  if (convert == nullptr) return msg::kUnknownEncoding;
  for (std::size_t c = 0; c < table.size(); ++c) table[c] = convert(static_cast<u8>(c));
  return {};
}

// The operand is compared whole, so blanks around the word give -1.
int zeropage_switch(std::string_view operand) {
  if (same_upper(operand, "ON")) return 1;
  if (same_upper(operand, "OFF")) return 0;
  return -1;
}

}  // namespace tavro::assembler
