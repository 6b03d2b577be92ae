// The C64's own ROMs, where the user has them: a KERNAL and a BASIC of 8 KB
// and a character generator of 4 KB, under VICE's file names or plain
// "kernal", "basic", "chargen". Looked for in a folder the user names
// (--roms, TAVRO_C64_ROMS), else in VICE's usual places. Without them the
// virtual C64 runs on our own stand-ins.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/widths.h"

namespace tavro::sim {

struct RomImages {
  std::array<u8, 0x2000> kernal{};
  std::array<u8, 0x2000> basic{};
  std::array<u8, 0x1000> chargen{};
};

// Where to look. `folder` (from --roms, else TAVRO_C64_ROMS) is the only
// place when set; else each of `places` in turn, the first that holds any of
// the three files deciding.
struct RomSearch {
  std::string folder;
  std::vector<std::string> places;
};

struct RomChoice {
  std::shared_ptr<const RomImages> roms;  // null: our own stand-ins
  std::string folder;                     // where they were read
  std::string problem;                    // one line, when ROMs were there but not usable
};

// VICE's usual places for the C64's ROMs, from $XDG_DATA_HOME and $HOME
// (either may be empty).
std::vector<std::string> vice_rom_places(const std::string& xdg_data_home, const std::string& home);

// The search as the programs do it: --roms DIR if given, else the folder
// of TAVRO_C64_ROMS, else `places`.
RomSearch rom_search(const std::string& roms_option, const std::string& environment_folder,
                     std::vector<std::string> places);

RomChoice find_roms(const platform::Files& files, const RomSearch& search);

// What the machine runs on, in a few words: "own KERNAL stand-ins" or
// "ROMs from DIR".
std::string rom_description(const RomChoice& choice);

}  // namespace tavro::sim
