#include "assembler/pass.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "assembler/line_assembler.h"
#include "assembler/messages.h"
#include "assembler/source_stream.h"
#include "assembler/symbols.h"

namespace tavro::assembler {

using msg::kColumn10;

// The splits of the first pass, kept for the second: a line's split
// depends only on its text and the opcode table, which do not change
// between the passes of one assembly. Lines the first pass never reached,
// and the rare ones whose split holds built texts (syntax errors, quotes
// inside brackets) or that are too long for the compact form, are split
// again when they come.
class SplitCache {
 public:
  explicit SplitCache(std::size_t lines) : lines_(lines) {}

  // Whether the text has block forms, found once for all passes; -1 until then.
  int blocks = -1;

  // Fills `out` from line `n` (whose text starts at `text`); false when the
  // line has no stored split.
  [[gnu::always_inline]] bool load(std::size_t n, const char* text, LineSplit& out) const {
    const Stored& c = lines_[n];
    if (c.kind == kNone) return false;
    out.kind = static_cast<LineSplit::Kind>(c.kind - 1);
    if (out.kind != LineSplit::Kind::statement) return true;
    out.label = std::string_view(text + c.label_at, c.label_length);
    out.word = std::string_view(text + c.word_at, c.word_length);
    out.operand = std::string_view(text + c.operand_at, c.operand_length);
    out.equate = (c.flags & kEquate) != 0;
    out.origin = (c.flags & kOrigin) != 0;
    out.after_equals = (c.flags & kAfterEquals) != 0;
    out.expression = (c.flags & kExpression) != 0;
    out.reassign = (c.flags & kReassign) != 0;
    out.zone = (c.flags & kZone) != 0;
    out.faulty = false;
    out.force = 0;
    out.overlay = out.invisible = false;
    out.pseudo = static_cast<PseudoOp>(c.pseudo);
    out.entry = c.entry;
    out.symbol = c.symbol;
    out.parsed.MODE = c.mode;
    out.parsed.VALUES = std::string_view(text + c.values_at, c.values_length);
    out.parsed.error = {};
    return true;
  }

  // Keeps the split of line `n` once the first pass has assembled it.
  [[gnu::always_inline]] void store(std::size_t n, std::string_view line, const LineSplit& split) {
    Stored& c = lines_[n];
    if (split.kind == LineSplit::Kind::nothing) {
      c.kind = static_cast<u8>(static_cast<u8>(split.kind) + 1);
      return;
    }
    // A splitting error's report line needs its pieces: split again.
    if (split.kind != LineSplit::Kind::statement) return;
    // Size postfixes and segment modifiers are rare: split again.
    if (split.force != 0 || split.overlay || split.invisible) return;
    if (split.faulty || split.parsed.MODE < 1 || split.parsed.MODE > 0xff ||
        !inside(line, split.parsed.VALUES))
      return;
    const char* end = split.operand.data() + split.operand.size();
    if (split.operand.empty())
      end = split.word.empty() ? split.label.data() + split.label.size()
                               : split.word.data() + split.word.size();
    if (end - line.data() > kLongest) return;
    auto at = [&](std::string_view piece) {
      return static_cast<u8>(piece.empty() ? 0 : piece.data() - line.data());
    };
    auto length = [](std::string_view piece) { return static_cast<u8>(piece.size()); };
    c.label_at = at(split.label);
    c.label_length = length(split.label);
    c.word_at = at(split.word);
    c.word_length = length(split.word);
    c.operand_at = at(split.operand);
    c.operand_length = length(split.operand);
    c.values_at = at(split.parsed.VALUES);
    c.values_length = length(split.parsed.VALUES);
    c.flags = static_cast<u8>((split.equate ? kEquate : 0) | (split.origin ? kOrigin : 0) |
                              (split.after_equals ? kAfterEquals : 0) |
                              (split.expression ? kExpression : 0) |
                              (split.reassign ? kReassign : 0) | (split.zone ? kZone : 0));
    c.pseudo = static_cast<u8>(split.pseudo);
    c.entry = split.entry;
    c.symbol = static_cast<u16>(split.symbol);
    c.mode = static_cast<u8>(split.parsed.MODE);
    c.kind = static_cast<u8>(static_cast<u8>(LineSplit::Kind::statement) + 1);
  }

 private:
  static constexpr u8 kNone = 0;
  static constexpr u8 kEquate = 1, kOrigin = 2, kAfterEquals = 4, kExpression = 8;
  static constexpr u8 kReassign = 16, kZone = 32;
  // Pieces are offsets and lengths in their line, one byte each: the
  // statement part of a line rarely runs past its 255th character.
  static constexpr std::ptrdiff_t kLongest = 255;
  // Value-initialised: all zero, so kind is kNone.
  struct Stored {
    u8 kind;  // LineSplit::Kind + 1, kNone while not stored
    u8 flags;
    i16 entry;
    u16 symbol;  // the table holds at most 65535 entries
    u8 mode;
    u8 pseudo;  // PseudoOp
    u8 label_at, label_length;
    u8 word_at, word_length;
    u8 operand_at, operand_length;
    u8 values_at, values_length;
  };

  static bool inside(std::string_view line, std::string_view piece) {
    if (piece.empty()) return true;
    return std::less_equal<>()(line.data(), piece.data()) &&
           std::less_equal<>()(piece.data() + piece.size(), line.data() + line.size());
  }

  std::vector<Stored> lines_;
};

namespace {

// The second pass of a source whose first origin came after code: that
// code is refused, as it would run from $0000 on. Bytes of the lines from
// the origin on pass through.
class CodeBeforeOriginGuard final : public ByteSink {
 public:
  CodeBeforeOriginGuard(ByteSink& next, const State& state) : next_(next), state_(state) {}
  bool put(i32 where, u8 byte) override { return allowed() && next_.put(where, byte); }
  std::size_t put_run(i32 where, std::span<const u8> bytes) override {
    return allowed() ? next_.put_run(where, bytes) : 0;
  }
  void new_pass() override { next_.new_pass(); }
  void initmem(u8 value) override { next_.initmem(value); }
  std::string_view failure() const override {
    return refused_ ? msg::kCodeBeforeOrigin : next_.failure();
  }

 private:
  bool allowed() {
    refused_ = state_.LINES < state_.origin_after_code;
    return !refused_;
  }
  ByteSink& next_;
  const State& state_;
  bool refused_ = false;
};

// The loop of ASSEMBLEFILE over lines of any kind (strings, or the views of
// SourceLines), with or without the splits of an earlier pass.
// `after_line`, when given, hears of every line with its result, and the
// pass goes on after a rejected line.
template <class Lines>
void assemble_lines(State& state, const Lines& TEXT, i32 LINECOUNT, ByteSink& sink,
                    Reporter& reporter, SplitCache* cache,
                    const std::function<void(i16 result)>& after_line = nullptr) {
  bool blocks = cache != nullptr && cache->blocks >= 0 ? cache->blocks == 1
                                                       : has_block_forms(TEXT, LINECOUNT);
  if (cache != nullptr) cache->blocks = blocks ? 1 : 0;
  if (blocks) [[unlikely]] {
    std::vector<std::string_view> lines;
    lines.reserve(TEXT.size());
    for (std::size_t n = 0; n < TEXT.size(); ++n) lines.emplace_back(TEXT[n]);
    assemble_stream(state, lines, LINECOUNT, sink, reporter, after_line);
    return;
  }
  LineSplit split;
  std::string values_store, error_store;
  state.LINES = 0;
  state.zeropage = state.zeropage_at_start;
  begin_output_settings(state);
  begin_scopes(state);
  while (state.LINES < LINECOUNT) {
    state.LINES += 1;
    auto n = static_cast<std::size_t>(state.LINES);
    if (n >= TEXT.size()) continue;
    std::string_view line = TEXT[n];
    bool fresh = cache == nullptr || !cache->load(n, line.data(), split);
    // The source reader has made every tab a blank already.
    if (fresh) split_line(state.machine, strip_comment(line), split, values_store, error_store);
    i16 result = split.kind == LineSplit::Kind::nothing
                     ? kAccepted
                     : assemble_split(state, split, sink, reporter);
    if (fresh && cache != nullptr) cache->store(n, line, split);
    if (after_line) {
      after_line(result);
    } else if (result != kAccepted) {
      return;
    }
  }
}

// What every assembly starts from: no errors, no load address, an empty
// label table but for the predefined symbols.
void begin_assembly(State& state, std::span<const Predefined> predefined) {
  state.ERRORCOUNT = 0;
  state.LOADLINK = -1;
  state.symbols.clear();
  state.output_file.clear();
  state.output_plain = false;
  state.symbol_list.clear();
  // The caller has checked the names; a repeated one keeps its first value.
  state.LINES = 0;
  for (const Predefined& symbol : predefined)
    (void)REGISTERLABEL(state, symbol.name, Value{symbol.value});
  state.forward_origins.clear();
  state.forward_sizes.clear();
  state.zeropage_lines.clear();
  state.origin_after_code = 0;
  state.forced_symbols = false;
  state.initmem_line = 0;
  state.initmem_value = 0;
}

template <class Lines>
void run_both_passes(State& state, const Lines& TEXT, i32 LINECOUNT, ByteSink& sink,
                     Reporter& reporter, std::span<const Predefined> predefined) {
  begin_assembly(state, predefined);
  SplitCache cache(TEXT.size());
  for (i16 pass = 1; pass <= 2; ++pass) {
    state.PASS = pass;
    reporter.print("");
    state.PC = 0;
    state.POSS = 2;
    sink.new_pass();
    // The object image puts the load address before the bytes itself.
    if (pass == 2 && state.origin_after_code != 0) {
      CodeBeforeOriginGuard guarded(sink, state);
      ASSEMBLEFILE(state, TEXT, LINECOUNT, guarded, reporter, &cache);
    } else {
      ASSEMBLEFILE(state, TEXT, LINECOUNT, sink, reporter, &cache);
    }
    if (state.LOADLINK == -1) state.LOADLINK = 0;
    reporter.print(std::string(kColumn10) + std::string(msg::kEndOfPass) + printed_number(pass));
    reporter.print(std::string(kColumn10) + std::string(msg::kFirstAddress) + hex4(state.LOADLINK));
    reporter.print(std::string(kColumn10) + std::string(msg::kLastAddress) + hex4(state.PC));
  }
  state.PASS = 0;
}

}  // namespace

void check_every_line(State& state, const text::SourceLines& TEXT, i32 LINECOUNT,
                      Reporter& reporter, std::span<const Predefined> predefined) {
  begin_assembly(state, predefined);
  state.ASSDEST = 0;
  NullSink nowhere;
  CodeBeforeOriginGuard guarded(nowhere, state);
  SplitCache cache(TEXT.size());
  // Where the first pass left PC after each line, and which lines failed.
  // A line that fails in either pass leaves PC in the second where the
  // first left it, so that the labels after it keep their addresses and
  // one fault does not make every later label differ between the passes.
  std::vector<i32> pc_after(TEXT.size() + 1, 0);
  std::vector<bool> failed(TEXT.size() + 1, false);
  for (i16 pass = 1; pass <= 2; ++pass) {
    state.PASS = pass;
    state.PC = 0;
    state.POSS = 2;
    // The guard refuses nothing until the first pass has found code before
    // the first origin.
    assemble_lines(state, TEXT, LINECOUNT, guarded, reporter, &cache, [&](i16 result) {
      // Statements of includes, loops and macros come past the buffer's lines.
      auto n = static_cast<std::size_t>(state.LINES);
      if (n >= pc_after.size()) {
        pc_after.resize(n + 1, 0);
        failed.resize(n + 1, false);
      }
      if (result != kAccepted) failed[n] = true;
      if (state.PASS == 1) pc_after[n] = state.PC;
      else if (failed[n]) state.PC = pc_after[n];
    });
    if (state.LOADLINK == -1) state.LOADLINK = 0;
  }
  state.PASS = 0;
}

std::string_view strip_comment(std::string_view line) {
  // Most lines have no ";" at all, or none after a quote.
  const void* semicolon = std::memchr(line.data(), ';', line.size());
  if (semicolon == nullptr) return line;
  std::size_t cut = static_cast<std::size_t>(static_cast<const char*>(semicolon) - line.data());
  if (std::memchr(line.data(), '"', cut) == nullptr &&
      std::memchr(line.data(), '\'', cut) == nullptr)
    return line.substr(0, cut);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    else if (line[i] == ';' && !quoted) return line.substr(0, i);
    // A character constant may be the character ';'.
    else if (line[i] == '\'' && !quoted && i + 2 < line.size() && line[i + 2] == '\'') i += 2;
  }
  return line;
}

void ASSEMBLEFILE(State& state, std::span<const std::string> TEXT, i32 LINECOUNT, ByteSink& sink,
                  Reporter& reporter, SplitCache* cache) {
  assemble_lines(state, TEXT, LINECOUNT, sink, reporter, cache);
}

void ASSEMBLEFILE(State& state, const text::SourceLines& TEXT, i32 LINECOUNT, ByteSink& sink,
                  Reporter& reporter, SplitCache* cache) {
  assemble_lines(state, TEXT, LINECOUNT, sink, reporter, cache);
}

std::string printed_number(i64 n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  return (n < 0 ? "-" : " ") + digits + " ";
}

std::string hex4(i32 n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "000%X", static_cast<unsigned>(n));
  std::string text(buf);
  return text.substr(text.size() - 4);
}

std::string errors_line(i32 ERRORCOUNT) {
  return std::string(kColumn10) + std::string(msg::kErrors) + printed_number(ERRORCOUNT);
}

void run_passes(State& state, std::span<const std::string> TEXT, i32 LINECOUNT, ByteSink& sink,
                Reporter& reporter) {
  run_both_passes(state, TEXT, LINECOUNT, sink, reporter, {});
}

void run_passes(State& state, const text::SourceLines& TEXT, i32 LINECOUNT, ByteSink& sink,
                Reporter& reporter, std::span<const Predefined> predefined) {
  run_both_passes(state, TEXT, LINECOUNT, sink, reporter, predefined);
}

}  // namespace tavro::assembler
