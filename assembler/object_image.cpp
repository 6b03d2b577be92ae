#include "assembler/object_image.h"

#include <algorithm>
#include <cstring>

namespace tavro::assembler {

ObjectImage::ObjectImage() : memory_(std::make_unique<u8[]>(kAddressLimit)) {}

bool ObjectImage::put(i32 where, u8 byte) {
  if (where < 0 || where >= kAddressLimit) return false;
  memory_[static_cast<std::size_t>(where)] = byte;
  mark(where, where + 1);
  return true;
}

std::size_t ObjectImage::put_run(i32 where, std::span<const u8> bytes) {
  if (where < 0 || where >= kAddressLimit) return 0;
  std::size_t room = static_cast<std::size_t>(kAddressLimit - where);
  std::size_t count = std::min(bytes.size(), room);
  u8* to = memory_.get() + where;
  switch (count) {  // one to three bytes: an instruction
    case 3: to[2] = bytes[2]; [[fallthrough]];
    case 2: to[1] = bytes[1]; [[fallthrough]];
    case 1: to[0] = bytes[0]; [[fallthrough]];
    case 0: break;
    default: std::memcpy(to, bytes.data(), count); break;
  }
  if (count > 0) mark(where, where + static_cast<i32>(count));
  return count;
}

void ObjectImage::new_pass() {
  // The fill byte again where the last pass wrote, so that gaps hold it.
  if (high_ > low_)
    std::memset(memory_.get() + low_, fill_, static_cast<std::size_t>(high_ - low_));
  low_ = kAddressLimit;
  high_ = 0;
  stale_ = true;
}

void ObjectImage::initmem(u8 value) {
  // Bytes written so far in this pass are written again by the next.
  fill_ = value;
  std::memset(memory_.get(), fill_, static_cast<std::size_t>(kAddressLimit));
  stale_ = true;
}

void ObjectImage::finish(i32 LOADLINK) {
  empty_load_ = LOADLINK < 0 ? 0 : LOADLINK & 0xffff;
  stale_ = true;
}

i32 ObjectImage::load_address() const { return high_ > low_ ? low_ : empty_load_; }

const std::vector<u8>& ObjectImage::bytes() const {
  if (!stale_) return file_;
  i32 load = load_address();
  file_.assign({static_cast<u8>(load & 255), static_cast<u8>(load >> 8)});
  if (high_ > low_) file_.insert(file_.end(), memory_.get() + low_, memory_.get() + high_);
  stale_ = false;
  return file_;
}

std::string ObjectImage::write(platform::Files& files, const std::string& path,
                               platform::Durability durability) const {
  const std::vector<u8>& file = bytes();
  return files.replace(path,
                       std::string_view(reinterpret_cast<const char*>(file.data()), file.size()),
                       durability);
}

}  // namespace tavro::assembler
