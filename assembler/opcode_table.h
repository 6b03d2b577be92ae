// The instruction set as data: "tavro.opc" read into OPCODES. Nothing about
// the 6502 is built in; every mnemonic, mode and opcode byte comes from the
// file, and lookups keep the order of its lines (first match wins).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/files.h"
#include "platform/widths.h"

namespace tavro::assembler {

inline constexpr int kOpcodeCapacity = 512;

// A 4-character mnemonic field or lookup key.
using SymKey = std::array<char, 4>;

struct INSTRUCTIONTYPE {
  SymKey SYM{' ', ' ', ' ', ' '};  // mnemonic, blank-padded or cut to 4
  i16 MODE = 0;                    // addressing-mode code
  i16 OPCODE = 0;                  // the opcode byte
};

struct OpcodeTable {
  std::array<INSTRUCTIONTYPE, kOpcodeCapacity + 1> OPCODES{};  // entry 0 unused
  i16 NUMOPCODES = 0;

  // Index of the first entry with this key, 0 if none.
  i16 find_mnemonic(const SymKey& key) const;
  // Index of the first entry with this key and mode, 0 if none. The search
  // of the line assembler starts at the mnemonic's first entry, which makes
  // this the same as the first such entry of the whole table.
  i16 find_entry(const SymKey& key, i16 mode) const;

  // Appends an entry, keeping the indexes; false when the table is full.
  bool add(const INSTRUCTIONTYPE& entry);

 private:
  static u32 pack(const SymKey& key);
  std::unordered_map<u32, i16> first_by_sym_;
  std::unordered_map<u64, i16> first_by_sym_mode_;
};

// The lookup key of a source word: the word and one blank, cut to 4
// characters, upper case.
SymKey mnemonic_key(std::string_view word);
// The SYM field of a table entry: the mnemonic upper case, blank-padded or
// cut to 4 characters.
SymKey sym_field(std::string_view mnemonic);

// The template of one opcode-file line turned into a mode code.
i16 template_mode(std::string_view templ, const SymKey& sym);

struct SetupResult {
  bool found = false;        // a file was read at all
  bool truncated = false;    // more than 512 entries: the rest were dropped
  std::string path;          // the file read
  std::string message;       // a problem in words, empty when all is well
};

// Fills the table from the text of an opcode file.
void parse_opcode_file(OpcodeTable& table, const std::string& text, bool& truncated);

// SETUPMACHINE: reads "tavro.opc" from the current directory, else from the
// program's data directories.
SetupResult SETUPMACHINE(OpcodeTable& table, const platform::Files& files,
                         const std::vector<std::string>& data_dirs);

}  // namespace tavro::assembler
