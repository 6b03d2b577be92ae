// Assembled bytes written straight into the client's memory, at the address
// they were assembled for. Bytes that would land on the resident transfer
// program while it runs are refused. Targets that collect the bytes are
// given only the second pass's: nothing runs between the passes.
#pragma once

#include <memory>
#include <string>

#include "assembler/byte_sink.h"
#include "link/protocol.h"
#include "link/remote_target.h"

namespace tavro::command {

class ClientSink final : public assembler::ByteSink {
 public:
  // The cable over this link.
  explicit ClientSink(link::Link& link);
  // `pass` is the assembler's pass number, read at every byte.
  ClientSink(link::Remote& remote, const i16& pass);
  bool put(i32 where, u8 byte) override;
  std::string_view failure() const override { return failure_; }
  // More about a refusal, for a line of its own; empty if there is none.
  const std::string& problem() const { return problem_; }
  // The first bytes at BASIC's start, as a program file (load address
  // first), to find a SYS line in; empty when nothing went there.
  std::string basic_head() const;

 private:
  std::unique_ptr<link::Remote> own_;  // the cable, when made here
  link::Remote& remote_;
  const i16* pass_ = nullptr;
  i32 first_ = -1;  // the resident program's memory, if the description gives it
  i32 last_ = -1;
  std::string_view failure_ = assembler::msg::kOutputFailed;
  std::string problem_;
  std::string head_;  // bytes from $0801 on, while they follow each other
};

}  // namespace tavro::command
