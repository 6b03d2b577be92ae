#include "sim/rom_files.h"

#include <algorithm>

namespace tavro::sim {

namespace {

struct RomFile {
  const char* what;
  const char* vice_name;
  const char* plain_name;
  std::size_t size;
};

constexpr RomFile kKernal{"KERNAL", "kernal-901227-03.bin", "kernal", 0x2000};
constexpr RomFile kBasic{"BASIC", "basic-901226-01.bin", "basic", 0x2000};
constexpr RomFile kChargen{"character", "chargen-901225-01.bin", "chargen", 0x1000};

std::string join(const std::string& folder, const char* name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The file's path in `folder`, VICE's name first; empty when neither is
// there.
std::string path_of(const platform::Files& files, const std::string& folder, const RomFile& rom) {
  for (const char* name : {rom.vice_name, rom.plain_name}) {
    std::string path = join(folder, name);
    if (files.exists(path)) return path;
  }
  return {};
}

template <std::size_t N>
std::string read_rom(const platform::Files& files, const std::string& path, const RomFile& rom,
                     std::array<u8, N>& into) {
  auto read = files.read(path);
  if (!read.bytes) return path + ": " + read.error;
  if (read.bytes->size() != rom.size)
    return path + " is " + std::to_string(read.bytes->size()) + " bytes, not " +
           std::to_string(rom.size) + " (a " + rom.what + " ROM)";
  std::copy(read.bytes->begin(), read.bytes->end(), into.begin());
  return {};
}

constexpr const char* kUsingOwn = "; using our own stand-ins";

RomChoice read_folder(const platform::Files& files, const std::string& folder) {
  RomChoice choice;
  auto images = std::make_shared<RomImages>();
  const RomFile* roms[] = {&kKernal, &kBasic, &kChargen};
  std::string paths[3];
  for (int i = 0; i < 3; ++i) {
    paths[i] = path_of(files, folder, *roms[i]);
    if (paths[i].empty()) {
      choice.problem = "no " + std::string(roms[i]->what) + " ROM in " + folder + " (" +
                       roms[i]->vice_name + " or " + roms[i]->plain_name + ")" + kUsingOwn;
      return choice;
    }
  }
  std::string why = read_rom(files, paths[0], kKernal, images->kernal);
  if (why.empty()) why = read_rom(files, paths[1], kBasic, images->basic);
  if (why.empty()) why = read_rom(files, paths[2], kChargen, images->chargen);
  if (!why.empty()) {
    choice.problem = why + kUsingOwn;
    return choice;
  }
  choice.roms = std::move(images);
  choice.folder = folder;
  return choice;
}

bool holds_any(const platform::Files& files, const std::string& folder) {
  for (const RomFile* rom : {&kKernal, &kBasic, &kChargen})
    if (!path_of(files, folder, *rom).empty()) return true;
  return false;
}

}  // namespace

std::vector<std::string> vice_rom_places(const std::string& xdg_data_home,
                                         const std::string& home) {
  std::vector<std::string> places;
  if (!xdg_data_home.empty()) places.push_back(join(xdg_data_home, "vice/C64"));
  if (!home.empty()) places.push_back(join(home, ".local/share/vice/C64"));
  for (const char* system :
       {"/usr/share/vice/C64", "/usr/lib/vice/C64", "/usr/local/share/vice/C64"})
    places.emplace_back(system);
  return places;
}

RomSearch rom_search(const std::string& roms_option, const std::string& environment_folder,
                     std::vector<std::string> places) {
  RomSearch search;
  search.folder = !roms_option.empty() ? roms_option : environment_folder;
  if (search.folder.empty()) search.places = std::move(places);
  return search;
}

RomChoice find_roms(const platform::Files& files, const RomSearch& search) {
  if (!search.folder.empty()) return read_folder(files, search.folder);
  for (const std::string& place : search.places)
    if (holds_any(files, place)) return read_folder(files, place);
  return {};
}

std::string rom_description(const RomChoice& choice) {
  if (!choice.roms) return "own KERNAL stand-ins";
  return "ROMs from " + choice.folder;
}

}  // namespace tavro::sim
