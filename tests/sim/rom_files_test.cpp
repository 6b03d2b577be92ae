// Finding the C64's own ROMs: names, sizes, and which folder decides.
#include <gtest/gtest.h>

#include "platform/headless/memory_files.h"
#include "sim/rom_files.h"

namespace tavro::sim {
namespace {

// Each ROM gets its own fill letter, so a file read into the wrong image shows up where
// TheImagesHoldTheFilesBytes compares single bytes.
std::string bytes(std::size_t size, char fill) { return std::string(size, fill); }

struct FindCase {
  const char* name;
  std::map<std::string, std::string> files;
  // A named folder is the only one looked at; the list of places counts only when the folder is
  // "".
  RomSearch search;
  bool found;
  std::string folder;   // where they were read, when found
  std::string problem;  // a part of the message, when not ""
};

class Find : public ::testing::TestWithParam<FindCase> {};

TEST_P(Find, TakesACompleteSetOrSaysWhyNot) {
  const FindCase& c = GetParam();
  platform::MemoryFiles files;
  files.files = c.files;
  RomChoice choice = find_roms(files, c.search);
  EXPECT_EQ(choice.roms != nullptr, c.found);
  EXPECT_EQ(choice.folder, c.folder);
  // An empty problem is a demand too: the message must then be empty, both after a complete set
  // and when no place holds any ROM.
  if (c.problem.empty()) EXPECT_EQ(choice.problem, "");
  else EXPECT_NE(choice.problem.find(c.problem), std::string::npos) << choice.problem;
  EXPECT_EQ(choice.problem.find('\n'), std::string::npos) << "one line";
}

const std::map<std::string, std::string> kViceSet = {{"/r/kernal-901227-03.bin", bytes(8192, 'k')},
                                                     {"/r/basic-901226-01.bin", bytes(8192, 'b')},
                                                     {"/r/chargen-901225-01.bin",
                                                      bytes(4096, 'c')}};
// Searched as "/p/": the trailing slash must neither stop /p/kernal from being found nor vanish
// from the folder reported.
const std::map<std::string, std::string> kPlainSet = {{"/p/kernal", bytes(8192, 'k')},
                                                      {"/p/basic", bytes(8192, 'b')},
                                                      {"/p/chargen", bytes(4096, 'c')}};

// The set comes in by value, so kViceSet itself stays whole for the other cases. Empty content
// removes the path: with "" for the BASIC file two ROMs are left, and no_basic expects the third
// to be named as missing.
std::map<std::string, std::string> with(std::map<std::string, std::string> set,
                                        const std::string& path, std::string content) {
  if (content.empty()) set.erase(path);
  else set[path] = std::move(content);
  return set;
}

INSTANTIATE_TEST_SUITE_P(
    Roms, Find,
    ::testing::Values(
        FindCase{"vice_names", kViceSet, {"/r", {}}, true, "/r", ""},
        FindCase{"plain_names", kPlainSet, {"/p/", {}}, true, "/p/", ""},
        FindCase{"a_short_kernal",
                 with(kViceSet, "/r/kernal-901227-03.bin", bytes(100, 'k')),
                 {"/r", {}},
                 false,
                 "",
                 "/r/kernal-901227-03.bin is 100 bytes, not 8192"},
        FindCase{"a_long_chargen",
                 with(kViceSet, "/r/chargen-901225-01.bin", bytes(8192, 'c')),
                 {"/r", {}},
                 false,
                 "",
                 "not 4096 (a character ROM); using our own stand-ins"},
        FindCase{"no_basic",
                 with(kViceSet, "/r/basic-901226-01.bin", ""),
                 {"/r", {}},
                 false,
                 "",
                 "no BASIC ROM in /r (basic-901226-01.bin or basic)"},
        FindCase{"a_named_folder_with_nothing", kViceSet, {"/none", {"/r"}}, false, "", "/none"},
        FindCase{"the_first_place_holding_any_decides",
                 [] {
                   // A copy with one extra ROM: /half holds a KERNAL but no BASIC, and the search
                   // must stop there and complain, not go on to the complete set in /r.
                   auto set = kViceSet;
                   set["/half/kernal"] = bytes(8192, 'k');
                   return set;
                 }(),
                 {"", {"/empty", "/half", "/r"}},
                 false,
                 "",
                 "no BASIC ROM in /half"},
        FindCase{"places_without_any_are_passed", kViceSet, {"", {"/empty", "/r"}}, true, "/r", ""},
        FindCase{"nothing_anywhere_is_no_problem", {}, {"", {"/a", "/b"}}, false, "", ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Find, TheImagesHoldTheFilesBytes) {
  platform::MemoryFiles files;
  files.files = kViceSet;
  // Offset $1FFC of an image that starts at $E000 is $FFFC, the low byte of the reset vector. $E2
  // is negative where char is signed, so the check below needs the image to hold unsigned bytes.
  files.files["/r/kernal-901227-03.bin"][0x1FFC] = '\xE2';
  RomChoice choice = find_roms(files, {"/r", {}});
  ASSERT_NE(choice.roms, nullptr);
  EXPECT_EQ(choice.roms->kernal[0x1FFC], 0xE2);
  EXPECT_EQ(choice.roms->basic[0], 'b');
  EXPECT_EQ(choice.roms->chargen[4095], 'c');
  EXPECT_EQ(rom_description(choice), "ROMs from /r");
  EXPECT_EQ(rom_description({}), "own KERNAL stand-ins");
}

TEST(Find, AnUnreadableFileIsNamed) {
  platform::MemoryFiles files;
  files.files = kViceSet;
  // The file stays in the map, so it exists but can't be read. That must give a message of its
  // own, and the two readable ROMs must not be handed out without it.
  files.unreadable.insert("/r/basic-901226-01.bin");
  RomChoice choice = find_roms(files, {"/r", {}});
  EXPECT_EQ(choice.roms, nullptr);
  EXPECT_EQ(choice.problem, "/r/basic-901226-01.bin: permission denied; using our own stand-ins");
}

TEST(Search, TheOptionBeatsTheEnvironmentWhichBeatsThePlaces) {
  const std::vector<std::string> places = vice_rom_places("/xdg", "/home/u");
  EXPECT_EQ(places, (std::vector<std::string>{"/xdg/vice/C64", "/home/u/.local/share/vice/C64",
                                              "/usr/share/vice/C64", "/usr/lib/vice/C64",
                                              "/usr/local/share/vice/C64"}));
  // Without the two user folders just the three system ones are left; an empty argument must not
  // turn into a path such as /vice/C64.
  EXPECT_EQ(vice_rom_places("", "").size(), 3u);
  EXPECT_EQ(rom_search("/opt", "/env", places).folder, "/opt");
  EXPECT_EQ(rom_search("", "/env", places).folder, "/env");
  // Neither option nor environment: the folder stays empty, which is what makes find_roms go
  // through the places.
  RomSearch search = rom_search("", "", places);
  EXPECT_EQ(search.folder, "");
  EXPECT_EQ(search.places, places);
}

}  // namespace
}  // namespace tavro::sim
