#include "assembler/object_image.h"

#include <algorithm>

namespace tavro::assembler {

bool ObjectImage::put(i32 where, u8 byte) {
  if (where < 0) return false;
  auto at = static_cast<std::size_t>(where);
  if (at >= bytes_.size()) bytes_.resize(at + 1, 0);
  bytes_[at] = byte;
  return true;
}

std::size_t ObjectImage::put_run(i32 where, std::span<const u8> bytes) {
  if (bytes.empty()) return 0;
  if (where < 0) return 0;
  auto at = static_cast<std::size_t>(where);
  if (at + bytes.size() > bytes_.size()) bytes_.resize(at + bytes.size(), 0);
  std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
  return bytes.size();
}

void ObjectImage::finish(i32 length) {
  bytes_.resize(static_cast<std::size_t>(length < 0 ? 0 : length), 0);
}

std::string ObjectImage::write(platform::Files& files, const std::string& path,
                               platform::Durability durability) const {
  return files.replace(path, std::string_view(reinterpret_cast<const char*>(bytes_.data()), bytes_.size()),
                       durability);
}

}  // namespace tavro::assembler
