// Where assembled bytes go: the object file or the client's memory, each
// byte at the address it was assembled for. The line assembler does not
// know which.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "assembler/messages.h"
#include "platform/widths.h"

namespace tavro::assembler {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // `where` is the byte's address (PC). False when the byte could not be
  // delivered; the reason is the sink's to tell.
  [[nodiscard]] virtual bool put(i32 where, u8 byte) = 0;
  // The bytes of one instruction at where, where + 1, ... in order, up to
  // the first that cannot be delivered. Returns how many were delivered.
  [[nodiscard]] virtual std::size_t put_run(i32 where, std::span<const u8> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (!put(where + static_cast<i32>(i), bytes[i])) return i;
    }
    return bytes.size();
  }
  // A pass begins: its bytes replace the last pass's.
  virtual void new_pass() {}
  // !INITMEM: the byte the gaps between the bytes written hold, where the
  // sink has gaps (a program file); nothing elsewhere.
  virtual void initmem(u8) {}
  // Why the last byte could not be delivered, as the report's message.
  virtual std::string_view failure() const { return msg::kOutputFailed; }
};

}  // namespace tavro::assembler
