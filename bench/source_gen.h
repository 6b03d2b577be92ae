// Generated assembly sources for the benchmarks: a program of a given number
// of lines that uses every addressing mode, forward references and a full
// label table, written for tavro-asm or, with the same instructions and the
// same bytes, for a peer assembler so that the two can be timed side by side.
#pragma once

#include <cstdint>
#include <string>

namespace tavro::bench {

enum class Syntax { tavro, ca65, tass64, acme, xa };

// "tavro", "ca65", "64tass", "acme", "xa"; false for anything else.
bool parse_syntax(const std::string& name, Syntax& syntax);

struct GenOptions {
  int lines = 9000;                 // file lines, the title line included
  int symbols = 2000;               // table entries, labels and equates (more than 8)
  std::uint64_t seed = 0x7a5f0c64;  // the same seed gives the same program
  Syntax syntax = Syntax::tavro;
  // Of the instruction lines, this many percent become data statements and
  // operands with operators (!BYTE, !WORD, !TEXT, !PET, STA LABEL+1),
  // tavro syntax only. 0 gives the programs of before, byte for byte.
  int data_percent = 0;
};

// The number of equates every generated source defines (part of `symbols`).
inline constexpr int kEquates = 8;

// The source text, LF-terminated lines. Throws std::invalid_argument when
// `lines` is too small to hold `symbols` symbols.
std::string generate_source(const GenOptions& options);

}  // namespace tavro::bench
