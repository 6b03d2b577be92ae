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
  ObjectImage() { bytes_.reserve(kTypicalSize); }
  bool put(i32 where, u8 byte) override;
  std::size_t put_run(i32 where, std::span<const u8> bytes) override;
  // Cuts the image to `length` bytes (POSS after the second pass).
  void finish(i32 length);
  const std::vector<u8>& bytes() const { return bytes_; }
  // Replaces the file; an empty string on success, else the reason.
  std::string write(platform::Files& files, const std::string& path,
                    platform::Durability durability = platform::Durability::synced) const;

 private:
  // The load address and a full 64 KiB: room for nearly every program
  // without moving the bytes while they come.
  static constexpr std::size_t kTypicalSize = 2 + 0x10000;
  std::vector<u8> bytes_;
};

}  // namespace tavro::assembler
