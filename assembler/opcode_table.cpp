#include "assembler/opcode_table.h"

#include <cctype>

#include "assembler/modes.h"
#include "platform/data_files.h"

namespace tavro::assembler {

namespace {

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

u32 OpcodeTable::pack(const SymKey& key) {
  return static_cast<u32>(static_cast<u8>(key[0])) | static_cast<u32>(static_cast<u8>(key[1])) << 8 |
         static_cast<u32>(static_cast<u8>(key[2])) << 16 | static_cast<u32>(static_cast<u8>(key[3])) << 24;
}

i16 OpcodeTable::find_mnemonic(const SymKey& key) const {
  auto it = first_by_sym_.find(pack(key));
  return it == first_by_sym_.end() ? 0 : it->second;
}

i16 OpcodeTable::find_entry(const SymKey& key, i16 mode) const {
  u64 k = static_cast<u64>(pack(key)) << 16 | static_cast<u16>(mode);
  auto it = first_by_sym_mode_.find(k);
  return it == first_by_sym_mode_.end() ? 0 : it->second;
}

bool OpcodeTable::add(const INSTRUCTIONTYPE& entry) {
  if (NUMOPCODES >= kOpcodeCapacity) return false;
  ++NUMOPCODES;
  OPCODES[NUMOPCODES] = entry;
  first_by_sym_.try_emplace(pack(entry.SYM), NUMOPCODES);
  u64 k = static_cast<u64>(pack(entry.SYM)) << 16 | static_cast<u16>(entry.MODE);
  first_by_sym_mode_.try_emplace(k, NUMOPCODES);
  return true;
}

SymKey sym_field(std::string_view mnemonic) {
  SymKey key{' ', ' ', ' ', ' '};
  for (std::size_t i = 0; i < 4 && i < mnemonic.size(); ++i) key[i] = upper(mnemonic[i]);
  return key;
}

SymKey mnemonic_key(std::string_view word) {
  // The word and one blank, cut to 4: a shorter key leaves positions that
  // no table entry has, so a 1- or 2-letter word matches nothing.
  SymKey key{'\0', '\0', '\0', '\0'};
  for (std::size_t i = 0; i < 4 && i < word.size(); ++i) key[i] = upper(word[i]);
  if (word.size() < 4) key[word.size()] = ' ';
  return key;
}

i16 template_mode(std::string_view templ, const SymKey& sym) {
  std::string t;
  for (char c : templ) t.push_back(upper(c));
  auto begin = t.find_first_not_of(' ');
  t = begin == std::string::npos ? std::string{} : t.substr(begin, t.find_last_not_of(' ') - begin + 1);
  bool branch = sym[0] == 'B' && sym[1] != 'I';
  if (t.empty() || t == "A") return IMPLIED;
  if (t == "#$NN") return IMMEDIATE;
  if (t == "$NNNN") return branch ? RELATIVE : ABSOLUTE;
  if (t == "$NN") return branch ? RELATIVE : ZEROPAGE;
  if (t == "$NNNN,X") return ABSOLUTEX;
  if (t == "$NNNN,Y") return ABSOLUTEY;
  if (t == "$NN,X") return ZEROPAGEX;
  if (t == "$NN,Y") return ZEROPAGEY;
  if (t == "($NNNN)") return INDIRECT;
  if (t == "($NN,X)") return INDIRECTX;
  if (t == "($NN),Y") return INDIRECTY;
  return BAD;
}

void parse_opcode_file(OpcodeTable& table, const std::string& text, bool& truncated) {
  truncated = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || static_cast<unsigned char>(line[0]) < '0') break;

    INSTRUCTIONTYPE entry;
    int value = 0;
    for (std::size_t i = 0; i < 2 && i < line.size(); ++i) {
      int d = hex_digit(line[i]);
      if (d < 0) break;
      value = value * 16 + d;
    }
    entry.OPCODE = static_cast<i16>(value);
    std::string_view rest = line.size() > 2 ? line.substr(2) : std::string_view{};
    auto start = rest.find_first_not_of(' ');
    if (start != std::string_view::npos) {
      rest.remove_prefix(start);
      auto blank = rest.find(' ');
      std::string_view mnemonic = rest.substr(0, blank);
      std::string_view templ = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
      entry.SYM = sym_field(mnemonic);
      entry.MODE = template_mode(templ, entry.SYM);
    }
    if (!table.add(entry)) {
      truncated = true;
      break;
    }
  }
}

SetupResult SETUPMACHINE(OpcodeTable& table, const platform::Files& files,
                         const std::vector<std::string>& data_dirs) {
  SetupResult result;
  auto lookup = platform::find_data_file(files, "tavro.opc", "tavro.opc", data_dirs);
  if (lookup.path.empty()) {
    result.message = "cannot find the opcode file \"tavro.opc\"; looked in:";
    for (const auto& place : lookup.tried) result.message += " " + place;
    return result;
  }
  result.path = lookup.path;
  auto read = files.read(lookup.path);
  if (!read.bytes) {
    result.message = "cannot read the opcode file " + lookup.path + ": " + read.error;
    return result;
  }
  result.found = true;
  parse_opcode_file(table, *read.bytes, result.truncated);
  if (result.truncated) {
    result.message = "the opcode file " + lookup.path + " has more than 512 entries; the first 512 are used";
  } else if (table.NUMOPCODES == 0) {
    result.found = false;
    result.message = "the opcode file " + lookup.path + " holds no entries";
  }
  return result;
}

}  // namespace tavro::assembler
