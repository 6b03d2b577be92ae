#include "assembler/object_image.h"

namespace tavro::assembler {

bool ObjectImage::put(i32 where, u8 byte) {
  if (where < 0) return false;
  auto at = static_cast<std::size_t>(where);
  if (at >= bytes_.size()) bytes_.resize(at + 1, 0);
  bytes_[at] = byte;
  return true;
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
