// The statements that start with "!": data (!BYTE, !WORD, !TEXT, !PET,
// !SCR, !FILL, !BINARY) and the zero-page switch, spelt and meant as in
// ACME. A data statement stands where an instruction stands and puts out
// its bytes the same way.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/state.h"
#include "platform/widths.h"

namespace tavro::assembler {

enum class PseudoOp : u8 {
  none,
  byte,
  word,
  text,
  pet,
  scr,
  fill,
  binary,
  zeropage,
  // ACME's other one-line statements.
  be16,
  triple,
  be24,
  quad,
  be32,
  scrxor,
  hex,
  skip,
  align,
  cpu,
  warn,
  error,
  serious,
  to,
  symbol_list,
  raw,      // !RAW: as !TEXT, but never through the conversion table
  convtab,  // !CONVTAB / !CT pet|raw|scr|"file"
  xorr,     // !XOR v: every output byte XORed with v from here on
  initmem,  // !INITMEM v: the byte of the object file's gaps
  address,  // !ADDRESS / !ADDR: changes nothing on the 6502
};

// The statement a word names, in any case ("!by", "!BYTE"); none if it
// names none.
PseudoOp pseudo_op(std::string_view word);

// The characters of a text in PETSCII (upper and lower case exchanged) and
// as C64 screen codes; other statements keep the codes as they stand.
u8 petscii(u8 c);
u8 screen_code(u8 c);

// What one data statement comes to.
struct DataResult {
  std::string error;  // empty when the statement is good
  // The statement's size depends on a symbol the first pass did not know
  // (a !FILL count, a !BINARY size or skip): it took 0 bytes there.
  bool size_unresolved = false;
  // The error is a symbol without a value in the second pass; `error` is
  // the message the look-up left.
  bool unresolved = false;
};

// Reads the operand of a data statement and appends its bytes to `out`.
// Values are checked against their room in the editor's check and in the
// second pass; in the first pass an unresolved value puts out 0.
DataResult build_data(State& state, PseudoOp op, std::string_view operand, std::vector<u8>& out);

// The operand of !CPU names the 6502.
bool cpu_is_6502(std::string_view operand);

// The text !WARN, !ERROR and !SERIOUS show: strings as they stand, numbers
// in decimal and hexadecimal ("5 (0x5)"), as ACME shows them.
DataResult message_text(State& state, std::string_view operand, std::string& out);

// The operand of !TO ("file" [, cbm|plain]) or !SL ("file"): the name, and
// whether the format is plain; an error message when it is neither.
struct FileOperand {
  std::string name;
  bool plain = false;
  std::string_view error;
};
FileOperand file_operand(std::string_view operand, bool with_format);

// The table !CONVTAB names: pet, raw or scr (either case) into `table`;
// for "file" the name in `file` (the caller reads it); an error message
// when the operand is neither.
std::string_view convtab_operand(std::string_view operand, std::array<u8, 256>& table,
                                 std::string& file);

// The operand of !ZEROPAGE: 1 for ON, 0 for OFF (either case), -1 else.
int zeropage_switch(std::string_view operand);

}  // namespace tavro::assembler
