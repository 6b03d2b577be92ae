// The object file, built in memory while the passes run and written whole
// at the end: two bytes of load address, then the program bytes. Writing it
// at once means it always has exactly the new length, and a failed write
// leaves the old file as it was.
#pragma once

#include <string>
#include <vector>

#include "assembler/byte_sink.h"
#include "platform/files.h"

namespace tavro::assembler {

class ObjectImage final : public ByteSink {
 public:
  bool put(i32 where, u8 byte) override;
  std::size_t put_run(i32 where, std::span<const u8> bytes) override;
  // Cuts the image to `length` bytes (POSS after the second pass).
  void finish(i32 length);
  // Every byte up to the furthest one put (or the length finish() gave).
  const std::vector<u8>& bytes() const;
  // Replaces the file; an empty string on success, else the reason.
  std::string write(platform::Files& files, const std::string& path,
                    platform::Durability durability = platform::Durability::synced) const;

 private:
  // Where `count` bytes from `at` go, the image grown to hold them.
  u8* room(std::size_t at, std::size_t count) {
    if (at + count > bytes_.size()) grow(at + count);
    if (at + count > length_) length_ = at + count;
    return bytes_.data() + at;
  }
  // The first pass appends a byte or three at a time; the vector grows a
  // page ahead, so that is mostly a store.
  [[gnu::noinline]] void grow(std::size_t size);

  mutable std::vector<u8> bytes_;  // the image, then zeros as room to grow into
  std::size_t length_ = 0;         // the image's length
};

}  // namespace tavro::assembler
