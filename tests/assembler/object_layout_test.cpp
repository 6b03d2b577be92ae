// The object file holds every byte at its address: origins that move on,
// leave gaps, go back below or over earlier code. Each case is checked for
// its bytes, and against ACME's cbm output where acme is installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assembler/messages.h"
#include "assembler/object_image.h"
#include "assembler/pass.h"
#include "assembler/reporter.h"
#include "assembler/state.h"
#include "tests/support/test_files.h"

namespace tavro::assembler {
namespace {

using Bytes = std::vector<u8>;

class Errors final : public Reporter {
 public:
  void print(std::string_view) override {}
  void error(i32 line, std::string_view message) override {
    list.push_back(std::to_string(line) + ": " + std::string(message));
  }
  std::vector<std::string> list;
};

// What ACME makes of the same source.
enum class Acme {
  same,         // the same bytes
  header_only,  // no code: the header 00 00 (TAVRO keeps the origin's address)
  refuses,      // no origin: "Program counter undefined" (TAVRO starts at $0000)
};

struct Layout {
  const char* name;
  std::vector<std::string> program;  // after the title line
  Bytes header;                      // the load address
  // The bytes after the header: runs of (offset from the load address, bytes),
  // zeros elsewhere, `size` bytes in all.
  std::vector<std::pair<std::size_t, Bytes>> runs;
  std::size_t size;
  Acme acme = Acme::same;
};

void PrintTo(const Layout& c, std::ostream* os) { *os << c.name; }

Bytes expected(const Layout& c) {
  Bytes out = c.header;
  out.resize(2 + c.size, 0);
  for (const auto& [at, bytes] : c.runs)
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(2 + at));
  return out;
}

std::vector<std::string> with_title(const Layout& c) {
  std::vector<std::string> text = {"; layout"};
  text.insert(text.end(), c.program.begin(), c.program.end());
  return text;
}

Bytes tavro_object(const Layout& c, Errors& errors) {
  State state;
  state.machine = test_support::shipped_table();
  ObjectImage image;
  auto text = with_title(c);
  run_passes(state, text, static_cast<i32>(text.size() - 1), image, errors);
  image.finish(state.LOADLINK);
  return image.bytes();
}

class ObjectLayout : public testing::TestWithParam<Layout> {};

TEST_P(ObjectLayout, EveryByteAtItsAddress) {
  Errors errors;
  EXPECT_EQ(tavro_object(GetParam(), errors), expected(GetParam()));
  EXPECT_TRUE(errors.list.empty()) << testing::PrintToString(errors.list);
}

// acme from PATH, or empty.
std::string find_acme() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(at, end - at) + "/acme";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return {};
}

TEST_P(ObjectLayout, AgainstAcmeCbmOutput) {
  std::string acme = find_acme();
  if (acme.empty()) GTEST_SKIP() << "acme is not installed";
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() /
                 ("tavro-layout-" + std::to_string(::getpid()) + "-" + GetParam().name);
  fs::create_directories(dir);
  {
    std::ofstream src(dir / "src.a");
    for (const std::string& line : with_title(GetParam())) src << line << '\n';
  }
  std::string command = acme + " -f cbm -o " + (dir / "out.prg").string() + " " +
                        (dir / "src.a").string() + " 2>/dev/null";
  int status = std::system(command.c_str());
  std::string out = test_support::read_file((dir / "out.prg").string());
  fs::remove_all(dir);
  if (GetParam().acme == Acme::refuses) {
    EXPECT_NE(status, 0) << command;
    return;
  }
  ASSERT_EQ(status, 0) << command;
  Errors errors;
  const Bytes want = GetParam().acme == Acme::same ? tavro_object(GetParam(), errors)
                                                   : Bytes{0x00, 0x00};
  EXPECT_EQ(Bytes(out.begin(), out.end()), want);
}

INSTANTIATE_TEST_SUITE_P(
    Origins, ObjectLayout,
    testing::Values(
        Layout{
            "OneOrigin", {"* = $1000", " LDA #1", " RTS"}, {0x00, 0x10}, {{0, {0xA9, 1, 0x60}}}, 3},
        // Five bytes at $1000, three at $2000: the three load at $2000.
        Layout{"GapBetweenOrigins",
               {"* = $1000", " LDA #1", " STA $D020", "* = $2000", " JMP *"},
               {0x00, 0x10},
               {{0, {0xA9, 0x01, 0x8D, 0x20, 0xD0}}, {0x1000, {0x4C, 0x00, 0x20}}},
               0x1003},
        Layout{"OriginsWithoutAGap",
               {"* = $1000", " NOP", "* = $1001", " NOP", "* = $1002", " RTS"},
               {0x00, 0x10},
               {{0, {0xEA, 0xEA, 0x60}}},
               3},
        Layout{"SmallGapsAndALabelAcrossThem",
               {"* = $1000", "LOOP LDA #1", " STA $D020", "* = $1005", " NOP", "* = $1010",
                " JMP LOOP"},
               {0x00, 0x10},
               {{0, {0xA9, 0x01, 0x8D, 0x20, 0xD0, 0xEA}}, {0x10, {0x4C, 0x00, 0x10}}},
               0x13},
        // Below an earlier origin: the file starts at the lowest address.
        Layout{"OriginBelowAnEarlierOne",
               {"* = $1000", " LDA #1", "* = $0FFE", " NOP"},
               {0xFE, 0x0F},
               {{0, {0xEA, 0x00, 0xA9, 0x01}}},
               4},
        // Back over earlier code: the later byte replaces the earlier.
        Layout{"OriginOverEarlierCode",
               {"* = $1000", " LDA #1", " RTS", "* = $1001", " NOP"},
               {0x00, 0x10},
               {{0, {0xA9, 0xEA, 0x60}}},
               3},
        Layout{"CodeUpToTheLastAddress",
               {"* = $FFFC", " NOP", "* = $FFFE", " NOP", " NOP"},
               {0xFC, 0xFF},
               {{0, {0xEA, 0x00, 0xEA, 0xEA}}},
               4},
        // Without code the file is the origin's header alone.
        Layout{"OriginWithoutCode", {"* = $1000", "X = 5"}, {0x00, 0x10}, {}, 0, Acme::header_only},
        // Without an origin the code starts at $0000, as it always has.
        Layout{"NoOrigin", {" NOP", " RTS"}, {0x00, 0x00}, {{0, {0xEA, 0x60}}}, 2, Acme::refuses}),
    [](const testing::TestParamInfo<Layout>& p) { return std::string(p.param.name); });

// Code before the first origin of a source that sets one would run from
// $0000 on; ACME refuses it too. The second pass says so at the first such line.
TEST(ObjectLayoutErrors, CodeBeforeTheFirstOriginIsRefused) {
  for (const auto& program : std::vector<std::vector<std::string>>{
           {" NOP", "* = $1000", " RTS"},
           {"START", " LDA #1", "* = $C000", " JMP START"},
       }) {
    Layout c{"", program, {}, {}, 0};
    Errors errors;
    tavro_object(c, errors);
    const std::string line = program[0] == "START" ? "2" : "1";
    EXPECT_EQ(errors.list,
              (std::vector<std::string>{line + ": " + std::string(msg::kCodeBeforeOrigin)}))
        << program[0];
  }
}

// A label or an equate before the first origin is no code.
TEST(ObjectLayoutErrors, SymbolsBeforeTheFirstOriginAreNoCode) {
  Layout c{"", {"CHROUT = $FFD2", "START", "* = $C000", " JSR CHROUT"}, {}, {}, 0};
  Errors errors;
  EXPECT_EQ(tavro_object(c, errors), (Bytes{0x00, 0xC0, 0x20, 0xD2, 0xFF}));
  EXPECT_TRUE(errors.list.empty()) << testing::PrintToString(errors.list);
}

TEST(ObjectImage, EachPassReplacesTheLastOne) {
  ObjectImage image;
  EXPECT_TRUE(image.put(0x2000, 0xFF));
  EXPECT_TRUE(image.put(0x1000, 0xEE));
  image.new_pass();
  EXPECT_TRUE(image.put(0x1800, 0x60));
  EXPECT_EQ(image.bytes(), (Bytes{0x00, 0x18, 0x60}));
  image.new_pass();
  image.finish(0xC000);  // no code: the origin's address
  EXPECT_EQ(image.bytes(), (Bytes{0x00, 0xC0}));
  EXPECT_FALSE(image.put(-1, 1));
  EXPECT_FALSE(image.put(0x10000, 1));
  const u8 three[] = {1, 2, 3};
  EXPECT_EQ(image.put_run(0xFFFE, three), 2u);  // the last address is the last byte
  EXPECT_EQ(image.bytes(), (Bytes{0xFE, 0xFF, 1, 2}));
}

}  // namespace
}  // namespace tavro::assembler
