// The object file, built in memory while the passes run and written whole
// at the end: two bytes of load address, then every byte at its address,
// from the lowest address written to the highest, a gap between origins
// filled with zeros (the layout of a C64 program file, as a loader puts it
// into memory). Writing it at once means it always has exactly the new
// length, and a failed write leaves the old file as it was.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "assembler/byte_sink.h"
#include "assembler/value.h"
#include "platform/files.h"

namespace tavro::assembler {

class ObjectImage final : public ByteSink {
 public:
  ObjectImage();

  // `where` is the address; a later byte at an address replaces an earlier.
  bool put(i32 where, u8 byte) override;
  std::size_t put_run(i32 where, std::span<const u8> bytes) override;
  // Each pass writes the program anew: the file holds the last pass's bytes.
  void new_pass() override;
  // The gaps hold `value` from now on, in this pass and the next.
  void initmem(u8 value) override;
  // The load address of a file without code (LOADLINK after the passes).
  void finish(i32 LOADLINK);
  // The program file: the load address (the lowest address written, low
  // byte first), then the bytes up to the highest address written.
  const std::vector<u8>& bytes() const;
  // The lowest address written, or the load address finish() gave.
  i32 load_address() const;
  // Replaces the file; an empty string on success, else the reason.
  std::string write(platform::Files& files, const std::string& path,
                    platform::Durability durability = platform::Durability::synced) const;

 private:
  void mark(i32 first, i32 end) {
    if (first < low_) low_ = first;
    if (end > high_) high_ = end;
    stale_ = true;
  }

  std::unique_ptr<u8[]> memory_;  // the 64 KB the program is assembled into
  i32 low_ = kAddressLimit;       // addresses [low_, high_) written; empty while high_ <= low_
  i32 high_ = 0;
  i32 empty_load_ = 0;
  u8 fill_ = 0;  // what the gaps hold (!INITMEM)
  mutable std::vector<u8> file_;
  mutable bool stale_ = true;
};

}  // namespace tavro::assembler
