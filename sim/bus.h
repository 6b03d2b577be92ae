// What the CPU sees of the machine around it: 64 KiB of addresses, each read
// or written a byte at a time. The C64 model decodes RAM, ROM stand-ins and
// I/O behind it; the tests use the flat RAM below.
#pragma once

#include <array>

#include "platform/widths.h"

namespace tavro::sim {

class Bus {
 public:
  virtual ~Bus() = default;
  virtual u8 read(u16 address) = 0;
  virtual void write(u16 address, u8 value) = 0;
};

// 64 KiB of RAM and nothing else: no I/O, no ROM, every address writable.
class FlatRam final : public Bus {
 public:
  u8 read(u16 address) override { return memory[address]; }
  void write(u16 address, u8 value) override { memory[address] = value; }

  std::array<u8, 0x10000> memory{};
};

}  // namespace tavro::sim
