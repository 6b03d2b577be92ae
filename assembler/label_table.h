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

// Entry numbers fit in 16 bits, unsigned.
inline constexpr i32 kLabelCapacity = 65535;

struct LABELTYPE {
  // The symbol's value. The flags after it lie in the value's padding, so
  // that an entry keeps to 40 bytes: the table of a long source is read
  // at random, and each byte of an entry costs there.
  [[no_unique_address]] Value POSS;
  bool variable = false;  // "!set" gave it a value: it may change in a pass
  u8 force = 0;           // "NAME+1 = v", "NAME+2 = v": the operand size its users take
  i32 line = 0;           // source line that defined it (checked in the second pass)
  u32 length = 0;
  // The name's first 8 bytes, zeros after a shorter name: most names are
  // told apart here, without reading the arena.
  u64 head = 0;
  const char* text = nullptr;  // the whole name, in the table's arena

  // The symbol's name.
  std::string_view LABEL() const { return {text, length}; }
};
static_assert(sizeof(void*) != 8 || sizeof(LABELTYPE) == 40, "a table entry grew");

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
    u64 head = head_of(name);
    return slots_[slot_of(name, head, hash_of(name, head))];
  }
  void clear();  // NUMLABELS = 0
  [[nodiscard]] i16 add(std::string_view name, Value value, i32 line);

 private:
  // Inline: every symbol of every operand comes through here. Words are
  // read whole where the name is long enough, in overlapping loads.
  template <class Word>
  static Word load(const char* p) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  static u64 head_of(std::string_view name) {
    const char* p = name.data();
    std::size_t n = name.size();
    if (n >= 8) return load<u64>(p);
    if (n >= 4) return u64{load<u32>(p)} | u64{load<u32>(p + n - 4)} << ((n - 4) * 8);
    u64 word = 0;
    for (std::size_t i = 0; i < n; ++i) word |= u64{static_cast<u8>(p[i])} << (8 * i);
    return word;
  }
  // Most names fit in their head: one multiply (Fibonacci hashing, the
  // product's top bits pick the slot).
  static u64 hash_of(std::string_view name, u64 head) {
    std::size_t n = name.size();
    u64 h = head + n;
    if (n > 8) [[unlikely]] {
      const char* p = name.data() + 8;
      for (std::size_t rest = n - 8; rest > 8; p += 8, rest -= 8)
        h = (h ^ load<u64>(p)) * kMultiplier;
      h = (h ^ load<u64>(name.data() + n - 8)) * kMultiplier;
    }
    return h * kMultiplier;
  }
  static constexpr u64 kMultiplier = 0x9E3779B97F4A7C15ull;
  bool same(const LABELTYPE& entry, std::string_view name, u64 head) const {
    std::size_t n = name.size();
    if (entry.head != head || entry.length != n) return false;
    if (n <= 8) return true;
    if (n <= 16) return load<u64>(entry.text + n - 8) == load<u64>(name.data() + n - 8);
    return std::memcmp(entry.text + 8, name.data() + 8, n - 8) == 0;
  }
  // Open addressing with linear probing; the slots are kept at least twice
  // the entries, so a probe sequence ends at an empty slot within a few
  // steps. The slot holding `name`, or the empty slot where it would go.
  std::size_t slot_of(std::string_view name, u64 head, u64 hash) const {
    for (std::size_t slot = hash >> shift_;; slot = (slot + 1) & mask_) {
      i32 index = slots_[slot];
      if (index == 0 || same(LABELS[static_cast<std::size_t>(index)], name, head)) return slot;
    }
  }
  void grow_slots();
  // A copy of `name` in the arena, valid until clear().
  std::string_view keep(std::string_view name);

  std::vector<i32> slots_;  // LABELS index, 0 for an empty slot
  std::size_t mask_ = 0;    // slots - 1
  int shift_ = 0;           // 64 - log2(slots)
  // The arena: blocks that are filled and never moved, so the names'
  // views stay valid while the table grows.
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t block_used_ = 0, block_size_ = 0;
};

}  // namespace tavro::assembler
