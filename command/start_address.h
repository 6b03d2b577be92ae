// Where a program starts: a program at BASIC's start whose first line is
// "SYS nnnn" (the usual loader line) starts at nnnn, as RUN would start
// it; any other program at its load address.
#pragma once

#include <optional>
#include <string_view>

#include "platform/widths.h"

namespace tavro::command {

inline constexpr u16 kBasicStart = 0x0801;

// The address of "SYS nnnn" when it opens the first line of the BASIC
// program in `prg` (a program file: the load address, then the bytes).
std::optional<u16> basic_sys_address(std::string_view prg);

// The start of the program file `prg` (at least its load address).
u16 start_address(std::string_view prg);

}  // namespace tavro::command
