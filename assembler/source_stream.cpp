#include "assembler/source_stream.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assembler/expression_reader.h"
#include "assembler/file_search.h"
#include "assembler/line_assembler.h"
#include "assembler/messages.h"
#include "assembler/pass.h"
#include "assembler/scopes.h"
#include "assembler/symbols.h"
#include "text/source_file.h"

namespace tavro::assembler {

namespace {

// Includes, macro calls and blocks inside each other, at most.
constexpr int kDepthLimit = 64;
// Rounds of one !for or !do, at most: more is taken for a loop that never ends.
constexpr i64 kLoopLimit = 1000000;
// Statements that loops and macro calls make in one pass, at most: loops
// inside loops and macros calling themselves twice must end too.
constexpr i64 kMadeLimit = 1000000;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.';
}

std::size_t name_end(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && name_char(text[end])) ++end;
  return end;
}

bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}

// The "!" word at the start of `line` (lower case compared by the caller)
// and the text after it.
std::string_view bang_word(std::string_view line, std::string_view& rest) {
  if (line.empty() || line[0] != '!') return {};
  std::size_t end = 1;
  while (end < line.size() && name_char(line[end])) ++end;
  rest = trimmed(line.substr(end));
  return line.substr(1, end - 1);
}

// "+name": a macro call.
bool is_call(std::string_view text) {
  return text.size() > 1 && text[0] == '+' && name_char(text[1]);
}

// The words of the block layer, after "!".
bool form_word(std::string_view word) {
  for (std::string_view form : {"source", "src", "if", "ifdef", "ifndef", "for", "do", "while",
                                "macro", "pseudopc", "eof", "endoffile"})
    if (same_word(word, form)) return true;
  return false;
}

// A label before a form ("end !if end - start > 256 {", "start !source
// ...", "l +m"): the label's length, 0 when the statement is none such. A
// mnemonic is no label (given `machine`; is_block_form has none).
std::size_t label_before_form(std::string_view text, const OpcodeTable* machine = nullptr) {
  std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return 0;
  std::string_view label = text.substr(0, blank);
  NameKind kind = name_kind(label);
  if (kind == NameKind::malformed) return 0;
  if (machine != nullptr && machine->mnemonic(mnemonic_code(label)) != 0) return 0;
  std::string_view rest = trimmed(text.substr(blank));
  std::string_view after;
  std::string_view word = bang_word(rest, after);
  if (is_call(rest) || form_word(word) || same_word(word, "zone") || same_word(word, "zn"))
    return blank;
  return 0;
}

// One piece of a text, in the order ACME reads them: a statement (the
// text between two ":", or a line's ends), a "{" with the head before it
// (the form it opens), or a "}" with the tail after it (up to the next
// ":" or the line's end: "until C", or junk).
struct Item {
  enum class Kind : u8 { statement, open, close };
  Kind kind = Kind::statement;
  bool chained = false;   // an open whose head follows a "}" on its line ("} else {")
  i32 line = 0;           // the line of the text it stands on
  i32 match = -1;         // an open: the item of its "}", -1 when there is none
  std::string_view text;  // a statement; an open's head; a close's tail
};

// The items of one line: split at ":", "{" and "}" outside quotes,
// character constants and the comment.
void split_items(std::string_view line, i32 n, std::vector<Item>& out) {
  line = strip_comment(line);
  std::size_t first = out.size(), start = 0;
  i32 pending_close = -1;  // a "}" whose tail is being read
  auto flush = [&](std::size_t at, char terminator) {
    std::string_view piece = trimmed(line.substr(start, at - start));
    start = at + 1;
    if (pending_close >= 0) {
      auto close = static_cast<std::size_t>(pending_close);
      pending_close = -1;
      if (terminator == '{') {
        out.push_back({Item::Kind::open, true, n, -1, piece});
        return;
      }
      out[close].text = piece;
      if (terminator != '}') return;
      piece = {};
    }
    if (terminator == '{') {
      out.push_back({Item::Kind::open, false, n, -1, piece});
    } else if (terminator == '}') {
      if (!piece.empty()) out.push_back({Item::Kind::statement, false, n, -1, piece});
      pending_close = static_cast<i32>(out.size());
      out.push_back({Item::Kind::close, false, n, -1, {}});
    } else if (!piece.empty() || terminator == ':' || out.size() == first) {
      out.push_back({Item::Kind::statement, false, n, -1, piece});
    }
  };
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') quoted = !quoted;
    else if (quoted) continue;
    else if (c == '\'' && i + 2 < line.size() && line[i + 2] == '\'') i += 2;
    else if (c == ':' || c == '{' || c == '}') flush(i, c);
  }
  flush(line.size(), '\n');
}

// Each "{" learns the item of its "}".
void match_blocks(std::vector<Item>& items) {
  std::vector<i32> open;
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (items[k].kind == Item::Kind::open) {
      open.push_back(static_cast<i32>(k));
    } else if (items[k].kind == Item::Kind::close && !open.empty()) {
      items[static_cast<std::size_t>(open.back())].match = static_cast<i32>(k);
      open.pop_back();
    }
  }
}

// True when a "{" or "}" outside quotes could split `line`, or a ":"
// (the comment and character constants not taken out yet).
bool may_split(std::string_view line) {
  for (char c : line)
    if (c == ':' || c == '{' || c == '}') return true;
  return false;
}

// The text without its blanks outside quotes: a form's value may have
// blanks between its terms.
std::string without_blanks(std::string_view text) {
  std::string out;
  char quote = 0;
  for (char c : text) {
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ' ') {
      continue;
    }
    out += c;
  }
  return out;
}

// One text of the stream: the buffer, or a file read by !source. Line k
// of `lines` is file line k + offset.
struct Text {
  std::string name;  // as places show it
  std::string dir;   // where its own includes are looked for first
  platform::FileIdentity identity;
  std::vector<std::string> own;  // the lines of a file (the buffer's are not copied)
  std::vector<std::string_view> lines;
  std::vector<Item> items;  // lines 1 on, split
  i32 offset = 0;

  void split() {
    items.clear();
    items.reserve(lines.size());
    for (std::size_t n = 1; n < lines.size(); ++n)
      split_items(lines[n], static_cast<i32>(n), items);
    match_blocks(items);
  }
};

// Macros of one name differ by their parameters' count and kinds, as in
// ACME: the key is the name, "/", and "." or "~" for each parameter.
struct Macro {
  const Text* text = nullptr;
  i32 from = 0, to = 0;  // the body's items
  std::vector<std::string> params;
};

std::string macro_key(std::string_view name, const std::vector<bool>& by_reference) {
  std::string key(name);
  key += '/';
  for (bool reference : by_reference) key += reference ? '~' : '.';
  return key;
}

// A parameter or a by-reference argument: "~name" or "name", the name a
// symbol's.
bool parameter_name(std::string_view written, bool& reference, std::string_view& name) {
  reference = !written.empty() && written[0] == '~';
  name = reference ? trimmed(written.substr(1)) : written;
  NameKind kind = name_kind(name);
  return kind == NameKind::global || kind == NameKind::local || kind == NameKind::cheap;
}

// Splits "a, b, c" at the commas outside quotes and parentheses.
std::vector<std::string_view> arguments(std::string_view text) {
  std::vector<std::string_view> out;
  if (trimmed(text).empty()) return out;
  int parens = 0;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    char c = text[k];
    if (c == '"') quoted = !quoted;
    else if (!quoted && c == '(') ++parens;
    else if (!quoted && c == ')') --parens;
    else if (!quoted && parens == 0 && c == ',') {
      out.push_back(trimmed(text.substr(start, k - start)));
      start = k + 1;
    }
  }
  out.push_back(trimmed(text.substr(start)));
  return out;
}

// The statements that also take a block: !xor, !convtab (!ct), !address
// (!addr), !cpu.
bool setting_word(std::string_view word) {
  for (std::string_view form : {"xor", "convtab", "ct", "address", "addr", "cpu"})
    if (same_word(word, form)) return true;
  return false;
}

// Passes the bytes of a !pseudopc block on to where PC was.
class OffsetSink final : public ByteSink {
 public:
  OffsetSink(ByteSink& next, i32 delta) : next_(next), delta_(delta) {}
  bool put(i32 where, u8 byte) override { return next_.put(where + delta_, byte); }
  std::size_t put_run(i32 where, std::span<const u8> bytes) override {
    return next_.put_run(where + delta_, bytes);
  }
  std::string_view failure() const override { return next_.failure(); }
  void initmem(u8 value) override { next_.initmem(value); }

 private:
  ByteSink& next_;
  i32 delta_;
};

class Stream {
 public:
  Stream(State& state, ByteSink& sink, Reporter& reporter, const std::function<void(i16)>& after)
      : s_(state), sink_(&sink), reporter_(reporter), after_(after) {}

  void run_buffer(std::span<const std::string_view> TEXT, i32 LINECOUNT) {
    Text& buffer = texts_.emplace_back();
    buffer.name = s_.source_name.empty() ? "source" : s_.source_name;
    buffer.dir = s_.include_dir;
    if (s_.files != nullptr && !s_.source_name.empty())
      buffer.identity = s_.files->identity(s_.source_name);
    buffer.offset = 1;  // buffer line 0 is the file's first line
    auto count = std::min<std::size_t>(TEXT.size(), static_cast<std::size_t>(LINECOUNT) + 1);
    buffer.lines.assign(TEXT.begin(), TEXT.begin() + static_cast<std::ptrdiff_t>(count));
    buffer.split();
    open_files_.push_back(&buffer);
    (void)run(buffer, 0, static_cast<i32>(buffer.items.size()));
  }

 private:
  struct Site {
    const Text* text;
    i32 line;
  };

  // Items [from, to) of `t`; false once the pass has stopped.
  bool run(const Text& t, i32 from, i32 to) {
    for (i32 i = from; i < to && !exhausted_ && !ending_; ++i) {
      i32 next = i;
      if (!step(t, i, t.items[static_cast<std::size_t>(i)].text, next)) return false;
      if (next > i) i = next;
    }
    return !exhausted_;
  }

  // Item `i` of `t`, whose statement or head is `line`; `next` is set to
  // the last item the form took. False once the pass has stopped.
  bool step(const Text& t, i32 i, std::string_view line, i32& next) {
    const Item& item = t.items[static_cast<std::size_t>(i)];
    bool block = item.kind == Item::Kind::open;
    i32 end = item.match >= 0 ? item.match : i;
    if (item.kind == Item::Kind::close) return form_failed(t, i, msg::kBlockNotOpened);
    if (item.chained) {
      bool other_else = same_word(line.substr(0, name_end(line)), "else");
      return form_failed(t, i, other_else ? msg::kElseWithoutIf : msg::kJunkAfterBlock) &&
             skipped(end, next);
    }
    if (is_call(line)) return call(t, i, line.substr(1), next);
    std::string_view rest;
    std::string_view word = bang_word(line, rest);
    if (word.empty()) {
      if (std::size_t label = label_before_form(line, &s_.machine)) {
        // The label gets the address where the form begins.
        if (!statement(t, i, line.substr(0, label))) return false;
        return step(t, i, trimmed(line.substr(label)), next);
      }
      if (block) return form_failed(t, i, msg::kBlockNotAllowed) && skipped(end, next);
      return statement(t, i, line);
    }
    bool handled = true;
    bool ok = true;
    if ((same_word(word, "source") || same_word(word, "src")) && !block) {
      ok = include(t, i, rest);
    } else if ((same_word(word, "eof") || same_word(word, "endoffile")) && !block) {
      ok = end_of_file(t, i, rest);
    } else if (same_word(word, "if") || same_word(word, "ifdef") || same_word(word, "ifndef")) {
      ok = conditional(t, i, word, rest, next);
    } else if (same_word(word, "for")) {
      ok = for_loop(t, i, rest, next);
    } else if (same_word(word, "do")) {
      ok = do_loop(t, i, rest, next);
    } else if (same_word(word, "while")) {
      std::string condition = "while " + std::string(rest);
      ok = do_loop(t, i, condition, next);
    } else if (same_word(word, "macro")) {
      ok = define_macro(t, i, rest, next);
    } else if (same_word(word, "pseudopc")) {
      ok = pseudopc(t, i, rest, next);
    } else if ((same_word(word, "zone") || same_word(word, "zn")) && block) {
      ok = zone_block(t, i, next);
    } else if (setting_word(word) && block) {
      ok = setting_block(t, i, line, next);
    } else {
      handled = false;
    }
    if (handled) return ok;
    if (block) return form_failed(t, i, msg::kBlockNotAllowed) && skipped(end, next);
    return statement(t, i, line);
  }

  // Sets LINES, shown_line, place and from for item `i` of `t`.
  void enter(const Text& t, i32 i) {
    i32 line = t.items[static_cast<std::size_t>(i)].line;
    s_.LINES = ++count_;
    if (repeating_ > 0) ++made_;
    if (sites_.empty()) {
      s_.shown_line = line;
      if (!s_.place.empty()) s_.place.clear();
      if (!s_.from.empty()) s_.from.clear();
      from_sites_ = -1;
      return;
    }
    s_.shown_line = sites_.front().line;
    // Every statement of a loop or a macro comes here: the strings are
    // built in place, and the chain only when the calls have changed.
    s_.place.clear();
    append_where(s_.place, t, line);
    if (from_sites_ == sites_changes_) return;
    from_sites_ = sites_changes_;
    s_.from.clear();
    for (auto site = sites_.rbegin(); site != sites_.rend(); ++site) {
      if (!s_.from.empty()) s_.from += " from ";
      append_where(s_.from, *site->text, site->line);
    }
  }

  // "name:line" after what `out` holds.
  static void append_where(std::string& out, const Text& t, i32 line) {
    out += t.name;
    out += ':';
    char digits[16];
    auto written = std::to_chars(digits, digits + sizeof digits, line + t.offset);
    out.append(digits, written.ptr);
  }

  // An ordinary statement: to the line assembler.
  bool statement(const Text& t, i32 i, std::string_view text) {
    enter(t, i);
    split_line(s_.machine, text, split_, values_, errors_);
    // A !binary of an included file looks beside that file first.
    s_.statement_dir = &t.dir;
    i16 result = split_.kind == LineSplit::Kind::nothing
                     ? kAccepted
                     : assemble_split(s_, split_, *sink_, reporter_);
    s_.statement_dir = nullptr;
    return heard(result);
  }

  bool heard(i16 result) {
    if (after_) {
      after_(result);
      return true;
    }
    return result == kAccepted;
  }

  // A form's own fault, reported as the line assembler reports one, with
  // the whole line it stands on.
  bool form_failed(const Text& t, i32 i, std::string_view message) {
    enter(t, i);
    std::string text(message);
    s_.ERRORMESSAGE = text;
    s_.ERRORCOUNT += 1;
    if (s_.PASS != 0) {
      i32 n = t.items[static_cast<std::size_t>(i)].line;
      std::string_view line = trimmed(strip_comment(t.lines[static_cast<std::size_t>(n)]));
      std::size_t blank = line.find(' ');
      std::string_view word = line.substr(0, blank);
      std::string_view operand = blank == std::string_view::npos ? std::string_view()
                                                                 : trimmed(line.substr(blank));
      reporter_.print(report_line(s_.shown_line, "", word, operand));
      reporter_.print(std::string(msg::kErrorPrefix) + text);
      if (!s_.place.empty()) reporter_.print(place_line(s_));
      reporter_.error(s_.shown_line, text);
    }
    return heard(kRejected);
  }

  // The tail after the "}" of item `close`.
  static std::string_view after_close(const Text& t, i32 close) {
    return t.items[static_cast<std::size_t>(close)].text;
  }

  // The head of a block form (the text before its "{") and the item of its
  // "}"; false (said) when it has no block.
  bool block_head(const Text& t, i32 i, std::string_view rest, std::string_view& head, i32& close) {
    const Item& item = t.items[static_cast<std::size_t>(i)];
    if (item.kind != Item::Kind::open) return form_failed(t, i, msg::kBlockOpen), false;
    head = rest;
    close = item.match;
    if (close < 0) return form_failed(t, i, msg::kBlockNotClosed), false;
    return true;
  }

  // A defined value for a form (a condition, a count, an address).
  bool value_of(const Text& t, i32 i, std::string_view written, i64& value) {
    // Blanks may stand between the terms of a form's values.
    std::string packed = without_blanks(written);
    std::string_view text = packed;
    Reading r = read_expression(s_, text, Symbols::table);
    if (r.error.empty() && trimmed(text.substr(r.end)).empty() == false)
      r.error = msg::kCommaExpected;
    if (!r.error.empty()) return form_failed(t, i, r.error), false;
    if (text.empty()) return form_failed(t, i, msg::kValueMissing), false;
    if (!r.value.known()) {
      return form_failed(t, i,
                         r.value.fault == Fault::unresolved ? msg::kValueNotDefined
                                                            : msg::kWordRange),
             false;
    }
    value = r.value.number;
    return true;
  }

  // A macro argument: like an operand, it may use a label defined further
  // down, unknown in the first pass; in the second it must be known.
  bool argument_of(const Text& t, i32 i, std::string_view written, Value& value) {
    std::string packed = without_blanks(written);
    if (packed.empty()) return form_failed(t, i, msg::kValueMissing), false;
    Reading r = read_expression(s_, packed, Symbols::table);
    if (r.error.empty() && r.end != packed.size()) r.error = msg::kCommaExpected;
    if (!r.error.empty()) return form_failed(t, i, r.error), false;
    if (r.value.fault == Fault::out_of_range) return form_failed(t, i, msg::kWordRange), false;
    if (r.value.fault == Fault::unresolved && s_.PASS != 1)
      return form_failed(t, i, msg::kValueNotDefined), false;
    value = r.value;
    return true;
  }

  // What a body is: a block read where it stands in its file, the body of
  // a loop or a macro (which ACME reads from a copy), or a file.
  enum class Body { block, copy, file };

  // Runs a body one level deeper; false once the pass has stopped. Too
  // deep is the fault of item `at` of `site`, the form that asked.
  bool nested(const Text& t, i32 from, i32 to, const Text& site, i32 at, Body body = Body::block) {
    // Said once: the pass ends there, as a call of itself would say it
    // again on every path.
    if (depth_ >= kDepthLimit) {
      (void)form_failed(site, at, msg::kTooDeep);
      exhausted_ = true;
      return false;
    }
    ++depth_;
    int blocks = blocks_here_;
    bool copy = in_copy_;
    if (body == Body::block) ++blocks_here_;
    if (body == Body::copy) in_copy_ = true;
    if (body == Body::file) blocks_here_ = 0, in_copy_ = false;
    bool ok = run(t, from, to);
    blocks_here_ = blocks;
    in_copy_ = copy;
    if (body == Body::file) ending_ = false;
    --depth_;
    return ok;
  }

  // One round of a loop or one macro call: the body, counted against the
  // statements loops and macros may make. Past that the pass ends, after
  // one error. In a pass that goes on after errors, a round that failed
  // ends its loop (every further round would fail alike).
  enum class Round { next, last, stop };
  Round repeat(const Text& body, i32 from, i32 to, const Text& site, i32 at) {
    if (made_ > kMadeLimit) {
      if (!exhausted_) (void)form_failed(site, at, msg::kTooMuchMade);
      exhausted_ = true;
      return Round::stop;
    }
    i32 errors = s_.ERRORCOUNT;
    i64 made = made_;
    ++repeating_;
    bool ok = nested(body, from, to, site, at, Body::copy);
    --repeating_;
    // A round of an empty body ("{ }") counts as one statement, so that
    // loops of empty loops end too.
    if (made_ == made) ++made_;
    if (!ok || exhausted_) return Round::stop;
    return s_.ERRORCOUNT != errors && after_ != nullptr ? Round::last : Round::next;
  }

  // A form whose fault was said goes on after its block when the pass goes on.
  bool skipped(i32 close, i32& next) {
    next = close;
    return after_ != nullptr;
  }

  // "!eof": the rest of the file is not read. As in ACME, it ends the file
  // only where the file is read as it stands: in a loop's or a macro's
  // body it does nothing, and in a block the file ends before its "}".
  bool end_of_file(const Text& t, i32 i, std::string_view rest) {
    if (!rest.empty()) return form_failed(t, i, msg::kNothingAfterEof);
    if (!in_copy_ && blocks_here_ > 0) return form_failed(t, i, msg::kBlockNotClosed);
    enter(t, i);
    if (!heard(kAccepted)) return false;
    if (!in_copy_) ending_ = true;
    return true;
  }

  // The table key of a form's symbol (a loop counter, a parameter, a
  // name !ifdef asks for), in the scope where the form stands.
  std::string symbol_key(std::string_view name) {
    std::string store;
    return std::string(referenced_key(s_, name, store));
  }

  // The key of a parameter by reference itself, not of what it stands for.
  std::string own_key(std::string_view name) {
    auto open = std::move(s_.scopes.aliases);
    s_.scopes.aliases.clear();
    std::string key = symbol_key(name);
    s_.scopes.aliases = std::move(open);
    return key;
  }

  // Whether `head` holds: "!if" a value, "!ifdef" / "!ifndef" a name.
  bool decide(const Text& t, i32 i, std::string_view word, std::string_view head, bool& yes) {
    if (same_word(word, "if")) {
      i64 v = 0;
      if (!value_of(t, i, head, v)) return false;
      yes = v != 0;
      return true;
    }
    if (head.empty()) return form_failed(t, i, msg::kNameMissing), false;
    i32 index = s_.symbols.find(symbol_key(head));
    // Defined before this point of the pass: the second pass sees what
    // the first saw.
    bool known = index != 0 && s_.symbols.LABELS[static_cast<std::size_t>(index)].line <= s_.LINES;
    yes = same_word(word, "ifdef") ? known : !known;
    return true;
  }

  bool conditional(const Text& t, i32 i, std::string_view word, std::string_view rest, i32& next) {
    const Item& item = t.items[static_cast<std::size_t>(i)];
    // "!ifdef NAME STATEMENT": the statement (with its block, if it has
    // one) only when NAME is (not) defined.
    if (!same_word(word, "if")) {
      std::size_t end = rest.find(' ');
      if (end != std::string_view::npos) {
        bool yes = false;
        i32 skip_to = item.match >= 0 ? item.match : i;
        if (!decide(t, i, word, rest.substr(0, end), yes)) return skipped(skip_to, next);
        enter(t, i);
        if (!heard(kAccepted)) return false;
        if (yes) return step(t, i, trimmed(rest.substr(end)), next);
        if (item.kind == Item::Kind::open && item.match < 0)
          return form_failed(t, i, msg::kBlockNotClosed) && skipped(i, next);
        next = skip_to;
        return true;
      }
    }
    std::string_view head;
    i32 close = 0;
    if (!block_head(t, i, rest, head, close)) return skipped(i, next);
    bool yes = false;
    if (!decide(t, i, word, head, yes)) return skipped(close, next);
    enter(t, i);
    if (!heard(kAccepted)) return false;
    // "} else {", "} else if C {", "} else ifdef N {", ... go on with the
    // next block: the first whose condition holds is assembled. As in ACME,
    // each block comes before the next condition, and every condition is
    // worked out (its faults show) after one held.
    bool ran = yes;
    if (yes && !nested(t, i + 1, close, t, i)) return false;
    i32 at = close;
    next = close;
    while (static_cast<std::size_t>(at) + 1 < t.items.size()) {
      const Item& other = t.items[static_cast<std::size_t>(at) + 1];
      if (other.kind != Item::Kind::open || !other.chained) break;
      std::string_view text = other.text;
      std::size_t end = name_end(text);
      if (!same_word(text.substr(0, end), "else")) break;  // junk, said by the next step
      i32 e = at + 1;
      if (other.match < 0) return form_failed(t, e, msg::kBlockNotClosed) && skipped(e, next);
      std::string_view condition = trimmed(text.substr(end));
      bool holds = condition.empty();
      if (!holds) {
        std::size_t word_end = name_end(condition);
        std::string_view again = condition.substr(0, word_end);
        if (!same_word(again, "if") && !same_word(again, "ifdef") && !same_word(again, "ifndef"))
          return form_failed(t, e, msg::kJunkAfterBlock) && skipped(other.match, next);
        if (!decide(t, e, again, trimmed(condition.substr(word_end)), holds))
          return skipped(other.match, next);
      }
      at = next = other.match;
      if (holds && !ran) {
        ran = true;
        if (!nested(t, e + 1, other.match, t, i)) return false;
      }
      if (condition.empty()) break;
    }
    if (!after_close(t, at).empty())
      if (!form_failed(t, at, msg::kJunkAfterBlock)) return false;
    return true;
  }

  // The value of the symbol `name` is set to `value`, made if new.
  bool set_symbol(const Text& t, i32 i, std::string_view name, i64 value) {
    return set_symbol(t, i, name, Value{value});
  }
  bool set_symbol(const Text& t, i32 i, std::string_view name, Value value) {
    std::string key = symbol_key(name);
    i32 index = s_.symbols.find(key);
    if (index != 0) {
      s_.symbols.LABELS[static_cast<std::size_t>(index)].POSS = value;
      return true;
    }
    if (REGISTERLABEL(s_, key, value) == kTableFull)
      return form_failed(t, i, msg::kTooManyLabels.substr(msg::kErrorPrefix.size()));
    return true;
  }

  bool for_loop(const Text& t, i32 i, std::string_view rest, i32& next) {
    std::string_view head;
    i32 close = 0;
    if (!block_head(t, i, rest, head, close)) return skipped(i, next);
    std::vector<std::string_view> parts = arguments(head);
    if (parts.size() < 2 || parts.size() > 3 || parts[0].empty())
      return form_failed(t, i, msg::kCommaExpected) && skipped(close, next);
    i64 first = 1, last = 0;
    if (parts.size() == 3 && !value_of(t, i, parts[1], first)) return skipped(close, next);
    if (!value_of(t, i, parts.back(), last)) return skipped(close, next);
    enter(t, i);
    if (!heard(kAccepted)) return false;
    next = close;
    if (!after_close(t, close).empty())
      if (!form_failed(t, close, msg::kJunkAfterBlock)) return false;
    // ACME's older form counts from 1 to the end; none when the end is 0.
    i64 step = parts.size() == 2 || first <= last ? 1 : -1;
    // The distance of any two 64-bit bounds, without overflow.
    u64 distance = step > 0 ? static_cast<u64>(last) - static_cast<u64>(first)
                            : static_cast<u64>(first) - static_cast<u64>(last);
    bool too_long = parts.size() == 2 ? last > kLoopLimit
                                      : distance >= static_cast<u64>(kLoopLimit);
    if (too_long) return form_failed(t, i, msg::kLoopTooLong) && skipped(close, next);
    i64 rounds = parts.size() == 2 ? (last < 1 ? 0 : last) : static_cast<i64>(distance) + 1;
    for (i64 k = 0; k < rounds; ++k) {
      if (!set_symbol(t, i, parts[0], first + k * step)) return false;
      Round round = repeat(t, i + 1, close, t, i);
      if (round == Round::stop) return false;
      if (round == Round::last) return true;
    }
    return true;
  }

  // "while COND" or "until COND": whether the loop goes on; `none` when
  // the text is empty.
  enum class Test { none, go_on, stop, failed };
  Test loop_test(const Text& t, i32 i, std::string_view text) {
    if (text.empty()) return Test::none;
    std::size_t end = name_end(text);
    std::string_view word = text.substr(0, end);
    bool until = same_word(word, "until");
    if (!until && !same_word(word, "while"))
      return form_failed(t, i, msg::kJunkAfterBlock), Test::failed;
    i64 v = 0;
    if (!value_of(t, i, trimmed(text.substr(end)), v)) return Test::failed;
    return (v != 0) != until ? Test::go_on : Test::stop;
  }

  bool do_loop(const Text& t, i32 i, std::string_view rest, i32& next) {
    std::string_view head;
    i32 close = 0;
    if (!block_head(t, i, rest, head, close)) return skipped(i, next);
    std::string_view tail = after_close(t, close);
    enter(t, i);
    if (!heard(kAccepted)) return false;
    next = close;
    for (i64 rounds = 0;; ++rounds) {
      if (rounds == kLoopLimit) return form_failed(t, i, msg::kLoopTooLong) && skipped(close, next);
      Test before = loop_test(t, i, head);
      if (before == Test::failed) return skipped(close, next);
      if (before == Test::stop) return true;
      Round round = repeat(t, i + 1, close, t, i);
      if (round == Round::stop) return false;
      if (round == Round::last) return true;
      Test after = loop_test(t, close, tail);
      if (after == Test::failed) return skipped(close, next);
      if (after == Test::stop) return true;
    }
  }

  bool define_macro(const Text& t, i32 i, std::string_view rest, i32& next) {
    std::string_view head;
    i32 close = 0;
    if (!block_head(t, i, rest, head, close)) return skipped(i, next);
    next = close;
    std::size_t end = name_end(head);
    std::string name(head.substr(0, end));
    if (name.empty()) return form_failed(t, i, msg::kNameMissing) && skipped(close, next);
    Macro macro{&t, i + 1, close, {}};
    std::vector<bool> kinds;
    for (std::string_view param : arguments(head.substr(end))) {
      bool reference = false;
      std::string_view symbol;
      if (!parameter_name(param, reference, symbol))
        return form_failed(t, i, msg::kNameMissing) && skipped(close, next);
      macro.params.emplace_back(symbol);
      kinds.push_back(reference);
    }
    if (!after_close(t, close).empty())
      if (!form_failed(t, close, msg::kJunkAfterBlock)) return false;
    std::string key = macro_key(name, kinds);
    if (macros_.count(key) != 0) return form_failed(t, i, msg::kMacroTwice) && skipped(close, next);
    macros_.emplace(std::move(key), std::move(macro));
    enter(t, i);
    return heard(kAccepted);
  }

  bool call(const Text& t, i32 i, std::string_view text, i32& next) {
    next = i;
    std::size_t end = name_end(text);
    std::vector<std::string_view> args = arguments(text.substr(end));
    std::vector<bool> kinds;
    for (std::string_view arg : args) kinds.push_back(!arg.empty() && arg[0] == '~');
    auto found = macros_.find(macro_key(text.substr(0, end), kinds));
    if (found == macros_.end()) return form_failed(t, i, msg::kMacroUnknown);
    const Macro& macro = found->second;
    // The arguments are worked out where the call stands, in its zone; one
    // by reference names the caller's symbol.
    std::vector<Value> values(args.size());
    std::vector<std::string> targets(args.size());
    for (std::size_t k = 0; k < args.size(); ++k) {
      if (kinds[k]) {
        bool reference = false;
        std::string_view symbol;
        if (!parameter_name(args[k], reference, symbol))
          return form_failed(t, i, msg::kNameMissing);
        targets[k] = symbol_key(symbol);
      } else if (!argument_of(t, i, args[k], values[k])) {
        return after_ != nullptr;
      }
    }
    enter(t, i);
    if (!heard(kAccepted)) return false;
    i32 caller_zone = s_.zone;
    open_zone(s_);
    // A parameter by reference stands for the caller's symbol through the
    // call; what it stood for before (a call of the same macro around this
    // one) comes back after it.
    std::vector<std::pair<std::string, std::string>> hidden;
    std::vector<std::string> made;
    auto& aliases = s_.scopes.aliases;
    bool ok = true;
    for (std::size_t k = 0; k < args.size() && ok; ++k) {
      if (!kinds[k]) {
        ok = set_symbol(t, i, macro.params[k], values[k]);
        continue;
      }
      std::string key = own_key(macro.params[k]);
      auto old = aliases.find(key);
      if (old != aliases.end()) hidden.emplace_back(key, old->second);
      else made.push_back(key);
      aliases[key] = targets[k];
    }
    if (ok) {
      sites_.push_back({&t, t.items[static_cast<std::size_t>(i)].line});
      ++sites_changes_;
      ok = repeat(*macro.text, macro.from, macro.to, t, i) != Round::stop;
      sites_.pop_back();
      ++sites_changes_;
    }
    for (const std::string& key : made) aliases.erase(key);
    for (auto& [key, target] : hidden) aliases[key] = target;
    s_.zone = caller_zone;
    return ok;
  }

  bool pseudopc(const Text& t, i32 i, std::string_view rest, i32& next) {
    std::string_view head;
    i32 close = 0;
    if (!block_head(t, i, rest, head, close)) return skipped(i, next);
    i64 wanted = 0;
    if (!value_of(t, i, head, wanted)) return skipped(close, next);
    if (wanted < 0 || wanted >= kAddressLimit)
      return form_failed(t, i, msg::kOriginRange) && skipped(close, next);
    auto address = static_cast<i32>(wanted);
    enter(t, i);
    if (!heard(kAccepted)) return false;
    next = close;
    if (!after_close(t, close).empty())
      if (!form_failed(t, close, msg::kJunkAfterBlock)) return false;
    i32 real = s_.PC;
    ByteSink* outer = sink_;
    OffsetSink moved(*outer, real - address);
    sink_ = &moved;
    s_.PC = address;
    bool ok = nested(t, i + 1, close, t, i);
    sink_ = outer;
    s_.PC = real + (s_.PC - address);
    return ok;
  }

  bool zone_block(const Text& t, i32 i, i32& next) {
    i32 close = t.items[static_cast<std::size_t>(i)].match;
    if (close < 0) return form_failed(t, i, msg::kBlockNotClosed) && skipped(i, next);
    enter(t, i);
    if (!heard(kAccepted)) return false;
    next = close;
    if (!after_close(t, close).empty())
      if (!form_failed(t, close, msg::kJunkAfterBlock)) return false;
    i32 outer = s_.zone;
    open_zone(s_);
    bool ok = nested(t, i + 1, close, t, i);
    s_.zone = outer;
    return ok;
  }

  // "!xor v {", "!ct pet {", "!address {", "!cpu 6502 {": the statement
  // before the "{" holds for the block, and what it set before comes back
  // after it.
  bool setting_block(const Text& t, i32 i, std::string_view head, i32& next) {
    i32 close = t.items[static_cast<std::size_t>(i)].match;
    if (close < 0) return form_failed(t, i, msg::kBlockNotClosed) && skipped(i, next);
    std::array<u8, 256> convtab = s_.convtab;
    u8 xor_value = s_.xor_value;
    enter(t, i);
    split_line(s_.machine, head, split_, values_, errors_);
    i16 result = assemble_split(s_, split_, *sink_, reporter_);
    if (!heard(result)) return false;
    if (result != kAccepted) return skipped(close, next);
    next = close;
    if (!after_close(t, close).empty())
      if (!form_failed(t, close, msg::kJunkAfterBlock)) return false;
    bool ok = nested(t, i + 1, close, t, i);
    s_.convtab = convtab;
    s_.xor_value = xor_value;
    return ok;
  }

  bool include(const Text& t, i32 i, std::string_view rest) {
    // "file": beside the including file, then beside the main source (where
    // ACME, run in the project's folder, looks), then the -I folders;
    // <file>: the -I folders, then ACME's library (file_search.h).
    NamedFile named = named_file(rest);
    if (named.end == 0 || named.end != rest.size()) return form_failed(t, i, msg::kStringMissing);
    std::string name(named.name);
    if (name.empty()) return form_failed(t, i, msg::kFileNameMissing);
    std::string path = find_named_file(s_, name, named.library, t.dir, true);
    platform::ReadResult read;
    if (!path.empty()) read = s_.files->read(path);
    if (path.empty() || !read.bytes) {
      std::string message = not_found_message(name, named.library && path.empty());
      if (!read.error.empty()) message += ": " + read.error;
      return form_failed(t, i, message);
    }
    platform::FileIdentity identity = s_.files->identity(path);
    for (const Text* open : open_files_) {
      if (!open->identity.key.empty() && open->identity == identity)
        return form_failed(t, i,
                           std::string(msg::kIncludesItself.head) + name +
                               std::string(msg::kIncludesItself.tail));
    }
    enter(t, i);
    if (!heard(kAccepted)) return false;
    Text& file = texts_.emplace_back();
    file.name = path;
    auto slash = path.rfind('/');
    file.dir = slash == std::string::npos ? std::string() : path.substr(0, slash);
    file.identity = identity;
    file.own = text::read_source_lines(*read.bytes);
    file.lines.reserve(file.own.size() + 1);
    file.lines.emplace_back();  // file lines count from 1
    for (const std::string& line : file.own) file.lines.emplace_back(line);
    file.split();
    open_files_.push_back(&file);
    sites_.push_back({&t, t.items[static_cast<std::size_t>(i)].line});
    ++sites_changes_;
    bool ok = nested(file, 0, static_cast<i32>(file.items.size()), t, i, Body::file);
    sites_.pop_back();
    ++sites_changes_;
    open_files_.pop_back();
    return ok;
  }

  State& s_;
  ByteSink* sink_;
  Reporter& reporter_;
  const std::function<void(i16)>& after_;
  std::deque<Text> texts_;  // kept whole for the pass: macro bodies point into them
  std::vector<const Text*> open_files_;
  std::vector<Site> sites_;  // the includes and calls the current statement is in
  // Counts the changes of sites_; `from_sites_` is the count State::from
  // was built for (-1: none).
  i64 sites_changes_ = 0;
  i64 from_sites_ = -1;
  std::map<std::string, Macro, std::less<>> macros_;
  i32 count_ = 0;
  i64 made_ = 0;       // statements met inside loops and macro calls
  int repeating_ = 0;  // loops and calls open around the current statement
  bool exhausted_ = false;
  bool ending_ = false;   // !eof met: the rest of its text is not read
  int blocks_here_ = 0;   // blocks open around the statement inside its file
  bool in_copy_ = false;  // the statement is in a loop's or a macro's body
  int depth_ = 0;
  LineSplit split_;
  std::string values_, errors_;
};

}  // namespace

bool is_block_form(std::string_view line) {
  line = trimmed(strip_comment(line));
  if (may_split(line)) {
    std::vector<Item> items;
    split_items(line, 0, items);
    if (items.size() != 1 || items[0].kind != Item::Kind::statement) return true;
  }
  if (is_call(line)) return true;
  std::string_view rest;
  if (form_word(bang_word(line, rest))) return true;
  return label_before_form(line) != 0;
}

namespace {

// "EXPR" of a form alone: its shape, every symbol unknown.
bool form_value(State& state, std::string_view text) {
  std::string packed = without_blanks(text);
  if (packed.empty()) return state.ERRORMESSAGE = msg::kValueMissing, false;
  Reading r = read_expression(state, packed, Symbols::absent);
  if (r.error.empty() && r.end != packed.size()) r.error = msg::kCommaExpected;
  if (!r.error.empty()) return state.ERRORMESSAGE = std::string(r.error), false;
  return true;
}

bool form_name(State& state, std::string_view text) {
  if (text.empty()) return state.ERRORMESSAGE = msg::kNameMissing, false;
  return true;
}

bool loop_condition(State& state, std::string_view text) {
  if (text.empty()) return true;
  std::size_t end = name_end(text);
  std::string_view word = text.substr(0, end);
  if (!same_word(word, "while") && !same_word(word, "until"))
    return state.ERRORMESSAGE = msg::kJunkAfterBlock, false;
  return form_value(state, text.substr(end));
}

bool said(State& state, std::string_view message) {
  state.ERRORMESSAGE = message;
  return false;
}

bool check_piece(State& state, std::string_view text);

// The head of a "{" (the text before it) alone.
bool check_head(State& state, std::string_view head) {
  std::string_view rest;
  std::string_view word = bang_word(head, rest);
  if (word.empty()) {
    std::size_t label = label_before_form(head, &state.machine);
    if (label == 0 || is_call(trimmed(head.substr(label))))
      return said(state, msg::kBlockNotAllowed);
    return check_piece(state, head.substr(0, label)) &&
           check_head(state, trimmed(head.substr(label)));
  }
  if (same_word(word, "if") || same_word(word, "pseudopc")) return form_value(state, rest);
  if (same_word(word, "ifdef") || same_word(word, "ifndef")) {
    std::size_t blank = rest.find(' ');
    if (blank != std::string_view::npos) return check_head(state, trimmed(rest.substr(blank)));
    return form_name(state, rest);
  }
  if (same_word(word, "macro")) {
    if (!form_name(state, rest)) return false;
    std::size_t end = name_end(rest);
    if (end == 0) return said(state, msg::kNameMissing);
    for (std::string_view param : arguments(rest.substr(end))) {
      bool reference = false;
      std::string_view symbol;
      if (!parameter_name(param, reference, symbol)) return said(state, msg::kNameMissing);
    }
    return true;
  }
  if (same_word(word, "for")) {
    std::vector<std::string_view> parts = arguments(rest);
    if (parts.size() < 2 || parts.size() > 3 || parts[0].empty())
      return said(state, msg::kCommaExpected);
    for (std::size_t k = 1; k < parts.size(); ++k)
      if (!form_value(state, parts[k])) return false;
    return true;
  }
  if (same_word(word, "do")) return loop_condition(state, rest);
  if (same_word(word, "while")) return form_value(state, rest);
  if (same_word(word, "zone") || same_word(word, "zn")) return true;
  if (setting_word(word)) return check_piece(state, head);
  return said(state, msg::kBlockNotAllowed);
}

// A statement alone: a form without a block, or one for the line assembler.
bool check_piece(State& state, std::string_view text) {
  if (text.empty() || is_call(text)) return true;
  std::string_view rest;
  std::string_view word = bang_word(text, rest);
  if (word.empty()) {
    if (std::size_t label = label_before_form(text, &state.machine))
      return check_piece(state, text.substr(0, label)) &&
             check_piece(state, trimmed(text.substr(label)));
  } else if (same_word(word, "source") || same_word(word, "src")) {
    if (NamedFile named = named_file(rest); named.end == 0 || named.end != rest.size())
      return said(state, msg::kStringMissing);
    return rest.size() > 2 || said(state, msg::kFileNameMissing);
  } else if (same_word(word, "eof") || same_word(word, "endoffile")) {
    return rest.empty() || said(state, msg::kNothingAfterEof);
  } else if (same_word(word, "ifdef") || same_word(word, "ifndef")) {
    std::size_t blank = rest.find(' ');
    if (blank == std::string_view::npos) return said(state, msg::kBlockOpen);
    return check_piece(state, trimmed(rest.substr(blank)));
  } else if (form_word(word)) {
    return said(state, msg::kBlockOpen);
  }
  NullSink sink;
  NullReporter reporter;
  if (ASSEMBLELINE(state, text, sink, reporter) == kAccepted) return true;
  state.ERRORCOUNT -= 1;  // counted once, by the caller
  return false;
}

// A "{" after "}" on one line: "else", "else if C", "else ifdef N", ...
bool check_else(State& state, std::string_view head) {
  std::size_t end = name_end(head);
  if (!same_word(head.substr(0, end), "else")) return said(state, msg::kJunkAfterBlock);
  std::string_view condition = trimmed(head.substr(end));
  if (condition.empty()) return true;
  std::size_t word_end = name_end(condition);
  std::string_view word = condition.substr(0, word_end);
  std::string_view rest = trimmed(condition.substr(word_end));
  if (same_word(word, "if")) return form_value(state, rest);
  if (same_word(word, "ifdef") || same_word(word, "ifndef")) return form_name(state, rest);
  return said(state, msg::kJunkAfterBlock);
}

}  // namespace

i16 check_block_form(State& state, std::string_view line) {
  std::vector<Item> items;
  split_items(line, 0, items);
  for (const Item& item : items) {
    bool good = true;
    switch (item.kind) {
      case Item::Kind::close: good = loop_condition(state, item.text); break;
      case Item::Kind::open:
        good = item.chained ? check_else(state, item.text) : check_head(state, item.text);
        break;
      case Item::Kind::statement: good = check_piece(state, item.text); break;
    }
    if (!good) {
      state.ERRORCOUNT += 1;
      return kRejected;
    }
  }
  return kAccepted;
}

bool has_block_forms(const text::SourceLines& TEXT, i32 LINECOUNT) {
  std::size_t last = std::min(TEXT.size(), static_cast<std::size_t>(LINECOUNT) + 1);
  if (last <= 1) return false;
  // Lines 1 to last - 1 stand in a row, line ends between them. A block
  // form holds one of these characters; only the lines that hold one are
  // looked at, each once.
  const char* begin = TEXT[1].data();
  std::string_view final_line = TEXT[last - 1];
  const char* end = final_line.data() + final_line.size();
  auto line_end = [&](const char* p) {
    while (p < end && *p != '\n' && *p != '\r') ++p;
    return p;
  };
  for (char c : {'}', '{', ':', '+', '!'}) {
    for (const char* p = begin; p < end; ++p) {
      p = static_cast<const char*>(std::memchr(p, c, static_cast<std::size_t>(end - p)));
      if (p == nullptr) break;
      const char* from = p;
      while (from > begin && from[-1] != '\n' && from[-1] != '\r') --from;
      const char* to = line_end(p);
      std::string_view line(from, static_cast<std::size_t>(to - from));
      if (may_be_block_form(line) && is_block_form(line)) return true;
      p = to;
    }
  }
  return false;
}

void assemble_stream(State& state, std::span<const std::string_view> TEXT, i32 LINECOUNT,
                     ByteSink& sink, Reporter& reporter,
                     const std::function<void(i16 result)>& after_statement) {
  state.LINES = 0;
  state.zeropage = state.zeropage_at_start;
  begin_output_settings(state);
  begin_scopes(state);
  Stream stream(state, sink, reporter, after_statement);
  stream.run_buffer(TEXT, LINECOUNT);
  state.shown_line = 0;
  state.place.clear();
  state.from.clear();
}

}  // namespace tavro::assembler
