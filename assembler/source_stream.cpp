#include "assembler/source_stream.h"

#include <cctype>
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

// A line that opens a block ends with "{" outside quotes.
bool opens(std::string_view line) {
  if (line.empty() || line.back() != '{') return false;
  bool quoted = false;
  for (char c : line)
    if (c == '"') quoted = !quoted;
  return !quoted;
}

bool closes(std::string_view line) { return !line.empty() && line[0] == '}'; }

// One text of the stream: the buffer, or a file read by !source. Line k
// of `lines` is file line k + offset.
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

struct Text {
  std::string name;  // as places show it
  std::string dir;   // where its own includes are looked for first
  platform::FileIdentity identity;
  std::vector<std::string> own;  // the lines of a file (the buffer's are not copied)
  std::vector<std::string_view> lines;
  i32 offset = 0;
};

struct Macro {
  const Text* text = nullptr;
  i32 from = 0, to = 0;  // the body's lines
  std::vector<std::string> params;
};

// Passes the bytes of a !pseudopc block on to where PC was.
class OffsetSink final : public ByteSink {
 public:
  OffsetSink(ByteSink& next, i32 delta) : next_(next), delta_(delta) {}
  bool put(i32 where, u8 byte) override { return next_.put(where + delta_, byte); }
  std::size_t put_run(i32 where, std::span<const u8> bytes) override {
    return next_.put_run(where + delta_, bytes);
  }
  std::string_view failure() const override { return next_.failure(); }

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
    open_files_.push_back(&buffer);
    (void)run(buffer, 1, static_cast<i32>(buffer.lines.size()));
  }

 private:
  struct Site {
    const Text* text;
    i32 line;
  };

  // Lines [from, to) of `t`; false once the pass has stopped.
  bool run(const Text& t, i32 from, i32 to) {
    for (i32 i = from; i < to && !exhausted_; ++i) {
      std::string_view line = trimmed(strip_comment(t.lines[static_cast<std::size_t>(i)]));
      if (line.empty()) {
        if (!statement(t, i)) return false;
        continue;
      }
      if (closes(line)) {
        if (!form_failed(t, i, msg::kBlockNotOpened)) return false;
        continue;
      }
      i32 next = i;
      if (line[0] == '+' && line.size() > 1 && name_char(line[1])) {
        if (!call(t, i, line.substr(1), next)) return false;
        i = next;
        continue;
      }
      std::string_view rest;
      std::string_view word = bang_word(line, rest);
      if (word.empty()) {
        if (!statement(t, i)) return false;
        continue;
      }
      bool handled = true;
      bool ok = true;
      if (same_word(word, "source") || same_word(word, "src")) {
        ok = include(t, i, rest);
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
      } else if ((same_word(word, "zone") || same_word(word, "zn")) && opens(line)) {
        ok = zone_block(t, i, next);
      } else {
        handled = false;
      }
      if (!handled) {
        if (!statement(t, i)) return false;
        continue;
      }
      if (!ok) return false;
      if (next > i) i = next;
    }
    return !exhausted_;
  }

  // Sets LINES, shown_line, place and from for line `i` of `t`.
  void enter(const Text& t, i32 i) {
    s_.LINES = ++count_;
    if (repeating_ > 0) ++made_;
    if (sites_.empty()) {
      s_.shown_line = i;
      if (!s_.place.empty()) s_.place.clear();
      if (!s_.from.empty()) s_.from.clear();
      return;
    }
    s_.shown_line = sites_.front().line;
    s_.place = where(t, i);
    s_.from.clear();
    for (auto site = sites_.rbegin(); site != sites_.rend(); ++site) {
      if (!s_.from.empty()) s_.from += " from ";
      s_.from += where(*site->text, site->line);
    }
  }

  static std::string where(const Text& t, i32 line) {
    return t.name + ":" + std::to_string(line + t.offset);
  }

  // An ordinary line: to the line assembler.
  bool statement(const Text& t, i32 i) {
    enter(t, i);
    std::string_view line = t.lines[static_cast<std::size_t>(i)];
    split_line(s_.machine, strip_comment(line), split_, values_, errors_);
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

  // A form's own fault, reported as the line assembler reports one.
  bool form_failed(const Text& t, i32 i, std::string_view message) {
    enter(t, i);
    std::string text(message);
    s_.ERRORMESSAGE = text;
    s_.ERRORCOUNT += 1;
    if (s_.PASS != 0) {
      std::string_view line = trimmed(strip_comment(t.lines[static_cast<std::size_t>(i)]));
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

  // The line of the "}" that closes the block opened on line `open`, or -1.
  static i32 close_of(const Text& t, i32 open) {
    int depth = 1;
    for (auto i = static_cast<std::size_t>(open) + 1; i < t.lines.size(); ++i) {
      std::string_view line = trimmed(strip_comment(t.lines[i]));
      if (closes(line)) {
        if (--depth == 0) return static_cast<i32>(i);
        if (opens(line)) ++depth;
      } else if (opens(line)) {
        ++depth;
      }
    }
    return -1;
  }

  // The text after "}" on a closing line.
  static std::string_view after_close(const Text& t, i32 close) {
    return trimmed(trimmed(strip_comment(t.lines[static_cast<std::size_t>(close)])).substr(1));
  }

  // The head of a block line without its "{"; false (said) when it has none.
  bool block_head(const Text& t, i32 i, std::string_view rest, std::string_view& head, i32& close) {
    if (!opens(rest)) return form_failed(t, i, msg::kBlockOpen), false;
    head = trimmed(rest.substr(0, rest.size() - 1));
    close = close_of(t, i);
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

  // Runs a body one level deeper; false once the pass has stopped. Too
  // deep is the fault of line `at` of `site`, the form that asked.
  bool nested(const Text& t, i32 from, i32 to, const Text& site, i32 at) {
    // Said once: the pass ends there, as a call of itself would say it
    // again on every path.
    if (depth_ >= kDepthLimit) {
      (void)form_failed(site, at, msg::kTooDeep);
      exhausted_ = true;
      return false;
    }
    ++depth_;
    bool ok = run(t, from, to);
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
    ++repeating_;
    bool ok = nested(body, from, to, site, at);
    --repeating_;
    if (!ok || exhausted_) return Round::stop;
    return s_.ERRORCOUNT != errors && after_ != nullptr ? Round::last : Round::next;
  }

  // A form whose fault was said goes on after its block when the pass goes on.
  bool skipped(i32 close, i32& next) {
    next = close;
    return after_ != nullptr;
  }

  bool conditional(const Text& t, i32 i, std::string_view word, std::string_view rest, i32& next) {
    std::string_view head;
    i32 close = 0;
    if (!block_head(t, i, rest, head, close)) return skipped(i, next);
    bool yes = false;
    if (same_word(word, "if")) {
      i64 v = 0;
      if (!value_of(t, i, head, v)) return skipped(close, next);
      yes = v != 0;
    } else {
      if (head.empty()) return form_failed(t, i, msg::kNameMissing) && skipped(close, next);
      i32 index = s_.symbols.find(head);
      // Defined before this point of the pass: the second pass sees what
      // the first saw.
      bool known = index != 0 &&
                   s_.symbols.LABELS[static_cast<std::size_t>(index)].line <= s_.LINES;
      yes = same_word(word, "ifdef") ? known : !known;
    }
    enter(t, i);
    if (!heard(kAccepted)) return false;
    // "} else {" goes on with a second block.
    i32 else_from = -1, else_to = -1;
    std::string_view tail = after_close(t, close);
    next = close;
    if (!tail.empty()) {
      std::size_t end = 0;
      while (end < tail.size() && name_char(tail[end])) ++end;
      if (same_word(tail.substr(0, end), "else") && opens(tail) &&
          trimmed(tail.substr(end)) == "{") {
        else_from = close + 1;
        else_to = close_of(t, close);
        if (else_to < 0) return form_failed(t, close, msg::kBlockNotClosed) && skipped(close, next);
        next = else_to;
        if (!after_close(t, else_to).empty())
          if (!form_failed(t, else_to, msg::kJunkAfterBlock)) return false;
      } else if (!form_failed(t, close, msg::kJunkAfterBlock)) {
        return false;
      }
    }
    if (yes) return nested(t, i + 1, close, t, i);
    if (else_from >= 0) return nested(t, else_from, else_to, t, i);
    return true;
  }

  // The value of the symbol `name` is set to `value`, made if new.
  bool set_symbol(const Text& t, i32 i, std::string_view name, i64 value) {
    return set_symbol(t, i, name, Value{value});
  }
  bool set_symbol(const Text& t, i32 i, std::string_view name, Value value) {
    i32 index = s_.symbols.find(name);
    if (index != 0) {
      s_.symbols.LABELS[static_cast<std::size_t>(index)].POSS = value;
      return true;
    }
    if (REGISTERLABEL(s_, name, value) == kTableFull)
      return form_failed(t, i, msg::kTooManyLabels.substr(msg::kErrorPrefix.size()));
    return true;
  }

  // Splits "a, b, c" at the commas outside quotes and parentheses.
  static std::vector<std::string_view> arguments(std::string_view text) {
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
    std::size_t end = 0;
    while (end < text.size() && name_char(text[end])) ++end;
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
    std::size_t end = 0;
    while (end < head.size() && name_char(head[end])) ++end;
    std::string name(head.substr(0, end));
    if (name.empty()) return form_failed(t, i, msg::kNameMissing) && skipped(close, next);
    Macro macro{&t, i + 1, close, {}};
    for (std::string_view param : arguments(head.substr(end))) {
      if (!param.empty() && param[0] == '~')
        return form_failed(t, i, msg::kByReference) && skipped(close, next);
      if (param.empty()) return form_failed(t, i, msg::kNameMissing) && skipped(close, next);
      macro.params.emplace_back(param);
    }
    if (macros_.count(name) != 0)
      return form_failed(t, i, msg::kMacroTwice) && skipped(close, next);
    macros_.emplace(std::move(name), std::move(macro));
    enter(t, i);
    return heard(kAccepted);
  }

  bool call(const Text& t, i32 i, std::string_view text, i32& next) {
    next = i;
    std::size_t end = 0;
    while (end < text.size() && name_char(text[end])) ++end;
    auto found = macros_.find(std::string(text.substr(0, end)));
    if (found == macros_.end()) return form_failed(t, i, msg::kMacroUnknown);
    const Macro& macro = found->second;
    std::vector<std::string_view> args = arguments(text.substr(end));
    if (args.size() != macro.params.size()) return form_failed(t, i, msg::kMacroArguments);
    // The arguments are worked out where the call stands, in its zone.
    std::vector<Value> values(args.size());
    for (std::string_view arg : args)
      if (!arg.empty() && arg[0] == '~') return form_failed(t, i, msg::kByReference);
    for (std::size_t k = 0; k < args.size(); ++k)
      if (!argument_of(t, i, args[k], values[k])) return after_ != nullptr;
    enter(t, i);
    if (!heard(kAccepted)) return false;
    i32 caller_zone = s_.zone;
    open_zone(s_);
    for (std::size_t k = 0; k < args.size(); ++k)
      if (!set_symbol(t, i, macro.params[k], values[k])) return false;
    sites_.push_back({&t, i});
    bool ok = repeat(*macro.text, macro.from, macro.to, t, i) != Round::stop;
    sites_.pop_back();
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
    i32 close = close_of(t, i);
    if (close < 0) return form_failed(t, i, msg::kBlockNotClosed) && skipped(i, next);
    enter(t, i);
    if (!heard(kAccepted)) return false;
    next = close;
    i32 outer = s_.zone;
    open_zone(s_);
    bool ok = nested(t, i + 1, close, t, i);
    s_.zone = outer;
    return ok;
  }

  bool include(const Text& t, i32 i, std::string_view rest) {
    // "file": beside the including file, then the -I folders; <file>: the
    // -I folders, then ACME's library (file_search.h).
    NamedFile named = named_file(rest);
    if (named.end == 0 || named.end != rest.size()) return form_failed(t, i, msg::kStringMissing);
    std::string name(named.name);
    if (name.empty()) return form_failed(t, i, msg::kFileNameMissing);
    std::string path = find_named_file(s_, name, named.library, t.dir, false);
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
    open_files_.push_back(&file);
    sites_.push_back({&t, i});
    bool ok = nested(file, 1, static_cast<i32>(file.lines.size()), t, i);
    sites_.pop_back();
    open_files_.pop_back();
    return ok;
  }

  State& s_;
  ByteSink* sink_;
  Reporter& reporter_;
  const std::function<void(i16)>& after_;
  std::deque<Text> texts_;  // kept whole for the pass: macro bodies point into them
  std::vector<const Text*> open_files_;
  std::vector<Site> sites_;  // the includes and calls the current line is in
  std::map<std::string, Macro, std::less<>> macros_;
  i32 count_ = 0;
  i64 made_ = 0;       // statements met inside loops and macro calls
  int repeating_ = 0;  // loops and calls open around the current line
  bool exhausted_ = false;
  int depth_ = 0;
  LineSplit split_;
  std::string values_, errors_;
};

}  // namespace

bool is_block_form(std::string_view line) {
  line = trimmed(strip_comment(line));
  if (opens(line) || closes(line)) return true;
  if (line.size() > 1 && line[0] == '+' && name_char(line[1])) return true;
  std::string_view rest;
  std::string_view word = bang_word(line, rest);
  for (std::string_view form :
       {"source", "src", "if", "ifdef", "ifndef", "for", "do", "while", "macro", "pseudopc"})
    if (same_word(word, form)) return true;
  return false;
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
  std::size_t end = 0;
  while (end < text.size() && name_char(text[end])) ++end;
  std::string_view word = text.substr(0, end);
  if (!same_word(word, "while") && !same_word(word, "until"))
    return state.ERRORMESSAGE = msg::kJunkAfterBlock, false;
  return form_value(state, text.substr(end));
}

}  // namespace

i16 check_block_form(State& state, std::string_view line) {
  line = trimmed(strip_comment(line));
  auto verdict = [&](bool good) {
    if (good) return kAccepted;
    state.ERRORCOUNT += 1;
    return kRejected;
  };
  if (closes(line)) {
    std::string_view tail = trimmed(line.substr(1));
    if (tail.empty()) return kAccepted;
    std::size_t end = 0;
    while (end < tail.size() && name_char(tail[end])) ++end;
    if (same_word(tail.substr(0, end), "else") && trimmed(tail.substr(end)) == "{")
      return kAccepted;
    return verdict(loop_condition(state, tail));
  }
  if (line.empty() || line[0] == '+') return kAccepted;
  std::string_view rest;
  std::string_view word = bang_word(line, rest);
  if (same_word(word, "source") || same_word(word, "src")) {
    if (NamedFile named = named_file(rest); named.end == 0 || named.end != rest.size())
      return verdict((state.ERRORMESSAGE = msg::kStringMissing, false));
    return verdict(rest.size() > 2 || (state.ERRORMESSAGE = msg::kFileNameMissing, false));
  }
  if (!opens(rest)) return verdict((state.ERRORMESSAGE = msg::kBlockOpen, false));
  std::string_view head = trimmed(rest.substr(0, rest.size() - 1));
  if (same_word(word, "if") || same_word(word, "pseudopc")) return verdict(form_value(state, head));
  if (same_word(word, "ifdef") || same_word(word, "ifndef") || same_word(word, "macro")) {
    if (!form_name(state, head)) return verdict(false);
    if (same_word(word, "macro") && head.find('~') != std::string_view::npos)
      return verdict((state.ERRORMESSAGE = msg::kByReference, false));
    return kAccepted;
  }
  if (same_word(word, "for")) {
    std::size_t comma = head.find(',');
    if (comma == std::string_view::npos || trimmed(head.substr(0, comma)).empty())
      return verdict((state.ERRORMESSAGE = msg::kCommaExpected, false));
    std::string_view values = head.substr(comma + 1);
    std::size_t second = values.find(',');
    if (second != std::string_view::npos) {
      if (!form_value(state, values.substr(0, second))) return verdict(false);
      values = values.substr(second + 1);
    }
    return verdict(form_value(state, values));
  }
  if (same_word(word, "do")) return verdict(loop_condition(state, head));
  if (same_word(word, "while")) return verdict(form_value(state, head));
  return kAccepted;  // "!zone title {"
}

bool has_block_forms(const text::SourceLines& TEXT, i32 LINECOUNT) {
  std::size_t last = std::min(TEXT.size(), static_cast<std::size_t>(LINECOUNT) + 1);
  if (last <= 1) return false;
  // Lines 1 to last - 1 stand in a row, line ends between them.
  const char* begin = TEXT[1].data();
  std::string_view final_line = TEXT[last - 1];
  const char* end = final_line.data() + final_line.size();
  for (char c : {'}', '+', '!'}) {
    for (const char* p = begin; p < end; ++p) {
      p = static_cast<const char*>(std::memchr(p, c, static_cast<std::size_t>(end - p)));
      if (p == nullptr) break;
      const char* from = p;
      while (from > begin && from[-1] == ' ') --from;
      if (from > begin && from[-1] != '\n' && from[-1] != '\r') continue;  // not first on its line
      const char* to = p;
      while (to < end && *to != '\n' && *to != '\r') ++to;
      if (is_block_form(std::string_view(from, static_cast<std::size_t>(to - from)))) return true;
    }
  }
  return false;
}

void assemble_stream(State& state, std::span<const std::string_view> TEXT, i32 LINECOUNT,
                     ByteSink& sink, Reporter& reporter,
                     const std::function<void(i16 result)>& after_statement) {
  state.LINES = 0;
  state.zeropage = false;
  begin_scopes(state);
  Stream stream(state, sink, reporter, after_statement);
  stream.run_buffer(TEXT, LINECOUNT);
  state.shown_line = 0;
  state.place.clear();
  state.from.clear();
}

}  // namespace tavro::assembler
