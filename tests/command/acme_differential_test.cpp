// Generated programs through tavro-asm and through ACME (-f cbm): the
// program files must be identical, byte for byte. Each program uses every
// data statement, every operator and number form, the zero-page switch
// with its equates defined first, forward references and labels on data.
// Runs where acme is on the PATH; reported as skipped elsewhere.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "command/asm_command.h"
#include "platform/host/host_files.h"
#include "tests/support/test_files.h"

namespace tavro::command {
namespace {

namespace fs = std::filesystem;

std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::stringstream dirs(path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// One program written twice: in TAVRO's words and in ACME's. They differ
// only where the languages do: TAVRO's first line is a title, ACME has no
// !ZEROPAGE (it always takes the zero-page form of a known byte) and asks
// for an absolute form with "+2" after the mnemonic.
class Program {
 public:
  explicit Program(unsigned seed) : random_(seed) {}

  void build() {
    both("* = $1000");
    for (int i = 0; i < 4; ++i) {
      auto [text, value] = byte_expression(2, 0x02, 0xF0);
      both("Z" + std::to_string(i) + " = " + text);
      zero_page_.push_back("Z" + std::to_string(i));
      zero_values_.push_back(value);
    }
    for (int i = 0; i < 3; ++i) {
      equates_.push_back("E" + std::to_string(i));
      both(equates_.back() + "\t=\t" + number(0x0200 + pick(0, 0x7000)));
    }
    tavro_ += "!ZEROPAGE ON\n";
    both("START LDA #" + byte_expression(3, 0, 255).first);
    for (int i = 0; i < 40; ++i) statement(i);
    // Every statement by each of its names, and every operator and form
    // of number in one line, whatever the dice gave above.
    both("ALL !BYTE -" + number(pick(1, 128)) + ", 'x', %101, $" + "7f" + ", <*+1, >" + label() +
         "-2*3/2");
    both(" !BY " + byte_expression(4, 0, 255).first);
    both(" !WORD *-" + equates_[1] + "/4+" + number(pick(0, 99)) + ", " + label());
    both(" !WO -1, 65535, -32768");
    both(" !TEXT \"" + text_of(5) + "\", 0");
    both(" !TX \"" + text_of(5) + "\"");
    both(" !PET \"" + text_of(8) + "\", 'a'");
    both(" !SCR \"" + text_of(8) + "\", $41");
    both(" !FILL 2");
    both(" !FI 3, -1");
    both(" !BINARY \"data.bin\"");
    both(" !BIN \"data.bin\", 3");
    // Absolute forms of byte values, where the source asks for them.
    tavro_ += "  !zeropage off\n";
    acme_ += "\n";
    both_forms(" LDA " + zero_page_[0], " lda+2 " + zero_page_[0]);
    both_forms(" STA " + zero_page_[1] + ",X", " sta+2 " + zero_page_[1] + ",x");
    both(" RTS");
    for (int i = 0; i < labels_; ++i) both("F" + std::to_string(i) + " !BYTE " + std::to_string(i));
  }

  std::string tavro() const { return "; generated program\n" + tavro_; }
  std::string acme() const { return "; generated program\n" + acme_; }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool chance(int percent) { return pick(1, 100) <= percent; }

  void both(const std::string& line) { both_forms(line, line); }
  void both_forms(const std::string& tavro, const std::string& acme) {
    tavro_ += tavro + "\n";
    acme_ += acme + "\n";
  }

  // A number in one of the forms both read, without the leading zeros that
  // make ACME take an absolute form.
  std::string number(int v) {
    char buf[40];
    switch (pick(0, 3)) {
      case 0: std::snprintf(buf, sizeof buf, "$%X", static_cast<unsigned>(v)); break;
      case 1: std::snprintf(buf, sizeof buf, "$%x", static_cast<unsigned>(v)); break;
      case 2:
        if (v < 256 && v > 0) {
          std::string bits;
          for (int b = v; b > 0; b /= 2) bits.insert(bits.begin(), static_cast<char>('0' + b % 2));
          return "%" + bits;
        }
        [[fallthrough]];
      default: std::snprintf(buf, sizeof buf, "%d", v); break;
    }
    return buf;
  }

  // A term whose value the generator knows, and that value.
  std::pair<std::string, long> known_term() {
    int kind = pick(0, 5);
    if (kind == 0 && !zero_page_.empty()) {
      std::size_t i = static_cast<std::size_t>(pick(0, static_cast<int>(zero_page_.size()) - 1));
      return {zero_page_[i], zero_values_[i]};
    }
    if (kind == 1) {
      char c = static_cast<char>(pick('0', 'z'));
      if (c == '\\' || c == '\'') c = 'Q';
      return {std::string("'") + c + "'", c};
    }
    int v = pick(0, 300);
    return {number(v), v};
  }

  // An expression of `depth` operators with a value in [low, high], and
  // that value. Where a byte is wanted, a low or high byte also does.
  std::pair<std::string, long> byte_expression(int depth, long low, long high) {
    for (;;) {
      std::string text = signed_term();
      for (int i = 0; i < depth; ++i) text += "+-*/"[pick(0, 3)] + signed_term();
      long value = 0;
      if (!reference_value(text, value)) continue;
      if (value >= low && value <= high) return {text, value};
      if (low == 0 && high == 255 && value >= 0 && value < 0x10000)
        return chance(50) ? std::pair{"<" + text, value & 255} : std::pair{">" + text, value >> 8};
    }
  }
  std::string signed_term() { return (chance(15) ? "-" : "") + known_term().first; }

  // The value of an expression of the generator's own terms, by the rules
  // both assemblers follow: unary minus first, then * and /, then + and -,
  // left to right. False for a division by zero.
  bool reference_value(const std::string& text, long& result) {
    std::size_t at = 0;
    bool ok = true;
    result = sum(text, at, ok);
    return ok && at == text.size();
  }
  long sum(const std::string& t, std::size_t& at, bool& ok) {
    long v = product(t, at, ok);
    while (at < t.size() && (t[at] == '+' || t[at] == '-')) {
      char op = t[at++];
      long w = product(t, at, ok);
      v = op == '+' ? v + w : v - w;
    }
    return v;
  }
  long product(const std::string& t, std::size_t& at, bool& ok) {
    long v = unary(t, at, ok);
    while (at < t.size() && (t[at] == '*' || t[at] == '/')) {
      char op = t[at++];
      long w = unary(t, at, ok);
      if (op == '/' && w == 0) {
        ok = false;
        w = 1;
      }
      v = op == '*' ? v * w : v / w;
    }
    return v;
  }
  long unary(const std::string& t, std::size_t& at, bool& ok) {
    if (at < t.size() && t[at] == '-') return -unary(t, ++at, ok);
    return term_value(t, at, ok);
  }
  long term_value(const std::string& t, std::size_t& at, bool& ok) {
    if (at >= t.size()) return ok = false, 0;
    char c = t[at];
    if (c == '\'') {
      at += 3;
      return static_cast<unsigned char>(t[at - 2]);
    }
    std::size_t from = at;
    int base = 10;
    if (c == '$') base = 16, from = ++at;
    else if (c == '%') base = 2, from = ++at;
    while (at < t.size() && std::isalnum(static_cast<unsigned char>(t[at]))) ++at;
    std::string word = t.substr(from, at - from);
    if (c == 'Z') {
      for (std::size_t i = 0; i < zero_page_.size(); ++i)
        if (zero_page_[i] == word) return zero_values_[i];
      return ok = false, 0;
    }
    return std::stol(word, nullptr, base);
  }

  std::string label() { return "F" + std::to_string(pick(0, labels_ - 1)); }
  std::string zero() {
    return zero_page_[static_cast<std::size_t>(pick(0, static_cast<int>(zero_page_.size()) - 1))];
  }
  std::string blank() { return chance(20) ? "\t" : chance(20) ? "   " : " "; }

  std::string text_of(int length) {
    std::string s;
    for (int i = 0; i < length; ++i) {
      char c = static_cast<char>(pick(32, 126));
      if (c == '"' || c == '\\') c = '.';
      s += c;
    }
    return s;
  }

  // One line of program, data or code; the label on some of them is
  // referred to by others, from before and after.
  void statement(int i) {
    std::string own = "L" + std::to_string(i);
    std::string head = chance(30) ? own : "";
    switch (pick(0, 15)) {
      case 0:
        both(head + blank() + "LDA" + blank() + "#" + byte_expression(2, 0, 255).first);
        break;
      case 1: both(head + " LDX #<" + label() + "+" + number(pick(0, 9))); break;
      case 2: both(head + " LDY #>" + label() + "-1"); break;
      case 3: both(head + " STA " + zero() + "+1"); break;
      case 4: both(head + " LDA " + zero() + ",X"); break;
      case 5: both(head + " LDX " + zero() + ",Y"); break;
      case 6: both(head + " LDA (" + zero() + "),Y"); break;
      case 7: both(head + " STA (" + zero() + "+1,X)"); break;
      case 8: both(head + " JSR " + label()); break;
      case 9: both(head + " STA " + label() + "+1"); break;
      case 10: both(head + (chance(50) ? " JMP *+3" : " JMP START")); break;
      case 11: both(head + " BNE *+" + std::to_string(pick(2, 40))); break;
      case 12:
        both(head + " !BYTE " + byte_expression(1, -128, 255).first + ", " + number(pick(0, 255)) +
             ", <" + label() + ", >*");
        break;
      case 13:
        both(head + " !WORD " + label() + ", *, " + number(pick(0, 65535)) + ", -" +
             std::to_string(pick(1, 32768)) + ", " + equates_[0] + "*2");
        break;
      case 14: {
        const char* kinds[] = {"!TEXT", "!TX", "!PET", "!SCR"};
        both(head + " " + kinds[pick(0, 3)] + " \"" + text_of(pick(0, 12)) + "\", 13, " +
             number(pick(0, 255)));
        break;
      }
      default:
        if (chance(50)) both(head + " !FILL " + std::to_string(pick(0, 5)) + ", $EA");
        else
          both(head + " !BINARY \"data.bin\", " + std::to_string(pick(0, 4)) + ", " +
               std::to_string(pick(0, 4)));
        break;
    }
  }

  std::mt19937 random_;
  std::string tavro_, acme_;
  std::vector<std::string> zero_page_, equates_;
  std::vector<long> zero_values_;
  int labels_ = 8;
};

class AcmeDifferential : public testing::Test {
 protected:
  void SetUp() override {
    acme_ = find_on_path("acme");
    if (acme_.empty())
      GTEST_SKIP() << "acme not found on PATH: the comparison with ACME is skipped";
    dir_ = fs::temp_directory_path() / ("tavro-acme-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    std::ofstream(dir_ / "data.bin", std::ios::binary) << "ABCDEFGHIJ";
    std::string table(256, '\0');
    for (std::size_t c = 0; c < table.size(); ++c) table[c] = static_cast<char>(255 - c);
    std::ofstream(dir_ / "up.ct", std::ios::binary) << table;
  }
  void TearDown() override {
    if (!dir_.empty() && std::getenv("TAVRO_KEEP_ACME") == nullptr) fs::remove_all(dir_);
  }

  // What either assembler is given beyond its source and object file.
  struct Setup {
    std::vector<std::string> args;  // for tavro-asm: "-I", "--acme", "-DX=1"
    std::string acme_args;          // for acme: "-DSYSTEM=64"
    std::string acme_env;           // before acme's command: "ACME='lib' "
    std::string library_dir;        // tavro-asm's ACME library
    fs::path folder;                // where both run; dir_ when empty
  };

  // Assembles `tavro_text` (as t.asm) with tavro-asm and `acme_text` (as
  // a.a) with acme, and gives both object files; a refusal by either is a
  // failure that says why. `warnings_` keeps what tavro-asm said.
  testing::AssertionResult assemble_both(const std::string& tavro_text,
                                         const std::string& acme_text, std::string& ours,
                                         std::string& theirs, const Setup& setup = {}) {
    fs::path folder = setup.folder.empty() ? dir_ : setup.folder;
    std::ofstream(folder / "t.asm") << tavro_text;
    std::ofstream(folder / "a.a") << acme_text;
    std::string command = "cd '" + folder.string() + "' && " + setup.acme_env + "'" + acme_ + "' " +
                          setup.acme_args + " -f cbm -o a.prg a.a > acme.log 2>&1";
    if (std::system(command.c_str()) != 0)
      return testing::AssertionFailure()
             << "acme refused the program\n"
             << test_support::read_file((folder / "acme.log").string()) << acme_text;
    platform::HostFiles files;
    std::ostringstream out, err;
    AsmEnvironment env{files, {TAVRO_DATA}, out, err};
    env.library_dir = setup.library_dir;
    std::vector<std::string> args = {(folder / "t.asm").string(), "-q", "-o",
                                     (folder / "t.prg").string()};
    args.insert(args.end(), setup.args.begin(), setup.args.end());
    if (run_asm_command(args, env) != kExitOk)
      return testing::AssertionFailure() << "tavro-asm refused the program\n"
                                         << err.str() << tavro_text;
    warnings_ = err.str();
    ours = test_support::read_file((folder / "t.prg").string());
    theirs = test_support::read_file((folder / "a.prg").string());
    return testing::AssertionSuccess();
  }

  // The same text for both, TAVRO's after a title line.
  testing::AssertionResult assemble_titled(const std::string& title, const std::string& text,
                                           std::string& ours, std::string& theirs) {
    return assemble_both("; " + title + "\n" + text, text, ours, theirs);
  }

  std::string acme_;
  fs::path dir_;
  std::string warnings_;
};

TEST_F(AcmeDifferential, GeneratedProgramsGiveTheSameBytes) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    Program p(seed);
    p.build();
    std::string ours, theirs;
    ASSERT_TRUE(assemble_both(p.tavro(), p.acme(), ours, theirs)) << "seed " << seed;
    ASSERT_EQ(ours, theirs) << "seed " << seed << "\n" << p.tavro();
  }
}

// Block forms written once, as ACME reads them: TAVRO's copy only has a
// title line before. The includes are two levels deep; ACME finds them
// from its working folder, TAVRO beside the including file and then
// through -I.
TEST_F(AcmeDifferential, BlockFormsGiveTheSameBytes) {
  const char* program =
      "* = $0801\n"
      "!macro fill ADR, VAL, COUNT {\n"
      "  ldx #COUNT\n"
      "  lda #VAL\n"
      "  sta ADR,x\n"
      "  dex\n"
      "  bne *-4\n"
      "}\n"
      "!macro twice A {\n"
      "  +fill $0400, A, 8\n"
      "  +fill $0500, A+1, 4\n"
      "}\n"
      "  +twice 32\n"
      "  +twice 'A'\n"
      "!for I, 0, 15 {\n"
      "  !byte I*I, 255-I\n"
      "}\n"
      "!for K, 4 {\n"
      "  !word K*1000\n"
      "}\n"
      "N = 3\n"
      "!if N - 3 {\n"
      "  brk\n"
      "} else {\n"
      "  !if N {\n"
      "    lda #N\n"
      "  } else {\n"
      "    brk\n"
      "  }\n"
      "}\n"
      "!ifdef N {\n"
      "  nop\n"
      "}\n"
      "!ifndef Q {\n"
      "  inx\n"
      "}\n"
      "!source \"sub/one.a\"\n"
      "  jsr TWO\n"
      "!pseudopc $c000 {\n"
      "RELOC lda RELOC\n"
      "  jmp RELOC\n"
      "}\n"
      "AFTER jmp AFTER\n"
      "!zone {\n"
      "  rts\n"
      "}\n"
      "!do while $0900 - * {\n"
      "  !byte $ea\n"
      "}\n"
      "!do {\n"
      "  !byte 1\n"
      "} until * - $0904\n";
  fs::create_directories(dir_ / "sub");
  std::ofstream(dir_ / "sub" / "one.a") << "  lda #1\n!source \"sub/two.a\"\n  rts\n";
  std::ofstream(dir_ / "sub" / "two.a") << "TWO ldx #2\n!for J, 1, 3 {\n  !byte J\n}\n";
  std::string ours, theirs;
  ASSERT_TRUE(assemble_both(std::string("; title\n") + program, program, ours, theirs,
                            {.args = {"-I", dir_.string()}}));
  EXPECT_EQ(ours.size(), theirs.size());
  EXPECT_EQ(ours, theirs);
}

// Programs of labels with a scope, the same text for both assemblers
// (TAVRO's first line is the title): anonymous labels both ways, zones with
// their local labels, cheap locals between global labels, !set.
struct ScopedProgram {
  const char* name;
  const char* text;
};

constexpr ScopedProgram kScopedPrograms[] = {
    {"anonymous_both_ways",
     "* = $0801\n"
     "!by $0b,$08,$0a,$00,$9e,$32,$30,$36,$31,$00,$00,$00\n"
     " ldx #0\n"
     "- lda msg,x\n"
     " beq +\n"
     " jsr $ffd2\n"
     " inx\n"
     " bne -\n"
     "+ rts\n"
     "msg !pet \"hello\", 13, 0\n"},
    {"anonymous_runs_nested",
     "* = $c000\n"
     " ldx #4\n"
     "-- ldy #8\n"
     "- dey\n"
     " bne -\n"
     " dex\n"
     " bne --\n"
     " beq ++\n"
     " bcc +\n"
     " nop\n"
     "+ lda -,x\n"
     " sta +,y\n"
     "++ jmp (++)\n"
     "+ !word +, ++, -, --\n"
     "++ !by <-, >+\n"
     "+ rts\n"},
    // "_" in names, first or within, for every kind of label.
    {"underscores_in_names",
     "screen_ram = $0400\n"
     "* = $c000\n"
     "_start lda #<screen_ram\n"
     " ldx #>screen_ram\n"
     "my_loop dex\n"
     " bne my_loop\n"
     ".x_1 = 3\n"
     " lda #.x_1\n"
     "@p_q nop\n"
     " jmp @p_q\n"
     " jmp _start\n"},
    // Each call of a macro and each zone block is a zone of its own.
    {"macro_calls_and_zone_blocks",
     "* = $c000\n"
     "!macro wait n {\n"
     "  ldx #n\n"
     ".l dex\n"
     "  bne .l\n"
     "}\n"
     "!zone one\n"
     ".l nop\n"
     "  +wait 3\n"
     "  +wait 5\n"
     "  jmp .l\n"
     "!zone {\n"
     ".l rts\n"
     "}\n"
     "- jmp -\n"},
    {"anonymous_on_its_own_line",
     "* = $1000\n"
     "- jmp -\n"
     "+ jmp +\n"
     "+ rts\n"},
    {"zones_and_locals",
     "* = $1000\n"
     "main jsr clear\n"
     " jsr fill\n"
     " rts\n"
     "!zone clear\n"
     "clear ldx #0\n"
     ".loop lda #32\n"
     " sta $0400,x\n"
     " inx\n"
     " bne .loop\n"
     " beq .done\n"
     ".done rts\n"
     "!zn fill\n"
     "fill ldx #.count\n"
     ".count = 40\n"
     ".loop lda .table-1,x\n"
     " sta $0400,x\n"
     " dex\n"
     " bne .loop\n"
     "- rts\n"
     ".table !by 1, 2, 3\n"
     "!zone\n"
     ".loop jmp .loop\n"},
    {"cheap_locals_between_globals",
     "* = $2000\n"
     "first ldx #3\n"
     "@loop dex\n"
     " bne @loop\n"
     " jmp @out\n"
     "@out rts\n"
     "limit = 7\n"
     " jmp @loop\n"
     "second ldy #limit\n"
     "@loop dey\n"
     " bne @loop\n"
     " !word @loop, @out\n"
     "@out rts\n"},
    {"set_counts_and_reassigns",
     "* = $3000\n"
     "!set n = 1\n"
     " lda #n\n"
     "!set n = n*2\n"
     " lda #n\n"
     "!set n = n+last\n"
     " !by n, last\n"
     "n = n\n"
     "!set last = 5\n"
     "!set last = 9\n"
     " ldx #last\n"},
};

TEST_F(AcmeDifferential, ScopedLabelsGiveTheSameBytes) {
  for (const ScopedProgram& program : kScopedPrograms) {
    std::string ours, theirs;
    ASSERT_TRUE(assemble_titled(program.name, program.text, ours, theirs)) << program.name;
    EXPECT_EQ(ours, theirs) << program.name;
  }
}

// Hand-written programs, each the same text for both assemblers (TAVRO's
// gets a title line): ACME's operators, groups, indirect operands and its
// one-line statements.
TEST_F(AcmeDifferential, AcmeFormsGiveTheSameBytes) {
  struct Fixed {
    const char* what;
    const char* text;
  };
  const Fixed programs[] = {
      {"operators",
       "* = $1000\n"
       " !by 1=1, 1==2, 1<>2, 2><2, 1!=1, 2<1, 3<=3, 4>=5, 3>2, 1<2<3\n"
       " !by 7&3, 4|1, 5 xor 3, 6 AND 3, 6 or 1, 1 | 2 & 0, !0, NOT 5, -!0\n"
       " !by 1<<4, 1 asl 4, $80>>2, -8>>1, -8 ASR 1, 16>>>2, -8 lsr 60, 1 lsl 3\n"
       " !by 7 div 2, -7 DIV 2, 7%3, -7%3, 7 mod 2, 2^3, -2^2, 2+3*4^2, (-1)^3\n"
       " !by ^$123456, <$1234 + 1, 1+2 = 3 & 1, 2*3 << 1, 2^2^2\n"
       " !wo * - 1, (*)*2 - *, -8>>1\n"},
      {"groups and indirect operands",
       "* = $1000\nSCREEN = $0400\nWIDTH = 40\nV = $1234\nZ = $FB\n"
       " lda #(>SCREEN)+3\n ldx #(WIDTH*2)+1\n ldy #( WIDTH )\n"
       " lda (V)+2\n jmp (V)\n jmp ((V))\n jmp (V)-(1)\n lda (V)*2,x\n lda V ,y\n"
       " lda (Z),y\n lda ((Z)),y\n lda (Z+1),y\n lda (Z , x)\n lda ((Z)+1,x)\n"
       " lda ( Z),y\n sta (Z) ,y\n lda (V)+(1),y\n"},
      {"data statements",
       "* = $1000\n !08 1, 2\n !8 3\n !16 $1234\n !le16 $1234\n !be16 $1234, -2\n"
       " !24 $123456, -1\n !le24 1\n !be24 $123456\n !32 $12345678, -1\n !le32 2\n"
       " !be32 $12345678\n !raw \"aB@\", 1\n !scrxor $80, \"aB@\", 1, (1+2)\n"
       " !hex 0a0B cd\n !h ff\n !hex\n !cpu 6502\n"},
      {"number spellings",
       "* = $1000\nV = 0x0801\n !by 0xff, 0b0101, &17, %..##..##, %#......., 7 & &3, 5 %3\n"
       " lda 0xd020\n sta &17000,x\n ldx #0b1\n lda (0x12),y\n jmp (0x1234)\n"
       " lda #<0x1234\n !wo 0x0801, &177777, V\n"},
      // The line forms of ACME programs: "=" without blanks, size
      // postfixes (the same text for both, so no operand that ACME would
      // put on page zero by itself), strings of one character, negative
      // immediates and the output settings.
      {"equates, origins and strings",
       "*=$1000\nfoo=5\nbar =6\nbaz= 7\n lda #foo\n ldx #bar\n ldy #baz\n!set n=1\n lda #n\n"
       "!set n =n+1\n lda #n\n lda #\"a\"\n cmp #\"x\"\n !byte \"a\", \"b\"\n"
       " !word \"a\"\n lda #-1\n ldx #-128\n lda #(\"A\")\n*= $1100\n nop\n* =$1200\n rts\n"},
      {"size postfixes",
       "* = $1000\nZ+1 = $12\nW+2 = $34\n!set V+2 = 5\n lda+1 $12\n lda+2 $12\n jmp+2 $1234\n"
       " lda+2 $12,x\n ldx+1 $12,y\n sta+1 ($12),y\n lda+1 ($12,x)\n lda+1 #1\n jsr+2 $12\n"
       " lda Z\n lda W\n lda W+1\n lda <W\n lda+1 W\n lda Z,x\n lda V\n"},
      {"output settings",
       "!initmem $aa\n* = $1000\n!xor $ff\n !by 1\n !skip 2\n !bin \"data.bin\", 2\n lda #1\n"
       "!xor $ff\n!xor $80 {\n !by 1\n}\n !by 1\n!ct pet\n !tx \"abc\"\n !by 'a', \"b\"\n"
       " !raw \"a\", 'a'\n !scr 'a'\n!ct scr {\n !tx \"abc\"\n}\n !tx \"a\"\n!ct raw\n !tx \"a\"\n"
       "!ct \"up.ct\"\n !tx \"a\"\n !scrxor $80, 'a', \"a\"\n!ct raw\n!addr k = $ffd2\n"
       "!address {\nq = $1234\n}\n!addr\n jsr k\n lda q\n!cpu 6502 {\n nop\n}\n"
       "* = $1040\n !by 1, 2, 3\n* = $1041, overlay\n !by 9\n* = $1050, invisible\n !by 4\n"},
      {"settings on one line",
       "* = $1000\n!xor $80 { !byte 1,2 }\n!byte 3\n!ct scr { !text \"ab\" } : !text \"ab\"\n"
       "!cpu 6502 { nop } : nop\n!xor 1 { !xor 2 { !by 0 } : !by 0 } : !by 0\n"},
      {"skip and align",
       "* = $1000\n !by 1\n !skip 3\n !by 2\n !align 7, 2\n !align 3, 0, $ff\n"
       " !align 255, 0\n !by 3\n !align 0, 0\n !skip 2\n"},
  };
  for (const Fixed& p : programs) {
    SCOPED_TRACE(p.what);
    std::string ours, theirs;
    ASSERT_TRUE(assemble_titled(p.what, p.text, ours, theirs));
    EXPECT_EQ(ours, theirs);
  }
}

// Random programs of statements joined by ":" and blocks on one line
// (loops, conditions with else-if chains, zones, macro calls), nested,
// the same text for both assemblers.
class OneLineProgram {
 public:
  explicit OneLineProgram(unsigned seed) : random_(seed) {}

  std::string build() {
    std::string text = "* = $1000\n";
    text += "!macro put .v { !by .v : nop }\n";
    text += "!macro twice .a, .b { +put .a : +put .b }\n";
    text += "!macro ref ~.r, .v { !set .r = .r + .v }\n";
    text += "!set acc = 0\n";
    for (int i = 0; i < 30; ++i) text += line(2) + "\n";
    text += " !by acc\n";
    return text;
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::string simple() {
    switch (pick(0, 7)) {
      case 0: return "nop";
      case 1: return "inx";
      case 2: return "lda #" + std::to_string(pick(0, 255));
      case 3: return "!by " + std::to_string(pick(0, 255)) + ", " + std::to_string(pick(0, 9));
      case 4: return "!wo $" + std::to_string(pick(1000, 9999));
      case 5: return "+put " + std::to_string(pick(0, 99));
      case 6: return "+twice 1, " + std::to_string(pick(2, 9));
      default: return "+ref ~acc, " + std::to_string(pick(1, 5));
    }
  }

  std::string condition() {
    return std::to_string(pick(0, 3)) + (pick(0, 1) ? " = " : " < ") + std::to_string(pick(0, 3));
  }

  std::string statements(int depth) {
    std::string text = part(depth);
    for (int n = pick(0, 2); n > 0; --n)
      text += std::string(pick(0, 1) ? " : " : ":") + part(depth);
    return text;
  }

  std::string part(int depth) {
    if (depth == 0 || pick(0, 2) != 0) return simple();
    std::string body = "{ " + statements(depth - 1) + " }";
    switch (pick(0, 4)) {
      case 0:
        ++counters_;
        return "!for c" + std::to_string(counters_) + ", 1, " + std::to_string(pick(1, 3)) + " " +
               body;
      case 1: return "!if " + condition() + " " + body;
      case 2:
        return "!if " + condition() + " " + body + (pick(0, 1) ? " else " : "else") + "{ " +
               statements(depth - 1) + " }";
      case 3:
        return "!if " + condition() + " " + body + " else if " + condition() + " { " +
               statements(depth - 1) + " } else { " + simple() + " }";
      default: return "!zone z" + std::to_string(pick(0, 9)) + " " + body;
    }
  }

  std::string line(int depth) { return " " + statements(depth); }

  std::mt19937 random_;
  int counters_ = 0;
};

TEST_F(AcmeDifferential, GeneratedOneLineFormsGiveTheSameBytes) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    std::string text = OneLineProgram(seed).build();
    std::string ours, theirs;
    ASSERT_TRUE(assemble_titled("one-line forms", text, ours, theirs)) << "seed " << seed;
    ASSERT_EQ(ours, theirs) << "seed " << seed << "\n" << text;
  }
}

// Hand-written programs of ACME's one-line forms, each the same text for
// both assemblers (TAVRO's gets a title line), with their include files:
// statements after ":", blocks that open and close on a line, else-if
// chains, !ifdef with a statement, labels before forms, parameters by
// reference, macros of one name with other signatures, and !eof.
TEST_F(AcmeDifferential, OneLineFormsGiveTheSameBytes) {
  struct Fixed {
    const char* what;
    const char* text;
    std::vector<std::pair<std::string, std::string>> files;
  };
  const Fixed programs[] = {
      {"statements after colons",
       "* = $1000\n"
       " lda #1 : sta $d020\n"
       "!by 1:!by 2\n"
       " ldx #3\n"
       "- dex : bne -\n"
       " lda #':' : ldx #';'   ; a comment: with a colon\n"
       " !text \"a:b{c}\", ':' : nop\n"
       "lab: nop\n"
       " jmp lab : rts :\n",
       {}},
      {"one-line blocks",
       "* = $1000\n"
       "!for i,0,3 { !byte i }\n"
       "!for i, 1, 2 { !for j, 0, 1 { !by i*16+j } : !by $ff }\n"
       "X = 2\n"
       "!if X = 1 { lda #1 } else { lda #2 }\n"
       "!if X = 2 { lda #3 }else{ lda #4 }\n"
       "!macro m { nop : inx }\n"
       " +m : +m\n"
       "!zone a { .l nop : beq .l } : !zone b { .l inx : bne .l }\n"
       "!if 1 {\n"
       "  !if 0 { brk } else { !by 7 } }\n"
       "!pseudopc $c000 { r jmp r } : !by 9\n"
       "!set n = 0\n"
       "!while n < 3 { !by n : !set n = n + 1 }\n"
       "!do { !by n : !set n = n - 1 } while n > 0\n"
       "!do { !wo * } until * >= $1040\n"
       "!for .k, 1, 2 { !by .k }\n"
       "!macro loc .v { !by .v, .v }\n"
       " +loc 5\n",
       {}},
      {"else chains",
       "* = $1000\n"
       "country = 2\n"
       "!if country = 1 {\n"
       "  !text \"Grey\"\n"
       "} else if country = 2 {\n"
       "  !text \"Gris\"\n"
       "} else if country = 3 {\n"
       "  !text \"Grau\"\n"
       "} else {\n"
       "  !text \"Gray\"\n"
       "}\n"
       "!ifdef RAM_REU { brk } else ifdef country { !by 1 } else { !by 2 }\n"
       "!ifndef country { brk } else ifndef nothing { !by 3 }\n"
       "!if 0 { brk } else if 0 { brk }\n"
       "!if 0 { brk } else if 1 { !by 4 } else if 1 { brk } else { brk }\n"
       "!ifdef country !by 5\n"
       "!ifndef country !by 6 : !by 7\n"
       "!if 1 { X = 1 } else if X { brk }\n"
       " !by X\n",
       {}},
      {"labels before forms and parameters by reference",
       "* = $1000\n"
       "start !if 1 { nop }\n"
       "!macro reserve ~.address, .amount {\n"
       ".address = external_pc\n"
       "!set external_pc = external_pc + .amount\n"
       "}\n"
       "!set external_pc = $0400\n"
       " +reserve ~line_buffer, 80\n"
       " +reserve ~in_buffer, 256\n"
       " !word line_buffer, in_buffer\n"
       "!macro inc2 ~.v { !set .v = .v + 2 }\n"
       "!set c = 1\n"
       " +inc2 ~c : !by c\n"
       " +inc2 ~ c : !by c\n"
       "!macro m .a { !by .a }\n"
       "!macro m .a, .b { !by .a + .b }\n"
       "!macro m .a, ~.b { .b = .a * 3 }\n"
       " +m 1 : +m 1, 2 : +m 5, ~r\n"
       " !by r\n"
       "!macro here ~.where { .where nop }\n"
       " +here ~there\n"
       " jmp there\n"
       "!macro outer ~.x { +inc2 ~.x }\n"
       " +outer ~c : !by c\n"
       "end !if end - start > 2 { !by $ee }\n",
       {}},
      {"end of file",
       "* = $1000\n"
       "!source \"sub/lib.a\"\n"
       "!source \"sub/lib.a\"\n"
       " +border 2\n"
       "!source \"sub/stop.a\"\n"
       " !by 2\n"
       "!macro m {\n"
       " !by 3\n"
       " !eof\n"
       " !by 4\n"
       "}\n"
       " +m\n"
       "!for i, 0, 1 { !by i\n"
       "!eof\n"
       "}\n"
       "!eof\n"
       "this is not assembled: }{\n",
       {{"sub/lib.a",
         "!ifdef lib_loaded !eof\n"
         "lib_loaded = 1\n"
         "BORDER = $d020\n"
         "!macro border .c { lda #.c : sta BORDER }\n"},
        {"sub/stop.a", " !by 1 : !eof : !by 99\n !by 98\n"}}},
  };
  for (const Fixed& p : programs) {
    SCOPED_TRACE(p.what);
    for (const auto& [name, text] : p.files) {
      fs::create_directories((dir_ / name).parent_path());
      std::ofstream(dir_ / name) << text;
    }
    std::string ours, theirs;
    ASSERT_TRUE(assemble_titled(p.what, p.text, ours, theirs));
    EXPECT_EQ(ours, theirs);
  }
}

// Sources as they are written for ACME, unchanged (code on the first line,
// page zero chosen by value), through tavro-asm --acme: a BASIC line that
// starts the program, macros with local and by-reference parameters, a
// wait loop, one-line blocks, sprite data in "." and "#", conversion and
// XOR settings, and a later segment.
TEST_F(AcmeDifferential, AcmeSourcesUnchangedGiveTheSameBytesWithAcmeOption) {
  const char* programs[] = {
      "*=$0801\n"
      "!byte $0c,$08,$0a,$00,$9e,$32,$30,$36,$34,$00,$00,$00\n"
      "*=$0810\n"
      "spr_x = $fb\n"
      "!macro wait {\n"
      "        ldy #0\n"
      "--      dey : bne --\n"
      "}\n"
      "!macro add16 ~res, .a, .b {\n"
      "    !set res = .a + .b\n"
      "}\n"
      "!macro sprite_color .n, .c {\n"
      " lda #.c : sta $d027+.n\n"
      "}\n"
      "        sei : lda #$01 : sta $d015\n"
      "        +sprite_color 0, 7\n"
      "        ldx #0 : stx spr_x\n"
      "-       inc spr_x : lda spr_x : sta $d000\n"
      "        +wait\n"
      "        jmp -\n"
      "!if 1 { !byte 1 } else if 2 { !byte 2 } else { !byte 3 }\n"
      "!for i, 0, 3 { !byte i*2 }\n"
      "+add16 ~sum, 3, 4\n"
      "!byte sum\n"
      "        lda #\"A\"\n"
      "        cmp #\"a\"\n"
      "sprite\n"
      "!byte %........,%########,%.#.#.#.#\n"
      "!8 0xff, &17\n"
      "!xor $ff { !byte 0 }\n"
      "!ct scr { !text \"AbC\" }\n"
      "!text \"AbC\"\n"
      "*=$0900, overlay\n"
      "        nop\n",
      "!to \"ignored.prg\", cbm\n"
      "* = $c000\n"
      "ptr = $fb\n"
      "count = $02\n"
      "        lda #<msg : sta ptr\n"
      "        lda #>msg : sta ptr+1\n"
      "        ldy #0\n"
      "-       lda (ptr),y\n"
      "        beq +\n"
      "        jsr $ffd2\n"
      "        iny\n"
      "        bne -\n"
      "+       inc count\n"
      "        lda count,x\n"
      "        sta later,x\n"
      "        rts\n"
      "msg     !pet \"hello\", 13, 0\n"
      "later   !fill 4, 0\n",
  };
  for (const char* text : programs) {
    SCOPED_TRACE(text);
    std::string ours, theirs;
    ASSERT_TRUE(assemble_both(text, text, ours, theirs, {.args = {"--acme"}}));
    EXPECT_EQ(warnings_, "");
    EXPECT_EQ(ours, theirs);
  }
}

// ACME's library quoting: <name> from the folder the ACME environment
// variable names, for acme and for tavro-asm alike.
TEST_F(AcmeDifferential, LibraryFilesGiveTheSameBytes) {
  fs::create_directories(dir_ / "lib" / "6502");
  std::ofstream(dir_ / "lib" / "6502" / "std.a") << "!macro border C {\n lda #C\n sta $d020\n}\n";
  std::ofstream(dir_ / "lib" / "gfx.bin", std::ios::binary) << "\x01\x02\x03\x04";
  const char* text =
      "* = $c000\n!source <6502/std.a>\n +border 2\n !binary <gfx.bin>, 2, 1\n rts\n";
  std::string ours, theirs;
  ASSERT_TRUE(assemble_both(std::string("; library\n") + text, text, ours, theirs,
                            {.acme_env = "ACME='" + (dir_ / "lib").string() + "' ",
                             .library_dir = (dir_ / "lib").string()}));
  EXPECT_EQ(ours, theirs);
}

// Values as wide as ACME's: each expression's whole 64 bits (high half,
// then low, each fitting !32) as both assemblers compute them, the edge cases of wrapping,
// shifts by 64 or more, powers, division of negatives and comparisons of
// big numbers among them.
TEST_F(AcmeDifferential, WideValuesAreTheSame) {
  const char* expressions[] = {"$80000000>>31",
                               "($7fffffff+1)>>31",
                               "1<<31",
                               "1<<32",
                               "1<<63",
                               "1<<64",
                               "1<<65",
                               "1<<-1",
                               "(1<<63)>>63",
                               "(1<<63)>>>63",
                               "-1>>>1",
                               "-1>>>32",
                               "-1>>>63",
                               "-1>>>64",
                               "-1>>>-1",
                               "-8>>>1",
                               "-8>>1",
                               "-8>>65",
                               "-8>>-63",
                               "-1>>100",
                               "$8000000000000000>>1",
                               "$ffffffff+1",
                               "$ffffffffffffffff",
                               "$1ffffffffffffffff",
                               "$7fffffffffffffff+1",
                               "$10000000000000000",
                               "18446744073709551616",
                               "99999999999999999999",
                               "9223372036854775808",
                               "-(1<<63)",
                               "$7fffffffffffffff*3",
                               "(1<<62)*4",
                               "$123456789*$10000",
                               "2^62",
                               "2^63",
                               "2^64",
                               "(-2)^63",
                               "(-2)^64",
                               "3^40",
                               "3^(1<<62)",
                               "2^1000000000",
                               "0^0",
                               "(-1)^3",
                               "-7 DIV 2",
                               "-7 MOD 2",
                               "7 MOD -2",
                               "-7/2",
                               "-7%2",
                               "-7>>1",
                               "-7>>>1",
                               "$100000000>$ffffffff",
                               "(1<<40)=(1<<40)",
                               "-1<$ffffffff",
                               "(-1>>>1)>0",
                               "(1<<63)<0",
                               "$7fffffffffffffff>-1",
                               "-1=$ffffffffffffffff",
                               "-1=$ffffffff",
                               "<(1<<40)",
                               ">$123456",
                               "^$1234567890",
                               "!0",
                               "5 XOR -1",
                               "NOT $ffffffff",
                               "BIG*BIG",
                               "BIG>>>20"};
  std::string text = "* = $1000\nBIG = 1<<40\n";
  for (const char* e : expressions)
    text += std::string(" !32 (") + e + ")>>>32, (" + e + ") & $ffffffff\n";
  text += " !byte $80000000>>31, ($7fffffff+1)>>31\n";
  text += "!if 1<<32 {\n !byte 1\n}\n!for I, $100000000, $100000001 {\n !8 I-$100000000\n}\n";
  std::string ours, theirs;
  ASSERT_TRUE(assemble_titled("wide values", text, ours, theirs));
  ASSERT_EQ(ours.size(), theirs.size());
  for (std::size_t k = 0; k < std::size(expressions); ++k)
    EXPECT_EQ(ours.substr(2 + 8 * k, 8), theirs.substr(2 + 8 * k, 8)) << expressions[k];
  EXPECT_EQ(ours, theirs);
}

// The example programs that come with ACME (its Debian package puts them
// in its docs), assembled unchanged through tavro-asm --acme: a BCD
// converter with a BASIC stub it includes, and a joystick driver for the
// C64 and the C128 chosen with -D. The examples that need ACME's library
// or its floats are left out.
TEST_F(AcmeDifferential, AcmesOwnExamplesGiveTheSameBytesWithAcmeOption) {
  const fs::path examples = "/usr/share/doc/acme/examples";
  if (!fs::exists(examples / "ddrv.a") || !fs::exists(examples / "c64doubledabble.a"))
    GTEST_SKIP() << "ACME's examples are not in " << examples.string() << ": skipped";
  fs::copy(examples, dir_ / "examples", fs::copy_options::recursive);
  struct Example {
    const char* source;
    const char* define;  // "" for none
  } cases[] = {{"c64doubledabble.a", ""}, {"ddrv.a", "-DSYSTEM=64"}, {"ddrv.a", "-DSYSTEM=128"}};
  for (const Example& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + c.define);
    fs::path folder = dir_ / "examples";
    // Copied beside itself, so that its includes are found as before.
    std::string text = test_support::read_file((folder / c.source).string());
    Setup setup{.args = {"--acme"}, .acme_args = c.define, .folder = folder};
    if (*c.define != '\0') setup.args.emplace_back(c.define);
    std::string ours, theirs;
    ASSERT_TRUE(assemble_both(text, text, ours, theirs, setup));
    EXPECT_EQ(ours, theirs);
  }
}

}  // namespace
}  // namespace tavro::command
