// The flat symbol table. Entries stay in order of definition and the first
// definition of a key is the one that counts; an index on the key keeps the
// look-ups constant-time so long sources do not slow down with their square.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "assembler/value.h"
#include "platform/widths.h"

namespace tavro::assembler {

inline constexpr int kLabelCapacity = 2000;

// A name padded with blanks or cut to its first 16 characters.
using LabelKey = std::array<char, 16>;
LabelKey label_key(std::string_view name);
std::string key_text(const LabelKey& key);  // the key without its padding

struct LABELTYPE {
  Value POSS;         // the symbol's value
  LabelKey LABEL{};   // the symbol's name as a key
  i32 line = 0;       // source line that defined it (checked in the second pass)
};

// Results of REGISTERLABEL.
inline constexpr i16 kRegistered = 0;
inline constexpr i16 kDuplicate = -1;
inline constexpr i16 kTableFull = -2;

struct LabelTable {
  std::array<LABELTYPE, kLabelCapacity + 1> LABELS{};  // entry 0 unused
  i16 NUMLABELS = 0;

  // Index of the entry with this key, 0 if none.
  i16 find(const LabelKey& key) const;
  void clear();  // NUMLABELS = 0
  i16 add(const LabelKey& key, Value value, i32 line);

 private:
  // Open addressing with linear probing over more than twice the capacity,
  // so a probe sequence always ends at an empty slot within a few steps.
  static constexpr int kSlotBits = 12;
  static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
  static_assert(kSlots > 2 * kLabelCapacity);
  static std::size_t home_slot(const LabelKey& key);
  // The slot holding `key`, or the empty slot where it would go.
  std::size_t slot_of(const LabelKey& key) const;
  std::array<i16, kSlots> slots_{};  // LABELS index, 0 for an empty slot
};

}  // namespace tavro::assembler
