#include "assembler/label_table.h"

#include <cstring>

namespace tavro::assembler {

std::string key_text(const LabelKey& key) {
  std::string text(key.begin(), key.end());
  auto end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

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
