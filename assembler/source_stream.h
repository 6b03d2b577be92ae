// The statements a pass assembles, when the source has block forms:
// !source files, !if / !ifdef / !ifndef, !for, !do, !macro and +calls,
// !pseudopc and !zone blocks, !eof, and lines of several statements
// (":" between them, blocks that open and close on the line). Each statement goes to the line
// assembler as it is met; the forms themselves are handled here. A source without any of them never
// comes here (see has_block_forms), so it assembles as it always did.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string_view>

#include "assembler/byte_sink.h"
#include "assembler/reporter.h"
#include "assembler/state.h"
#include "text/source_file.h"

namespace tavro::assembler {

// True when the line holds a block form: a "{" or "}", a ":" between
// statements, a !source / !src, !eof / !endoffile, a macro call, or a
// form word (outside quotes, character constants and the comment).
bool is_block_form(std::string_view line);

namespace stream_detail {

// The characters the look for separators stops at.
inline constexpr auto kMarks = [] {
  std::array<bool, 256> marks{};
  for (char c : std::string_view("\";{}:'")) marks[static_cast<unsigned char>(c)] = true;
  return marks;
}();

// "+name", or "!" and the first letter of a form's word.
inline bool form_start(std::string_view line, std::size_t at) {
  if (at + 1 >= line.size()) return false;
  char next = line[at + 1];
  char lower = static_cast<char>(next | 0x20);
  if (line[at] == '+') return (lower >= 'a' && lower <= 'z') || next == '_' || next == '.';
  if (line[at] != '!') return false;
  return std::string_view("sifdwmpez").find(lower) != std::string_view::npos;
}

}  // namespace stream_detail

// True when the first or second word of `line` may start a call or a form
// (maybe after a label), or the line holds a "{", "}" or ":" outside
// quotes, character constants and the comment: what a block form needs.
// Most lines fail it after one look at each character.
inline bool may_be_block_form(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && line[at] == ' ') ++at;
  if (stream_detail::form_start(line, at)) return true;
  while (at < line.size() && line[at] != ' ') ++at;
  while (at < line.size() && line[at] == ' ') ++at;
  if (stream_detail::form_start(line, at)) return true;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (!stream_detail::kMarks[static_cast<unsigned char>(c)]) continue;
    if (c == '"') quoted = !quoted;
    else if (quoted) continue;
    else if (c == ';') return false;
    else if (c == '\'') {
      if (i + 2 < line.size() && line[i + 2] == '\'') i += 2;
    } else return true;  // "{", "}" or ":"
  }
  return false;
}

// True when one of lines 1 to LINECOUNT of TEXT is a block form.
template <class Lines>
bool has_block_forms(const Lines& TEXT, i32 LINECOUNT) {
  std::size_t last = TEXT.size() < static_cast<std::size_t>(LINECOUNT) + 1
                         ? TEXT.size()
                         : static_cast<std::size_t>(LINECOUNT) + 1;
  for (std::size_t n = 1; n < last; ++n) {
    std::string_view line = TEXT[n];
    if (may_be_block_form(line) && is_block_form(line)) return true;
  }
  return false;
}

// The same over a file read whole, by looking for the bytes that can start
// a block form ("}", "+", "!") instead of at the start of every line:
// most sources hold few of them.
bool has_block_forms(const text::SourceLines& TEXT, i32 LINECOUNT);

// The editor's check of a block form alone (is_block_form holds): what the
// line itself shows, ERRORMESSAGE set and ERRORCOUNT counted on a fault;
// the rest (a "}" that closes nothing, a file that is not there, a macro
// not defined) is the assemble command's.
i16 check_block_form(State& state, std::string_view line);

// One pass over lines 1 to LINECOUNT of TEXT as a stream of statements:
// LINES counts the statements met, shown_line names the buffer line each
// belongs to. The pass ends at the first statement or form that fails,
// unless `after_statement` is given: it hears every statement's result and
// the pass goes on (a block whose form failed is left out).
void assemble_stream(State& state, std::span<const std::string_view> TEXT, i32 LINECOUNT,
                     ByteSink& sink, Reporter& reporter,
                     const std::function<void(i16 result)>& after_statement = nullptr);

}  // namespace tavro::assembler
