#include "assembler/label_table.h"

#include <algorithm>

namespace tavro::assembler {

namespace {

constexpr int kFirstSlotBits = 12;
constexpr std::size_t kFirstSlots = std::size_t{1} << kFirstSlotBits;
constexpr std::size_t kBlockSize = 16384;

}  // namespace

LabelTable::LabelTable()
    : LABELS(1), slots_(kFirstSlots, 0), mask_(kFirstSlots - 1), shift_(64 - kFirstSlotBits) {}

void LabelTable::clear() {
  NUMLABELS = 0;
  LABELS.resize(1);
  std::fill(slots_.begin(), slots_.end(), 0);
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
  slots_.assign(slots_.size() * 2, 0);
  mask_ = slots_.size() - 1;
  shift_ -= 1;
  for (i32 index = 1; index <= NUMLABELS; ++index) {
    const LABELTYPE& entry = LABELS[static_cast<std::size_t>(index)];
    std::size_t slot = hash_of(entry.LABEL(), entry.head) >> shift_;
    while (slots_[slot] != 0) slot = (slot + 1) & mask_;
    slots_[slot] = index;
  }
}

i16 LabelTable::add(std::string_view name, Value value, i32 line) {
  u64 head = head_of(name);
  std::size_t slot = slot_of(name, head, hash_of(name, head));
  if (slots_[slot] != 0) return kDuplicate;
  if (NUMLABELS >= kLabelCapacity) return kTableFull;
  ++NUMLABELS;
  LABELS.push_back(
      LABELTYPE{value, false, 0, line, static_cast<u32>(name.size()), head, keep(name).data()});
  slots_[slot] = NUMLABELS;
  if (static_cast<std::size_t>(NUMLABELS) * 2 > slots_.size()) grow_slots();
  return kRegistered;
}

}  // namespace tavro::assembler
