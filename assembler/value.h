// A value of the assembler: a 64-bit integer, as wide as ACME's, checked
// for its room where it is used (a byte, a word, an origin). A symbol not
// (yet) defined is a mark of its own, never a negative number.
#pragma once

#include "platform/widths.h"

namespace tavro::assembler {

enum class Fault : u8 {
  none,
  unresolved,    // depends on a symbol that is not defined (yet)
  out_of_range,  // a one-term literal beyond 65535
};

struct Value {
  i64 number = 0;  // 0 while unresolved; saturated when out of range
  Fault fault = Fault::none;

  bool known() const { return fault == Fault::none; }
  friend bool operator==(const Value&, const Value&) = default;
};

inline constexpr i32 kAddressLimit = 0x10000;  // first address past memory

}  // namespace tavro::assembler
