// The statements a pass assembles, when the source has block forms:
// !source files, !if / !ifdef / !ifndef, !for, !do, !macro and +calls,
// !pseudopc and !zone blocks. Each statement goes to the line assembler as
// it is met; the forms themselves are handled here. A source without any
// of them never comes here (see has_block_forms), so it assembles as it
// always did.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "assembler/byte_sink.h"
#include "assembler/reporter.h"
#include "assembler/state.h"
#include "text/source_file.h"

namespace tavro::assembler {

// True when the line opens or closes a block, or is a !source / !src
// statement.
bool is_block_form(std::string_view line);

// True when one of lines 1 to LINECOUNT of TEXT is a block form. Every
// form starts with "}", "+" or "!": most lines are passed over after
// their first characters.
template <class Lines>
bool has_block_forms(const Lines& TEXT, i32 LINECOUNT) {
  std::size_t last = TEXT.size() < static_cast<std::size_t>(LINECOUNT) + 1
                         ? TEXT.size()
                         : static_cast<std::size_t>(LINECOUNT) + 1;
  for (std::size_t n = 1; n < last; ++n) {
    std::string_view line = TEXT[n];
    std::size_t first = 0;
    while (first < line.size() && line[first] == ' ') ++first;
    if (first == line.size()) continue;
    char c = line[first];
    if ((c == '}' || c == '+' || c == '!') && is_block_form(line)) return true;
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
