// The instruction set as data: "tavro.opc" read into OPCODES. Nothing about
// the 6502 is built in; every mnemonic, mode and opcode byte comes from the
// file, and lookups keep the order of its lines (first match wins).
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/widths.h"

namespace tavro::assembler {

inline constexpr int kOpcodeCapacity = 512;

// A 4-character mnemonic field or lookup key.
using SymKey = std::array<char, 4>;

// A key as one number, its first character in the low byte.
constexpr u32 pack_key(const SymKey& key) {
  return static_cast<u32>(static_cast<u8>(key[0])) | static_cast<u32>(static_cast<u8>(key[1])) << 8 |
         static_cast<u32>(static_cast<u8>(key[2])) << 16 | static_cast<u32>(static_cast<u8>(key[3])) << 24;
}

struct INSTRUCTIONTYPE {
  SymKey SYM{' ', ' ', ' ', ' '};  // mnemonic, blank-padded or cut to 4
  i16 MODE = 0;                    // addressing-mode code
  i16 OPCODE = 0;                  // the opcode byte
};

struct OpcodeTable {
  std::array<INSTRUCTIONTYPE, kOpcodeCapacity + 1> OPCODES{};  // entry 0 unused
  i16 NUMOPCODES = 0;

  // Index of the first entry with this key, 0 if none.
  i16 find_mnemonic(const SymKey& key) const { return first_entry(mnemonic(pack_key(key))); }
  // Index of the first entry with this key and mode, 0 if none. The search
  // of the line assembler starts at the mnemonic's first entry, which makes
  // this the same as the first such entry of the whole table.
  i16 find_entry(const SymKey& key, i16 mode) const { return entry(mnemonic(pack_key(key)), mode); }

  // The same two searches in two steps, for a line that asks for several
  // modes of one word: the word's mnemonic number (0 if no entry has the
  // packed key), then its entries.
  i16 mnemonic(u32 key) const;
  i16 first_entry(i16 number) const { return mnemonics_[static_cast<std::size_t>(number)].first; }
  i16 entry(i16 number, i16 mode) const;

  // Appends an entry, keeping the indexes; false when the table is full.
  bool add(const INSTRUCTIONTYPE& entry);

 private:
  // Every mode code the file reader gives (BAD to RELATIVE, and 0 for a
  // line without a mnemonic) has its place in a mnemonic's row.
  static constexpr int kLowestMode = -1;
  static constexpr int kModeSlots = 14;
  struct Mnemonic {
    u32 key = 0;
    i16 first = 0;                       // first entry with this key, 0 for none
    std::array<i16, kModeSlots> by_mode{};  // first entry per mode, 0 for none
  };
  // Open addressing with linear probing over twice the largest number of
  // distinct mnemonics; slot i holds a mnemonic number, 0 when empty.
  static constexpr int kSlotBits = 10;
  static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
  static_assert(kSlots >= 2 * kOpcodeCapacity);
  static std::size_t home_slot(u32 key) { return (key * 0x9E3779B1u) >> (32 - kSlotBits); }
  std::array<i16, kSlots> slots_{};
  std::array<Mnemonic, kOpcodeCapacity + 1> mnemonics_{};  // entry 0: no mnemonic
  i16 nummnemonics_ = 0;
};

// Only a to z change: the case rule of mnemonics and hexadecimal digits,
// the same for every byte whatever the locale.
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The lookup key of a source word: the word and one blank, cut to 4
// characters, upper case.
SymKey mnemonic_key(std::string_view word);
// The same key packed, as the table's index takes it.
inline u32 mnemonic_code(std::string_view word) {
  // The word and one blank, cut to 4: a shorter key leaves positions that
  // no table entry has ('\0'), so a 1- or 2-letter word matches nothing.
  char k[4] = {'\0', '\0', '\0', '\0'};
  if (word.size() >= 4) {
    std::memcpy(k, word.data(), 4);
  } else {
    std::memcpy(k, word.data(), word.size());
    k[word.size()] = ' ';
  }
  return pack_key(SymKey{ascii_upper(k[0]), ascii_upper(k[1]), ascii_upper(k[2]), ascii_upper(k[3])});
}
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
