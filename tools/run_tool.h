// tavro-run: a program file on the virtual C64, for makefiles and tests.
// It loads the file at its load address, starts it, types keys into it,
// runs it until it returns to BASIC, stops the machine or runs out of
// cycles, and shows the screen (as text, or as the VIC's picture in a PNG).
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/widths.h"
#include "sim/rom_files.h"

namespace tavro::tools {

inline constexpr u64 kDefaultCycles = 10 * 985248ull;  // ten seconds of C64 time

// Exit statuses.
inline constexpr int kReturned = 0;  // back at BASIC's READY.
inline constexpr int kStopped = 1;   // BRK, a jam, a missing ROM routine or the cycle limit
inline constexpr int kUnusable = 2;  // a missing or short file, bad options

// --dump FROM-TO:FILE: RAM from FROM to TO (both included) into FILE.
struct MemoryDump {
  u16 from = 0, to = 0;
  std::string file;
};

struct RunOptions {
  std::string program;
  std::optional<u16> start;
  u64 cycles = kDefaultCycles;
  std::string keys;  // escapes resolved
  std::string screen;
  std::string source;
  std::vector<MemoryDump> dumps;
  std::string roms;        // --roms DIR
  bool stand_ins = false;  // --stand-ins: our own KERNAL and BASIC even where ROMs are found
  bool help = false;
  bool version = false;
};

// Parses the command line; an empty string on success, else the complaint.
std::string parse_run_options(const std::vector<std::string>& args, RunOptions& options);
// Reads a --dump value, FROM-TO:FILE with hexadecimal addresses ($
// optional); an empty string on success.
std::string parse_dump(std::string_view text, MemoryDump& dump);
// Resolves \r \n \t \\ and \xHH in a --keys text; an empty string on success.
std::string unescape_keys(std::string_view text, std::string& keys);

// Where a program file starts: `start` if given, the address of the SYS in
// a BASIC loader line at $0801 (with `basic`, any BASIC program at $0801 is
// RUN: entry is then $0801), else its load address. An empty string on
// success, else why the file cannot be run.
std::string check_program(std::string_view prg, std::optional<u16> start, u16& entry,
                          bool basic = false);
// The address of "SYS nnnn" when it opens the first line of the BASIC
// program in `prg` (loaded at $0801).
std::optional<u16> basic_sys_address(std::string_view prg);

// The picture as a PNG file's bytes (0xRRGGBB pixels, row by row).
std::string encode_png(std::span<const u32> pixels, int width, int height);

struct RunEnvironment {
  platform::Files& files;
  std::vector<std::string> data_dirs;  // where tavro.opc is looked for, for --source
  std::ostream& out;
  std::ostream& err;
  // Where the C64's ROMs are looked for without --roms: TAVRO_C64_ROMS's
  // folder, else these places (VICE's); none of them: our own stand-ins.
  std::string roms_folder = {};
  std::vector<std::string> rom_places = {};
};

int run_tool(const std::vector<std::string>& args, RunEnvironment& env);

}  // namespace tavro::tools
