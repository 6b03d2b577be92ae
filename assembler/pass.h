// ASSEMBLEFILE runs one pass over the program text; run_passes runs the
// two passes of an assemble command and prints their summaries.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "assembler/byte_sink.h"
#include "assembler/reporter.h"
#include "assembler/state.h"
#include "text/source_file.h"

namespace tavro::assembler {

// The line without its comment: cut at the first ";" outside double quotes.
std::string_view strip_comment(std::string_view line);

// The splits of one pass's lines, kept for the next pass of the same
// assembly (see pass.cpp).
class SplitCache;

// One pass over lines 1 to LINECOUNT of TEXT, ending at the first line that
// ASSEMBLELINE rejects. The caller sets PASS, PC and POSS first. With a
// cache, lines split in an earlier pass are not split again, and lines
// split now are kept.
void ASSEMBLEFILE(State& state, std::span<const std::string> TEXT, i32 LINECOUNT, ByteSink& sink,
                  Reporter& reporter, SplitCache* cache = nullptr);
// The same over the lines of a source file's bytes (the batch command).
void ASSEMBLEFILE(State& state, const text::SourceLines& TEXT, i32 LINECOUNT, ByteSink& sink,
                  Reporter& reporter, SplitCache* cache = nullptr);

// A number as the assembly screen prints it: a blank (or minus) before the
// digits and a blank after them.
std::string printed_number(i64 n);
// Four upper-case hexadecimal digits: the last four of "000" and the number.
std::string hex4(i32 n);

// A symbol defined before the first pass, from outside the source
// (tavro-asm -D NAME=VALUE).
struct Predefined {
  std::string name;
  i64 value = 0;
};

// The two passes of an assemble command: the label table and LOADLINK are
// reset, each pass starts at PC 0 and POSS 2 and tells `sink` so, and the
// pass summaries are printed. ERRORCOUNT is cleared first. PASS is 0
// afterwards. Code before the first origin of a source that has one is
// refused in the second pass. The `predefined` symbols are entered first,
// in order, as if line 0 defined them; the source cannot define them again.
void run_passes(State& state, std::span<const std::string> TEXT, i32 LINECOUNT, ByteSink& sink,
                Reporter& reporter);
// The same over the lines of a source file's bytes (the batch command).
void run_passes(State& state, const text::SourceLines& TEXT, i32 LINECOUNT, ByteSink& sink,
                Reporter& reporter, std::span<const Predefined> predefined = {});

// Both passes over every line of a source file, going on after a line that
// fails, for tools that name every faulty line at once: only the
// reporter's error() hears anything useful, no byte goes anywhere. The
// label table is left as the passes left it; PASS is 0 afterwards. The
// predefined symbols and the refusal of code before the first origin are
// those of run_passes.
void check_every_line(State& state, const text::SourceLines& TEXT, i32 LINECOUNT,
                      Reporter& reporter, std::span<const Predefined> predefined = {});

// The "errors : " line printed after the passes.
std::string errors_line(i32 ERRORCOUNT);

}  // namespace tavro::assembler
