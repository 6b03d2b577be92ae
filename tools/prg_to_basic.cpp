// tavro-prg2bas: writes a BASIC V2 program text that POKEs a .prg file's
// bytes into place, for typing a machine-code program into a C64 by hand.
// Each DATA line ends with the sum of its bytes, which the loader checks,
// so a mistyped line is reported by its line number.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/link_addresses.h"
#include "platform/version.h"

namespace {

constexpr const char* kUsage = "usage: tavro-prg2bas FILE.prg [OUT.bas]\n";
// --help: the usage line, then what it does (as man/tavro-prg2bas.1).
constexpr const char* kHelp =
    "Writes a BASIC V2 program that POKEs the bytes of FILE.prg (a C64 program file:\n"
    "the load address, low byte first, then the code) into place, for typing a\n"
    "machine-code program into a C64 by hand. Each DATA line ends with the sum of\n"
    "its bytes, which the loader checks: a mistyped line is named by its number.\n"
    "  OUT.bas         write the program there (default: standard output)\n"
    "  -h, --help      print this text\n"
    "  --version       print the version\n"
    "Exit status: 0 written, 2 unreadable or empty program file, or bad options.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::cout << kUsage << kHelp;
      return 0;
    }
    if (a == "--version") {
      std::cout << "tavro-prg2bas " << tavro::platform::kVersion << '\n';
      return 0;
    }
    if (a.size() > 1 && a[0] == '-') {
      std::cerr << "tavro-prg2bas: unknown option " << a << '\n' << kUsage;
      return 2;
    }
    files.push_back(a);
  }
  if (files.empty() || files.size() > 2) {
    std::cerr << kUsage;
    return 2;
  }
  if (files.size() == 2 && !std::freopen(files[1].c_str(), "w", stdout)) {
    std::cerr << "tavro-prg2bas: cannot write " << files[1] << '\n';
    return 2;
  }
  const char* source = files[0].c_str();
  std::ifstream in(source, std::ios::binary);
  std::vector<unsigned char> prg((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) {
    std::cerr << "tavro-prg2bas: cannot read " << source << '\n';
    return 2;
  }
  if (prg.size() < 3) {
    std::cerr << "tavro-prg2bas: " << source << " holds no program\n";
    return 2;
  }
  const unsigned load = prg[0] | static_cast<unsigned>(prg[1]) << 8;
  constexpr std::size_t kPerLine = 8;
  std::printf("10 A=%u:L=1000\n", load);
  std::printf("20 READ N:IF N<0 THEN 60\n");
  std::printf("30 S=0:FOR I=1 TO N:READ B:POKE A,B:A=A+1:S=S+B:NEXT\n");
  std::printf("40 READ C:IF C<>S THEN PRINT \"ERROR IN LINE\";L:END\n");
  std::printf("50 L=L+10:GOTO 20\n");
  std::printf("60 PRINT \"OK, NOW %s\"\n", std::string(tavro::platform::kResidentSys).c_str());
  unsigned line = 1000;
  for (std::size_t at = 2; at < prg.size(); at += kPerLine, line += 10) {
    std::size_t n = std::min(kPerLine, prg.size() - at);
    unsigned sum = 0;
    std::printf("%u DATA %zu", line, n);
    for (std::size_t i = 0; i < n; ++i) {
      std::printf(",%u", prg[at + i]);
      sum += prg[at + i];
    }
    std::printf(",%u\n", sum);
  }
  std::printf("%u DATA -1\n", line);
  return 0;
}
