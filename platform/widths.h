// Fixed integer widths of the system's vocabulary: integers are 16-bit
// signed, longs 32-bit signed, bytes 8-bit unsigned. The width decides what
// the user sees wherever a figure is shown or stored, so it is spelled out.
#pragma once

#include <cstdint>

namespace tavro {

using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;
using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

}  // namespace tavro
