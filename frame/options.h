// The command line of `tavro`. Options choose the platform only; the
// editor itself always starts the same way.
#pragma once

#include <string>
#include <vector>

namespace tavro::frame {

struct Options {
  bool window = false;                 // an SDL window instead of the terminal
  int cells = 1;                       // terminal columns a cell: 1, or 2 where 80 and a border fit
  std::string port = "/dev/parport0";  // the link: a device, "unix:PATH", "sim",
                                       // "vice[:HOST:PORT]", "ultimate:HOST[:PORT]"
  std::string roms;                    // --roms DIR: the C64's own ROMs for the virtual C64
  bool help = false;
  bool version = false;
  std::string error;  // a bad command line, in words
};

Options parse_options(const std::vector<std::string>& args);

inline constexpr const char* kUsage =
    "usage: tavro [--window] [--cells=1|2] [--port TARGET] [--roms DIR] [--help] [--version]\n"
    "  --window        show the editor in a window instead of this terminal\n"
    "  --cells=2       draw each cell two terminal columns wide (square cells) where\n"
    "                  the terminal has 84 columns; --cells=1, the default, one column\n"
    "  --port DEVICE   the parallel port the C64 is on (default /dev/parport0)\n"
    "  --port unix:PATH  a cable served on a Unix socket (see docs/socket-cable.md)\n"
    "  --port sim      a virtual C64, shown beside the editor in the window and by F12\n"
    "                  in the terminal; its screen also goes to c64screen.txt after\n"
    "                  each assembly\n"
    "  --port vice     VICE's binary monitor at 127.0.0.1:6502 (x64sc -binarymonitor);\n"
    "                  --port vice:HOST:PORT for another address\n"
    "  --port ultimate:HOST[:PORT]  an Ultimate board's network control (port 80);\n"
    "                  the password from TAVRO_ULTIMATE_PASSWORD or\n"
    "                  ~/.config/tavro/ultimate.conf, never from the command line\n"
    "  --roms DIR      the virtual C64 runs the C64's own KERNAL, BASIC and character\n"
    "                  ROMs from DIR (else TAVRO_C64_ROMS, else VICE's usual places);\n"
    "                  without them our own stand-ins\n";

}  // namespace tavro::frame
