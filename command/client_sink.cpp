#include "command/client_sink.h"

#include <cstdio>

#include "command/messages.h"
#include "command/start_address.h"

namespace tavro::command {

ClientSink::ClientSink(link::Link& link)
    : own_(link::make_cable_remote(link.state, link.port, link.clock)), remote_(*own_) {
  first_ = remote_.resident_first();
  last_ = remote_.resident_last();
}

ClientSink::ClientSink(link::Remote& remote, const i16& pass) : remote_(remote), pass_(&pass) {
  first_ = remote_.resident_first();
  last_ = remote_.resident_last();
}

bool ClientSink::put(i32 where, u8 byte) {
  if (first_ >= 0 && where >= first_ && where <= last_) {
    char text[64];
    std::snprintf(text, sizeof text, msg::kResidentRangeFormat, static_cast<unsigned>(first_),
                  static_cast<unsigned>(last_));
    failure_ = msg::kCodeOverResident;
    problem_ = text;
    return false;
  }
  // Enough of a BASIC line to read its SYS from.
  constexpr std::size_t kHead = 32;
  if (where == kBasicStart) head_.clear();
  if (where == kBasicStart + static_cast<i32>(head_.size()) && head_.size() < kHead)
    head_ += static_cast<char>(byte);
  if (pass_ != nullptr && *pass_ == 1 && !remote_.sends_every_pass())
    return where >= 0 && where <= 0xFFFF;
  if (remote_.write(where, byte)) return true;
  failure_ = remote_.lost() ? msg::kSinkLinkLost : msg::kSinkPastMemory;
  return false;
}

std::string ClientSink::basic_head() const {
  if (head_.empty()) return {};
  return std::string{static_cast<char>(kBasicStart & 0xFF), static_cast<char>(kBasicStart >> 8)} +
         head_;
}

}  // namespace tavro::command
