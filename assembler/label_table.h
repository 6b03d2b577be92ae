// The flat symbol table. Entries stay in order of definition and the first
// definition of a name is the one that counts. Every character of a name
// is significant. The names live in one arena of blocks that never move,
// and an index hashed on the name keeps the look-ups constant-time so long
// sources do not slow down with their square.
#pragma once

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "assembler/value.h"
#include "platform/widths.h"

namespace tavro::assembler {

inline constexpr i32 kLabelCapacity = 65535;

struct LABELTYPE {
  Value POSS;              // the symbol's value
  std::string_view LABEL;  // the symbol's name, whole (in the table's arena)
  i32 line = 0;            // source line that defined it (checked in the second pass)
};

// Results of REGISTERLABEL.
inline constexpr i16 kRegistered = 0;
inline constexpr i16 kDuplicate = -1;
inline constexpr i16 kTableFull = -2;

class LabelTable {
 public:
  LabelTable();
  LabelTable(const LabelTable&) = delete;
  LabelTable& operator=(const LabelTable&) = delete;
  // A move keeps the arena's blocks where they are, and so the names.
  LabelTable(LabelTable&&) = default;
  LabelTable& operator=(LabelTable&&) = default;

  std::vector<LABELTYPE> LABELS;  // entry 0 unused; 1 to NUMLABELS in order of definition
  i32 NUMLABELS = 0;

  // Index of the entry with this name, 0 if none.
  i32 find(std::string_view name) const {
    u32 hash = hash_of(name);
    return slots_[slot_of(name, hash)].index;
  }
  void clear();  // NUMLABELS = 0
  [[nodiscard]] i16 add(std::string_view name, Value value, i32 line);

  // Inline: every symbol of every operand is hashed. Words are read whole
  // where the name is long enough, in at most two overlapping loads.
  static u32 hash_of(std::string_view name) {
    const char* p = name.data();
    std::size_t n = name.size();
    u64 h = 0x9E3779B97F4A7C15ull ^ n;
    auto mix = [&h](u64 word) {
      h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
      h ^= h >> 31;
    };
    if (n >= 8) {
      for (; n > 8; p += 8, n -= 8) mix(load<u64>(p));
      mix(load<u64>(p + n - 8));
    } else if (n >= 4) {
      mix(u64{load<u32>(p)} << 32 | load<u32>(p + n - 4));
    } else {
      u64 word = 0;
      for (std::size_t i = 0; i < n; ++i) word = word << 8 | static_cast<u8>(p[i]);
      mix(word);
    }
    return static_cast<u32>(h >> 32);
  }

 private:
  template <class Word>
  static Word load(const char* p) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }

  struct Slot {
    u32 hash = 0;
    i32 index = 0;  // LABELS index, 0 for an empty slot
  };
  // Open addressing with linear probing; the slots are kept at least twice
  // the entries, so a probe sequence ends at an empty slot within a few steps.
  std::size_t slot_of(std::string_view name, u32 hash) const {
    for (std::size_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
      const Slot& s = slots_[slot];
      if (s.index == 0) return slot;
      if (s.hash == hash) {
        std::string_view other = LABELS[static_cast<std::size_t>(s.index)].LABEL;
        if (other.size() == name.size() &&
            (name.empty() || std::memcmp(other.data(), name.data(), name.size()) == 0))
          return slot;
      }
    }
  }
  void grow_slots();
  // A copy of `name` in the arena, valid until clear().
  std::string_view keep(std::string_view name);

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  // The arena: blocks that are filled and never moved, so the names'
  // views stay valid while the table grows.
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t block_used_ = 0, block_size_ = 0;
};

}  // namespace tavro::assembler
