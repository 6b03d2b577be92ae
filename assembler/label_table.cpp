#include "assembler/label_table.h"

#include <algorithm>

namespace tavro::assembler {

namespace {

constexpr std::size_t kFirstSlots = 4096;
constexpr std::size_t kBlockSize = 16384;

}  // namespace

LabelTable::LabelTable() : LABELS(1), slots_(kFirstSlots), mask_(kFirstSlots - 1) {}

void LabelTable::clear() {
  NUMLABELS = 0;
  LABELS.resize(1);
  std::fill(slots_.begin(), slots_.end(), Slot{});
  blocks_.clear();
  block_used_ = block_size_ = 0;
}

std::string_view LabelTable::keep(std::string_view name) {
  if (name.empty()) return {};
  if (blocks_.empty() || block_size_ - block_used_ < name.size()) {
    // A name longer than a block gets a block of its own size.
    block_size_ = std::max(kBlockSize, name.size());
    blocks_.push_back(std::make_unique<char[]>(block_size_));
    block_used_ = 0;
  }
  char* at = blocks_.back().get() + block_used_;
  std::memcpy(at, name.data(), name.size());
  block_used_ += name.size();
  return {at, name.size()};
}

void LabelTable::grow_slots() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.size() * 2, Slot{});
  mask_ = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.index == 0) continue;
    std::size_t slot = s.hash & mask_;
    while (slots_[slot].index != 0) slot = (slot + 1) & mask_;
    slots_[slot] = s;
  }
}

i16 LabelTable::add(std::string_view name, Value value, i32 line) {
  u32 hash = hash_of(name);
  std::size_t slot = slot_of(name, hash);
  if (slots_[slot].index != 0) return kDuplicate;
  if (NUMLABELS >= kLabelCapacity) return kTableFull;
  ++NUMLABELS;
  LABELS.push_back(LABELTYPE{value, keep(name), line});
  slots_[slot] = Slot{hash, NUMLABELS};
  if (static_cast<std::size_t>(NUMLABELS) * 2 > slots_.size()) grow_slots();
  return kRegistered;
}

}  // namespace tavro::assembler
