#include "command/start_address.h"

namespace tavro::command {

namespace {
constexpr u8 kSysToken = 0x9E;
}

std::optional<u16> basic_sys_address(std::string_view prg) {
  // Load address, link, line number, then the line's tokens.
  if (prg.size() < 7) return std::nullopt;
  std::size_t at = 6;
  while (at < prg.size() && prg[at] == ' ') ++at;
  if (at >= prg.size() || static_cast<u8>(prg[at]) != kSysToken) return std::nullopt;
  ++at;
  while (at < prg.size() && (prg[at] == ' ' || prg[at] == '(')) ++at;
  u32 value = 0;
  std::size_t digits = 0;
  for (; at < prg.size() && prg[at] >= '0' && prg[at] <= '9' && digits < 6; ++at, ++digits)
    value = value * 10 + static_cast<u32>(prg[at] - '0');
  if (digits == 0 || value > 0xFFFF) return std::nullopt;
  return static_cast<u16>(value);
}

u16 start_address(std::string_view prg) {
  const u16 load = prg.size() < 2
                       ? 0
                       : static_cast<u16>(static_cast<u8>(prg[0]) | static_cast<u8>(prg[1]) << 8);
  if (load != kBasicStart) return load;
  return basic_sys_address(prg).value_or(load);
}

}  // namespace tavro::command
