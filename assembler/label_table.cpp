#include "assembler/label_table.h"

#include <cstring>

namespace tavro::assembler {

LabelKey label_key(std::string_view name) {
  LabelKey key;
  std::size_t n = name.size() < key.size() ? name.size() : key.size();
  std::memcpy(key.data(), name.data(), n);
  std::memset(key.data() + n, ' ', key.size() - n);
  return key;
}

std::string key_text(const LabelKey& key) {
  std::string text(key.begin(), key.end());
  auto end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

std::size_t LabelTable::home_slot(const LabelKey& key) {
  u64 a = 0, b = 0;
  std::memcpy(&a, key.data(), 8);
  std::memcpy(&b, key.data() + 8, 8);
  u64 h = a ^ (b * 0x9E3779B97F4A7C15ull);
  h = (h ^ (h >> 29)) * 0xBF58476D1CE4E5B9ull;
  return static_cast<std::size_t>(h >> (64 - kSlotBits));
}

std::size_t LabelTable::slot_of(const LabelKey& key) const {
  std::size_t slot = home_slot(key);
  for (;;) {
    i16 index = slots_[slot];
    if (index == 0) return slot;
    if (std::memcmp(LABELS[static_cast<std::size_t>(index)].LABEL.data(), key.data(), key.size()) == 0)
      return slot;
    slot = (slot + 1) & (kSlots - 1);
  }
}

i16 LabelTable::find(const LabelKey& key) const { return slots_[slot_of(key)]; }

void LabelTable::clear() {
  NUMLABELS = 0;
  slots_.fill(0);
}

i16 LabelTable::add(const LabelKey& key, Value value, i32 line) {
  std::size_t slot = slot_of(key);
  if (slots_[slot] != 0) return kDuplicate;
  if (NUMLABELS >= kLabelCapacity) return kTableFull;
  ++NUMLABELS;
  LABELS[static_cast<std::size_t>(NUMLABELS)] = LABELTYPE{value, key, line};
  slots_[slot] = NUMLABELS;
  return kRegistered;
}

}  // namespace tavro::assembler
