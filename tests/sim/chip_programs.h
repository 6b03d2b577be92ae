// Test programs whose results a real C64's chips decide (tests/fixtures/
// chips/*.asm): each starts at its load address, leaves its result bytes at
// $C800 and sets $C7FF to $5A when done. Assembled with our own assembler
// and run on the virtual C64; the comparison with x64sc runs the same files.
#pragma once

#include <string>
#include <vector>

#include "platform/widths.h"

namespace tavro::sim::chip_programs {

inline constexpr u16 kResult = 0xC800;
inline constexpr u16 kDone = 0xC7FF;
inline constexpr u8 kDoneMark = 0x5A;

// The .prg image of tests/fixtures/chips/NAME; empty (with a test failure
// recorded) when it does not assemble.
std::string assemble(const std::string& name);
// Runs the image on a virtual C64 started at READY; the `count` result
// bytes, or an empty vector when it never finished.
std::vector<u8> run_on_virtual_c64(const std::string& prg, std::size_t count);

}  // namespace tavro::sim::chip_programs
