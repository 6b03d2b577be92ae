#include "assembler/label_table.h"

namespace tavro::assembler {

LabelKey label_key(std::string_view name) {
  LabelKey key;
  key.fill(' ');
  for (std::size_t i = 0; i < key.size() && i < name.size(); ++i) key[i] = name[i];
  return key;
}

std::string key_text(const LabelKey& key) {
  std::string text(key.begin(), key.end());
  auto end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

std::size_t LabelKeyHash::operator()(const LabelKey& key) const {
  u64 h = 1469598103934665603ull;  // FNV-1a
  for (char c : key) h = (h ^ static_cast<u8>(c)) * 1099511628211ull;
  return static_cast<std::size_t>(h);
}

i16 LabelTable::find(const LabelKey& key) const {
  auto it = index_.find(key);
  return it == index_.end() ? 0 : it->second;
}

void LabelTable::clear() {
  NUMLABELS = 0;
  index_.clear();
}

i16 LabelTable::add(const LabelKey& key, Value value, i32 line) {
  if (find(key) != 0) return kDuplicate;
  if (NUMLABELS >= kLabelCapacity) return kTableFull;
  ++NUMLABELS;
  LABELS[NUMLABELS] = LABELTYPE{value, key, line};
  index_.emplace(key, NUMLABELS);
  return kRegistered;
}

}  // namespace tavro::assembler
