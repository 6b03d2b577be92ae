// The assembler's state for one run of the program. The frame owns one; a
// test makes a fresh one.
#pragma once

#include <array>
#include <string>
#include <unordered_set>
#include <vector>

#include "assembler/label_table.h"
#include "assembler/opcode_table.h"
#include "assembler/scopes.h"
#include "platform/files.h"
#include "platform/widths.h"

namespace tavro::assembler {

struct State {
  i16 PASS = 0;                      // 0 editor's line check, 1 and 2 the passes
  i32 PC = 0;                        // address of the instruction being assembled
  i32 POSS = 0;                      // next byte position in the object file
  i32 LOADLINK = 0;                  // load address; -1 in an assembly until the first origin
  i16 ASSDEST = 0;                   // 1 code goes to the client, 0 to the object file
  std::string ERRORMESSAGE;          // last message of the line assembler
  i32 ERRORCOUNT = 0;                // errors of the current assembly
  i32 LINES = 0;                     // number of the line being assembled
  std::string OUTFILE = "test.obj";  // object file name

  OpcodeTable machine;  // OPCODES, NUMOPCODES
  LabelTable symbols;   // LABELS, NUMLABELS

  // The zone that local labels (".name") belong to: each "!zone", each
  // zone block and each macro call opens a new one, numbered in the order
  // the pass meets them (so both passes number them alike); 0 is the zone
  // every source starts in.
  i32 zone = 0;
  Scopes scopes;  // anonymous labels met, the cheap locals' global label

  // Origin lines whose value was unresolved in the first pass; the second
  // pass reports them instead of building on a wrong address.
  std::unordered_set<i32> forward_origins;
  // The line of the first origin when code came before it in the first
  // pass (placed from $0000 on, never meant), 0 otherwise; the second pass
  // refuses that code.
  i32 origin_after_code = 0;
  // The same for the lines whose size came from such a value (a !FILL
  // count, a !BINARY size or skip).
  std::unordered_set<i32> forward_sizes;

  bool zeropage = false;  // !ZEROPAGE ON is in force; set anew at the start of each pass
  // What each pass starts with: off, as the editor has it; on for a source
  // read as ACME reads it, where known values below 256 take page zero.
  bool zeropage_at_start = false;
  // The lines that took a zero-page form in the first pass: the second
  // pass gives them the same length whatever it knows by then.
  std::unordered_set<i32> zeropage_lines;

  // Where !BINARY finds its files: through `files`, relative to
  // `include_dir` (the source's folder; empty: the current directory).
  // Without files, a !BINARY line cannot be assembled.
  const platform::Files* files = nullptr;
  std::string include_dir;

  // Statements that come through includes, blocks and macros: LINES
  // counts the statements met in the pass (the same in both passes), and
  // `shown_line` is the buffer line they belong to (the !source line, the
  // macro call), 0 when LINES is that line. `place` is the file and line of
  // a statement that is not a buffer line as such ("inc.a:3"), `from` the
  // chain that led there ("main.a:10"); both empty otherwise.
  i32 shown_line = 0;
  std::string place, from;
  // The source's name as messages show it, and the folders !source looks
  // in after the including file's own (tavro-asm -I).
  std::string source_name;
  std::vector<std::string> include_dirs;
  // ACME's library folder, where <...> names are looked for after the -I
  // folders (tavro-asm takes it from the ACME environment variable).
  std::string library_dir;
  // The folder of the file that holds the statement being assembled, when
  // it came through !source (null for the main source): !binary looks
  // there first.
  const std::string* statement_dir = nullptr;

  std::vector<u8> data;  // a data statement's bytes, built anew for each line

  // ACME's output settings, set anew at the start of each pass (see
  // begin_output_settings): the conversion table of !TEXT and of
  // characters in expressions (!CONVTAB, raw at first), the value every
  // output byte is XORed with (!XOR), and whether a symbol has a size
  // postfix ("NAME+2 = v"), which operands then look for.
  std::array<u8, 256> convtab = raw_table();
  u8 xor_value = 0;
  bool forced_symbols = false;
  // The segments of the pass, one per origin ("* = v"): where each began,
  // and whether it is invisible to the overlap warnings of the others.
  struct Segment {
    i32 start = 0;
    i32 end = 0;  // past its last byte
    bool invisible = false;
  };
  std::vector<Segment> segments;
  i32 segment_limit = kAddressLimit;  // the start of the next segment above the current one
  bool segment_warned = false;        // the current segment has said it reached another
  i32 initmem_line = 0;  // the statement whose !INITMEM set the fill byte; 0 before one
  u8 initmem_value = 0;  // that fill byte, which !SKIP leaves too

  static constexpr std::array<u8, 256> raw_table() {
    std::array<u8, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<u8>(i);
    return table;
  }

  // What !TO and !SL ask for (the last of each wins); the command that ran
  // the passes decides what to do with them.
  std::string output_file;
  bool output_plain = false;  // !TO "file", plain: no load address
  std::string symbol_list;
};

// The output settings every pass starts from (and the editor's check).
inline void begin_output_settings(State& state) {
  state.convtab = State::raw_table();
  state.xor_value = 0;
  state.segments.clear();
  state.segment_limit = kAddressLimit;
  state.segment_warned = false;
}

}  // namespace tavro::assembler
