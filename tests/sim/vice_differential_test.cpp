// The virtual C64 against the real x64sc: programs of our own for the
// screen editor and the KERNAL's vectors, run by tavro-run on the C64's own
// ROMs (and on our stand-ins) and by x64sc; the result bytes they leave in
// memory must be the same. Needs x64sc (the VICE beside the project, or
// TAVRO_VICE) and the ROMs (TAVRO_C64_ROMS); skipped, saying so, without.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "assembler/line_assembler.h"
#include "assembler/object_image.h"
#include "assembler/opcode_table.h"
#include "assembler/pass.h"
#include "link/vice_monitor.h"
#include "platform/host/steady_clock.h"
#include "platform/port/tcp_stream.h"
#include "tests/support/test_files.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

constexpr u16 kDoneFlag = 0xCFFE;  // $A5 $5A once the program has left its results

std::string vice_folder() {
  const char* given = std::getenv("TAVRO_VICE");
  return given != nullptr && *given != '\0' ? given : TAVRO_SHARED_VICE;
}

std::string roms_folder() {
  const char* given = std::getenv("TAVRO_C64_ROMS");
  return given != nullptr ? given : "";
}

// Why the check cannot run here, or "".
std::string missing() {
  if (!fs::exists(vice_folder() + "/bin/x64sc") ||
      !fs::exists(vice_folder() + "/x64sc-headless.sh"))
    return "no x64sc in " + vice_folder() + " (set TAVRO_VICE)";
  if (roms_folder().empty() || !fs::exists(roms_folder() + "/kernal-901227-03.bin"))
    return "no C64 ROMs (set TAVRO_C64_ROMS)";
  return {};
}

// The program: a BASIC line 10 SYS2061, then the code assembled at $080D.
std::string program(const std::vector<std::string>& source) {
  assembler::State as;
  bool truncated = false;
  assembler::parse_opcode_file(as.machine, test_support::read_file(TAVRO_DATA "/tavro.opc"),
                               truncated);
  std::vector<std::string> text = {"differential", "* = $080D"};
  text.insert(text.end(), source.begin(), source.end());
  assembler::ObjectImage image;
  assembler::NullReporter quiet;
  assembler::run_passes(as, text, static_cast<i32>(text.size() - 1), image, quiet);
  EXPECT_EQ(as.ERRORCOUNT, 0);
  const auto& bytes = image.bytes();
  EXPECT_GE(bytes.size(), 2u);
  const std::string loader(
      "\x01\x08\x0b\x08\x0a\x00\x9e"
      "2061\x00\x00\x00",
      14);
  return loader + std::string(bytes.begin() + 2, bytes.end());
}

struct Scratch {
  Scratch() {
    char name[] = "/tmp/tavro-vice-XXXXXX";
    path = ::mkdtemp(name) != nullptr ? name : "";
  }
  ~Scratch() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
  std::string path;
};

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// tavro-run's memory after the run, from --dump.
std::string tavro_run(const std::string& prg, const std::string& dir, u16 from, u16 to,
                      const std::string& rom_option) {
  char range[32];
  std::snprintf(range, sizeof range, "%04X-%04X:", from, to);
  const std::string out = dir + "/tavro.bin";
  std::remove(out.c_str());
  const std::string command = std::string("'") + TAVRO_RUN + "' '" + prg + "' " + rom_option +
                              " --cycles 20000000 --dump '" + range + out + "' >'" + dir +
                              "/tavro.txt' 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << command << "\n"
      << test_support::read_file(dir + "/tavro.txt");
  return test_support::read_file(out);
}

// x64sc's memory once the program has set its flag.
std::string x64sc_run(const std::string& prg, const std::string& dir, u16 port, u16 from, u16 to) {
  const std::string env = "RUN='" + dir + "/vice' PORT=" + std::to_string(port) + " WARP=1 ";
  const std::string script = "'" + vice_folder() + "/x64sc-headless.sh'";
  const std::string start = env + script + " start '" + prg + "' >'" + dir + "/vice.txt' 2>&1";
  if (std::system(start.c_str()) != 0) {
    ADD_FAILURE() << "x64sc did not start: " << test_support::read_file(dir + "/vice.txt");
    return {};
  }
  struct Stopper {
    std::string command;
    ~Stopper() { (void)std::system(command.c_str()); }
  } stopper{env + script + " stop >/dev/null 2>&1"};

  platform::SteadyClock clock;
  auto opened = platform::open_tcp_stream("127.0.0.1", port, 5.0);
  if (!opened.stream) {
    ADD_FAILURE() << opened.error;
    return {};
  }
  link::vice::Monitor monitor(*opened.stream, clock, 5.0);
  const double give_up = clock.seconds() + 60;
  while (clock.seconds() < give_up) {
    auto flag = monitor.memory_get(kDoneFlag, kDoneFlag + 1, 0);
    if (!flag) {
      ADD_FAILURE() << monitor.error();
      return {};
    }
    if (*flag == "\xA5\x5A") {
      auto result = monitor.memory_get(from, to, 0);
      if (!result) ADD_FAILURE() << monitor.error();
      return result.value_or("");
    }
    monitor.exit();
    clock.sleep(0.2);
  }
  ADD_FAILURE() << "the program did not finish on x64sc within a minute";
  return {};
}

// The first difference, as "$ADDR: ours $xx, x64sc's $yy".
std::string first_difference(const std::string& ours, const std::string& theirs, u16 from) {
  if (ours.size() != theirs.size())
    return std::to_string(ours.size()) + " bytes against " + std::to_string(theirs.size());
  for (std::size_t i = 0; i < ours.size(); ++i)
    if (ours[i] != theirs[i]) {
      char text[64];
      std::snprintf(text, sizeof text, "$%04X: ours $%02X, x64sc's $%02X",
                    static_cast<unsigned>(from + i), static_cast<u8>(ours[i]),
                    static_cast<u8>(theirs[i]));
      return text;
    }
  return {};
}

// Runs the program on both and compares the ranges; the stand-ins too
// when `stand_ins`.
// x64sc's bytes, for a look at what the program left.
std::string compare_prg(const std::string& file, u16 port,
                        const std::vector<std::pair<u16, u16>>& ranges, bool stand_ins);

std::string compare(const std::vector<std::string>& source, u16 port,
                    const std::vector<std::pair<u16, u16>>& ranges, bool stand_ins) {
  return compare_prg(program(source), port, ranges, stand_ins);
}

std::string compare_prg(const std::string& file, u16 port,
                        const std::vector<std::pair<u16, u16>>& ranges, bool stand_ins) {
  Scratch scratch;
  if (scratch.path.empty()) {
    ADD_FAILURE() << "no scratch folder";
    return {};
  }
  const std::string prg = scratch.path + "/program.prg";
  write_file(prg, file);
  u16 from = 0xFFFF, to = 0;
  for (auto [a, b] : ranges) from = std::min(from, a), to = std::max(to, b);
  const std::string theirs = x64sc_run(prg, scratch.path, port, from, to);
  if (theirs.size() != static_cast<std::size_t>(to - from + 1)) {
    ADD_FAILURE() << "x64sc gave " << theirs.size() << " bytes";
    return {};
  }
  const std::string real = tavro_run(prg, scratch.path, from, to, "--roms '" + roms_folder() + "'");
  std::string own;
  if (stand_ins) own = tavro_run(prg, scratch.path, from, to, "--stand-ins");
  for (auto [a, b] : ranges) {
    const std::size_t at = a - from, length = static_cast<std::size_t>(b - a + 1);
    EXPECT_EQ(first_difference(real.substr(at, length), theirs.substr(at, length), a), "")
        << "tavro-run on the real ROMs";
    if (stand_ins) {
      EXPECT_EQ(first_difference(own.substr(at, length), theirs.substr(at, length), a), "")
          << "tavro-run on the stand-ins";
    }
  }
  return theirs;
}

// Copies the screen and its colours (low nybbles) to the pages named by
// $FE (screen there, colours $400 above).
const std::vector<std::string> kSave = {
    "SAVE LDA #0", " STA $FB",       " STA $FD",     " LDA #$04",    " STA $FC", " LDX #4",
    "S1 LDY #0",   "S2 LDA ($FB),Y", " STA ($FD),Y", " INY",         " BNE S2",  " INC $FC",
    " INC $FE",    " DEX",           " BNE S1",      " LDA #$D8",    " STA $FC", " LDX #4",
    "S3 LDY #0",   "S4 LDA ($FB),Y", " AND #$0F",    " STA ($FD),Y", " INY",     " BNE S4",
    " INC $FC",    " INC $FE",       " DEX",         " BNE S3",      " RTS"};

const std::vector<std::string> kDone = {" LDA #$A5", " STA $CFFE", " LDA #$5A", " STA $CFFF",
                                        " RTS"};

void print(std::vector<std::string>& source, std::string_view petscii) {
  for (char c : petscii) {
    source.push_back(" LDA #" + std::to_string(static_cast<u8>(c)));
    source.push_back(" JSR $FFD2");
  }
}

std::string keys(int count, char key) { return std::string(static_cast<std::size_t>(count), key); }

TEST(X64sc, TheScreenEditorPrintsTheSame) {
  if (std::string why = missing(); !why.empty()) GTEST_SKIP() << why;
  constexpr char kClr = '\x93', kHome = '\x13', kRight = '\x1d', kLeft = '\x9d', kDown = '\x11',
                 kDel = '\x14', kInst = '\x94', kRvs = '\x12', kRed = '\x1c', kUp = '\x91';
  const std::vector<std::string> cases = {
      "A" + keys(39, kRight) + "*",
      std::string(1, kDown) + kLeft + "*" + kUp + kLeft + "#",
      "TOP" + std::string(1, kHome) + keys(24, kDown) + "BOTTOM" + kDown + "*",
      "TOP" + std::string(1, kHome) + keys(24, kDown) + keys(40, kRight) + "*",
      std::string("\"") + kRight + kRvs + kClr + kRed + kHome + "\"" + kRight + "*",
      "ABCDE" + keys(3, kLeft) + kDel + "*" + "\"AB" + kDel + "*",
      keys(39, 'A') + "B" + kDel + "*",
      "ABCD" + keys(2, kLeft) + kInst + "X" + "\r" + "AB" + kLeft + kInst + kRight + "*",
      std::string(1, kRed) + kClr + "R" + kRvs + "V" + keys(24, kDown) + "\r*",
      keys(45, 'L') + "*",
      keys(45, 'L') + "\r" + "NEXT" + kHome + keys(24, kDown) + "BOT" + kDown + "*",
      keys(45, 'L') + kHome + "\r" + "*" + kHome + kRight + kDel + "#",
      std::string(1, kDown) + "TOP" + kHome + keys(39, 'A') + kLeft + kLeft + kInst + kInst + "*",
      std::string("\"AB") + kLeft + kInst + "*\"" + kLeft + "AB" + kLeft + kInst + kDel + "*",
      keys(45, 'A') + "\r" + keys(45, 'B') + kHome + keys(24, kDown) + "\r\r*"};
  std::vector<std::string> source;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    print(source, std::string(1, kClr) + cases[i]);
    source.push_back(" LDA #" + std::to_string(0x20 + 8 * i));  // to $2000 + $800 i
    source.push_back(" STA $FE");
    source.push_back(" JSR SAVE");
  }
  source.push_back(" LDA #154");  // light blue again, for READY.
  source.push_back(" JSR $FFD2");
  source.insert(source.end(), kDone.begin(), kDone.end());
  source.insert(source.end(), kSave.begin(), kSave.end());
  std::vector<std::pair<u16, u16>> ranges;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const u16 at = static_cast<u16>(0x2000 + 0x800 * i);
    ranges.push_back({at, static_cast<u16>(at + 999)});
    ranges.push_back({static_cast<u16>(at + 0x400), static_cast<u16>(at + 0x400 + 999)});
  }
  ASSERT_LE(program(source).size() - 2 + 0x0801, 0x2000u) << "the code runs into the results";
  const std::string theirs = compare(source, 6520, ranges, true);
  // The first case's screen: "A", and the "*" at the start of the next row.
  ASSERT_GT(theirs.size(), 40u);
  EXPECT_EQ(theirs[0], '\x01');
  EXPECT_EQ(theirs[40], '\x2A');
}

// Stores `bytes` from `at` on, at run time.
void poke(std::vector<std::string>& source, u16 at, std::initializer_list<u8> bytes) {
  for (u8 b : bytes) {
    source.push_back(" LDA #" + std::to_string(b));
    source.push_back(" STA " + std::to_string(at++));
  }
}

// RESTOR's vectors, a CHROUT hook through $0326 (and JMP ($0326)), a GETIN
// hook through $032A, and the hardware vectors as the CPU reads them.
TEST(X64sc, TheVectorsAreTheSame) {
  if (std::string why = missing(); !why.empty()) GTEST_SKIP() << why;
  std::vector<std::string> source = {" LDX #31", "V1 LDA $0314,X", " STA $C800,X",   " DEX",
                                     " BPL V1",  " LDX #5",        "V2 LDA $FFFA,X", " STA $C820,X",
                                     " DEX",     " BPL V2"};
  poke(source, 0xC900, {0xEE, 0x30, 0xC8, 0x6C, 0x32, 0xC8});  // INC $C830; JMP ($C832)
  poke(source, 0xC910, {0xA9, 0x5A, 0x18, 0x60});              // LDA #$5A; CLC; RTS
  poke(source, 0xC920, {0x6C, 0x26, 0x03});                    // JMP ($0326)
  const std::vector<std::string> rest = {" LDA #0",    " STA $C830", " LDA $0326", " STA $C832",
                                         " LDA $0327", " STA $C833", " LDA #0",    " STA $0326",
                                         " LDA #$C9",  " STA $0327", " LDA #147",  " JSR $FFD2",
                                         " LDA #65",   " JSR $FFD2", " LDA #66",   " JSR $C920",
                                         " LDA $C832", " STA $0326", " LDA $C833", " STA $0327",
                                         " LDA $0400", " STA $C834", " LDA $0401", " STA $C835",
                                         " LDA #$10",  " STA $032A", " LDA #$C9",  " STA $032B",
                                         " JSR $FFE4", " STA $C836", " LDA #$3E",  " STA $032A",
                                         " LDA #$F1",  " STA $032B", " LDA #$A5",  " STA $CFFE",
                                         " LDA #$5A",  " STA $CFFF", " RTS"};
  source.insert(source.end(), rest.begin(), rest.end());
  const std::string theirs = compare(source, 6521,
                                     {{0xC800, 0xC825}, {0xC830, 0xC830}, {0xC832, 0xC836}}, true);
  ASSERT_EQ(theirs.size(), 0x37u);
  EXPECT_EQ(theirs.substr(0x12, 2), "\xCA\xF1") << "$0326 as RESTOR sets it";
  EXPECT_EQ(theirs.substr(0x30, 1), "\x03") << "the hook saw the clear, A and B";
  EXPECT_EQ(theirs.substr(0x36, 1), "\x5A") << "the GETIN hook's key";
}

// A BASIC line, tokenised for the few keywords used here.
std::string basic_line(u16 number, std::string_view text) {
  static const std::pair<std::string_view, u8> kTokens[] = {
      {"FOR", 0x81}, {"NEXT", 0x82}, {"POKE", 0x97}, {"TO", 0xA4}, {"AND", 0xAF},
      {"INT", 0xB5}, {"SQR", 0xBA},  {"SIN", 0xBF},  {"+", 0xAA},  {"-", 0xAB},
      {"*", 0xAC},   {"/", 0xAD},    {"^", 0xAE},    {"=", 0xB2}};
  std::string out{static_cast<char>(number & 0xFF), static_cast<char>(number >> 8)};
  while (!text.empty()) {
    bool token = false;
    for (const auto& [word, code] : kTokens)
      if (text.substr(0, word.size()) == word) {
        out += static_cast<char>(code);
        text.remove_prefix(word.size());
        token = true;
        break;
      }
    if (!token) {
      out += text.front();
      text.remove_prefix(1);
    }
  }
  return out + '\0';
}

// BASIC's arithmetic on the real ROMs: integers, floating point and the
// functions, POKEd where the check reads them.
TEST(X64sc, BasicComputesTheSame) {
  if (std::string why = missing(); !why.empty()) GTEST_SKIP() << why;
  const std::vector<std::string> lines = {
      basic_line(10, "FORI=0TO99:POKE49152+I,(I*I)AND255:NEXT"),
      basic_line(20, "FORI=0TO99:POKE49408+I,INT(SIN(I/7)*100+100):NEXT"),
      basic_line(30, "FORI=1TO99:POKE49664+I,INT(SQR(I)*20+(I^1.5)/100)AND255:NEXT"),
      basic_line(40, "POKE53246,165:POKE53247,90")};
  std::string prg("\x01\x08", 2);
  u16 at = 0x0801;
  for (const std::string& line : lines) {
    at = static_cast<u16>(at + 2 + line.size());
    prg += static_cast<char>(at & 0xFF);
    prg += static_cast<char>(at >> 8);
    prg += line;
  }
  prg += std::string("\0\0", 2);
  const std::string theirs = compare_prg(prg, 6522,
                                         {{0xC000, 0xC063}, {0xC100, 0xC163}, {0xC201, 0xC263}},
                                         false);
  ASSERT_EQ(theirs.size(), 0x264u);
  EXPECT_EQ(static_cast<u8>(theirs[9]), 81) << "9*9";
  EXPECT_EQ(static_cast<u8>(theirs[0x100]), 100) << "SIN(0)*100+100";
}

}  // namespace
}  // namespace tavro
