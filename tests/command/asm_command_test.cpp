// tavro-asm end to end on an in-memory disk: exit status, files written,
// diagnostics, and what bad input does.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "command/asm_command.h"
#include "platform/headless/memory_files.h"
#include "platform/host/host_files.h"
#include "tests/support/test_files.h"

namespace tavro::command {
namespace {

using test_support::read_file;

using Args = std::vector<std::string>;

const std::string& opcode_file() {
  static const std::string text = read_file(TAVRO_DATA "/tavro.opc");
  return text;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::size_t count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// A source file: the title line (buffer line 0), then the program.
std::string program(std::initializer_list<std::string_view> lines) {
  std::string text = "; test program\r\n";
  for (auto line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

class AsmCommand : public ::testing::Test {
 protected:
  AsmCommand() { files.files["/usr/share/tavro/tavro.opc"] = opcode_file(); }

  int run(const Args& args) {
    out.str("");
    err.str("");
    AsmEnvironment env{files, data_dirs, out, err};
    return run_asm_command(args, env);
  }

  platform::MemoryFiles files;
  std::vector<std::string> data_dirs = {"/usr/share/tavro"};
  std::ostringstream out, err;
};

TEST_F(AsmCommand, CleanSourceWritesTheObjectAndExitsZero) {
  files.files["x.asm"] = program({"* = $1000", "LOOP LDA #1", " JMP LOOP"});
  ASSERT_EQ(run({"x.asm"}), kExitOk) << err.str();
  EXPECT_EQ(files.files["x.prg"], std::string("\x00\x10\xA9\x01\x4C\x00\x10", 7));
  EXPECT_EQ(err.str(), "");
  const std::string o = out.str();
  EXPECT_NE(o.find("         ***** end of pass 1 \n"), std::string::npos) << o;
  EXPECT_NE(o.find("         ***** end of pass 2 \n"), std::string::npos) << o;
  EXPECT_EQ(count(o, "         first adress : 1000\n"), 2u) << o;
  EXPECT_EQ(count(o, "         last  adress : 1005\n"), 2u) << o;
  EXPECT_NE(o.find("         errors :  0 \n"), std::string::npos) << o;
  EXPECT_NE(o.find("x.prg"), std::string::npos) << o;
}

TEST_F(AsmCommand, ReadsLinuxLineEndsAndTabs) {
  files.files["x.asm"] = "; title\n* = $C000\n\tRTS\n";
  ASSERT_EQ(run({"x.asm"}), kExitOk) << err.str();
  EXPECT_EQ(files.files["x.prg"], std::string("\x00\xC0\x60", 3));
}

TEST_F(AsmCommand, TheTitleLineIsNotAssembled) {
  files.files["x.asm"] = "NOP\r\nRTS\r\n";
  ASSERT_EQ(run({"x.asm"}), kExitOk) << err.str();
  EXPECT_EQ(files.files["x.prg"], std::string("\x00\x00\x60", 3));
}

// An ACME source starts with code: a title line that holds a statement
// is named once on standard error, quiet or not, and the exit status is
// what the assembly makes it.
TEST_F(AsmCommand, ATitleLineThatHoldsCodeIsAWarning) {
  for (const char* title : {"NOP", "*=$1000", "  lda #1 ; the first", "START", "!to \"x.prg\"",
                            "!source \"lib.a\"", "!macro m {"}) {
    files.files["x.asm"] = std::string(title) + "\n* = $1000\n RTS\n";
    ASSERT_EQ(run({"-q", "x.asm"}), kExitOk) << title << "\n" << err.str();
    EXPECT_EQ(err.str(),
              "x.asm:1: warning: the first line is the title and is not assembled (--acme "
              "assembles it)\n")
        << title;
  }
  for (const char* title : {"; a comment", "", "   ", "my intro", "INTRO BY ME"}) {
    files.files["x.asm"] = std::string(title) + "\n* = $1000\n RTS\n";
    ASSERT_EQ(run({"-q", "x.asm"}), kExitOk) << title;
    EXPECT_EQ(err.str(), "") << title;
  }
  files.files["x.asm"] = "lda #1\n LDA #300\n";
  EXPECT_EQ(run({"-q", "x.asm"}), kExitAssemblyErrors);
  EXPECT_EQ(err.str().find("x.asm:1: warning: the first line is the title"), 0u) << err.str();
}

// --acme: the first line is code, page zero is chosen by value from the
// start, and every message names the file's own line.
TEST_F(AsmCommand, AcmeReadsTheFirstLineAndChoosesPageZero) {
  files.files["x.asm"] = "*=$1000\nZP = $FB\n lda ZP\n lda LATER\n sta $D020\nLATER = $FC\n";
  ASSERT_EQ(run({"-q", "--acme", "x.asm"}), kExitOk) << err.str();
  EXPECT_EQ(err.str(), "") << "no title warning";
  // A value known in the first pass takes page zero; a later one cannot.
  EXPECT_EQ(files.files["x.prg"], std::string("\x00\x10\xA5\xFB\xAD\xFC\x00\x8D\x20\xD0", 10));

  files.files["x.asm"] = "* = $1000\n!warn \"here\"\n lda #300\n";
  EXPECT_EQ(run({"-q", "--acme", "x.asm"}), kExitAssemblyErrors);
  EXPECT_EQ(err.str(),
            "x.asm:2: warning: !warn: here\n"
            "x.asm:3: error: Value out of range (0 to 255)\n"
            "tavro-asm: 1 error; x.prg not written\n");

  // Without it the same file starts with a title line, as ever.
  files.files["x.asm"] = "*=$1000\n lda $FB\n";
  ASSERT_EQ(run({"-q", "x.asm"}), kExitOk);
  EXPECT_EQ(files.files["x.prg"], std::string("\x00\x00\xAD\xFB\x00", 5));
}

TEST(DefaultObjectName, ReplacesTheExtensionOfTheFileName) {
  struct Case {
    std::string source, object;
  } cases[] = {
      {"x.asm", "x.prg"},           {"x", "x.prg"},
      {"a.b.asm", "a.b.prg"},       {"/home/me/x.s", "/home/me/x.prg"},
      {"dir.v2/x", "dir.v2/x.prg"}, {"dir.v2/x.asm", "dir.v2/x.prg"},
      {".hidden", ".hidden.prg"},   {"dir/.asm", "dir/.asm.prg"},
  };
  for (const Case& c : cases) EXPECT_EQ(default_object_name(c.source), c.object) << c.source;
}

TEST_F(AsmCommand, ObjectGoesBesideTheSourceOrWhereOTells) {
  files.files["src.d/x.asm"] = program({"RTS"});
  ASSERT_EQ(run({"src.d/x.asm"}), kExitOk) << err.str();
  EXPECT_EQ(files.files.count("src.d/x.prg"), 1u);

  ASSERT_EQ(run({"-o", "out/y.bin", "src.d/x.asm"}), kExitOk) << err.str();
  EXPECT_EQ(files.files["out/y.bin"], std::string("\x00\x00\x60", 3));
}

// !TO names the object file and its format unless -o names one; !SL
// writes ACME's symbol list.
TEST_F(AsmCommand, ToAndSlInTheSourceNameTheOutputs) {
  struct Case {
    std::vector<std::string> args;
    std::string to;       // the !TO line
    std::string written;  // the file that gets the object
    std::string bytes;
  } cases[] = {
      {{"x.asm"}, "!TO \"out.bin\", plain", "out.bin", std::string("\xEA\x60", 2)},
      {{"x.asm"}, "!to \"out.prg\", CBM", "out.prg", std::string("\x00\x10\xEA\x60", 4)},
      {{"x.asm"}, "!to \"out.prg\"", "out.prg", std::string("\x00\x10\xEA\x60", 4)},
      {{"-o", "o.prg", "x.asm"},
       "!TO \"out.bin\", plain",
       "o.prg",
       std::string("\x00\x10\xEA\x60", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    files.files.erase(c.written);
    files.files["x.asm"] = program({c.to, "* = $1000", "START NOP", "NEG = -2", " RTS"});
    ASSERT_EQ(run(c.args), kExitOk) << err.str();
    EXPECT_EQ(files.files[c.written], c.bytes);
    EXPECT_EQ(files.files.count("x.prg"), 0u);
  }
  files.files["x.asm"] = program({"!SL \"syms.a\"", "* = $1000", "START NOP", "NEG = -2"});
  ASSERT_EQ(run({"x.asm"}), kExitOk) << err.str();
  EXPECT_EQ(files.files["syms.a"], "\tSTART\t= $1000\n\tNEG\t= $fffffffe\n");
}

TEST_F(AsmCommand, ToAndSlFaultsAreErrorsAndNeverOverwriteTheSource) {
  files.files["x.asm"] = program({"!TO \"o.bin\", apple", "!SL", "!TO \"o.bin\" x"});
  EXPECT_EQ(run({"x.asm"}), kExitAssemblyErrors);
  EXPECT_NE(err.str().find("x.asm:2: error: unknown output format (cbm or plain)"),
            std::string::npos)
      << err.str();
  EXPECT_NE(err.str().find("x.asm:3: error: file name missing"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("x.asm:4: error: nothing may follow the file name"), std::string::npos)
      << err.str();
  for (const char* line : {"!TO \"x.asm\"", "!SL \"x.asm\""}) {
    std::string source = program({line, " RTS"});
    files.files["x.asm"] = source;
    EXPECT_EQ(run({"x.asm"}), kExitUnusable) << line;
    EXPECT_EQ(files.files["x.asm"], source) << line;
  }
}

// !WARN goes to standard error with its line, quiet or not, and the
// program is written.
TEST_F(AsmCommand, WarnNamesItsLineAndGoesOn) {
  files.files["x.asm"] = program({"* = $1000", " !WARN \"at \", *", " RTS"});
  ASSERT_EQ(run({"-q", "x.asm"}), kExitOk) << err.str();
  EXPECT_EQ(err.str(), "x.asm:3: warning: !warn: at 4096 (0x1000)\n");
  EXPECT_EQ(files.files["x.prg"], std::string("\x00\x10\x60", 3));
}

TEST_F(AsmCommand, QuietPrintsErrorsOnly) {
  files.files["x.asm"] = program({"RTS"});
  ASSERT_EQ(run({"-q", "x.asm"}), kExitOk);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(files.files.count("x.prg"), 1u);

  files.files["x.asm"] = program({"JMP NOWHERE"});
  ASSERT_EQ(run({"x.asm", "-q"}), kExitAssemblyErrors);
  EXPECT_EQ(out.str(), "");
  EXPECT_NE(err.str().find("x.asm:2: error: undefined label\n"), std::string::npos) << err.str();
}

// Diagnostics name the file's own line: its first line is buffer line 0.
TEST_F(AsmCommand, ErrorsNameTheFileLine) {
  files.files["x.asm"] = program({"NOP", "", "JMP NOWHERE"});
  files.files["x.prg"] = "older object";
  ASSERT_EQ(run({"x.asm"}), kExitAssemblyErrors);
  std::vector<std::string> diagnostics;
  for (const std::string& line : split_lines(err.str()))
    if (line.find(": error: ") != std::string::npos) diagnostics.push_back(line);
  EXPECT_EQ(diagnostics, (std::vector<std::string>{"x.asm:4: error: undefined label"}))
      << err.str();
  EXPECT_NE(out.str().find("00003  JMP NOWHERE\nundefined label\n"), std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("         errors :  1 \n"), std::string::npos) << out.str();
  // Nothing written: the older object stays as it was.
  EXPECT_EQ(files.files["x.prg"], "older object");
}

// Errors found in both passes are listed once, every kind of them.
TEST_F(AsmCommand, EachErrorIsListedOnce) {
  struct Case {
    std::string line, diagnostic;
  } cases[] = {
      {"LDA (1", "x.asm:2: error: ) missing"},
      {"STX $10,X", "x.asm:2: error: Addressing mode not available"},
      {"L NOP", "x.asm:3: error: Duplicate label."},
      {"LOOP FOO", "x.asm:2: error: illegal mnemonic"},
      {"1LOOP NOP", "x.asm:2: error: illegal pseudo-op"},
      {"LDA #300", "x.asm:2: error: Value out of range (0 to 255)"},
  };
  for (const Case& c : cases) {
    std::string text = c.line == "L NOP" ? program({"L NOP", "L NOP"}) : program({c.line});
    files.files["x.asm"] = text;
    EXPECT_EQ(run({"x.asm"}), kExitAssemblyErrors) << c.line;
    EXPECT_EQ(count(err.str(), c.diagnostic + "\n"), 1u) << c.line << "\n" << err.str();
    std::vector<std::string> lines = split_lines(err.str());
    for (std::size_t i = 0; i < lines.size(); ++i)
      for (std::size_t j = i + 1; j < lines.size(); ++j) EXPECT_NE(lines[i], lines[j]) << c.line;
  }
}

// Every faulty line of the file once, in order, with its first message;
// the summary counts those lines. The transcript on standard output stays
// that of the assembly screen, which stops at a pass's first error.
TEST_F(AsmCommand, EveryFaultyLineIsNamedOnceInOrder) {
  files.files["x.asm"] = program({"* = $C000", " LDA #$1G", " JMP LATER", "LOOP FOO", " LDA (10",
                                  "START NOP", "START NOP", " STA #1", "LATER RTS",
                                  " LDA #NOWHERE"});
  files.files["x.prg"] = "older object";
  ASSERT_EQ(run({"x.asm"}), kExitAssemblyErrors);
  EXPECT_EQ(err.str(),
            "x.asm:3: error: bad number\n"
            "x.asm:5: error: illegal mnemonic\n"
            "x.asm:6: error: ) missing\n"
            "x.asm:8: error: Duplicate label.\n"
            "x.asm:9: error: Addressing mode not available\n"
            "x.asm:11: error: undefined label\n"
            "tavro-asm: 6 errors; x.prg not written\n");
  // The transcript: each pass ends at line 2, the first faulty one (one error each).
  EXPECT_EQ(count(out.str(), "00002  LDA #$1G\nERROR: bad number\n"), 2u) << out.str();
  EXPECT_EQ(out.str().find("00004"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("         errors :  2 \n"), std::string::npos) << out.str();
  EXPECT_EQ(files.files["x.prg"], "older object");
}

// A fault that leaves a line without its bytes does not shift the labels
// after it: the lines below are not named for it.
TEST_F(AsmCommand, OneFaultDoesNotNameTheLinesAfterIt) {
  files.files["x.asm"] = program({"* = $C000", " LDA #300", " BNE FAR", "L1 NOP", " JMP L1",
                                  "FAR = $D000", "L2 RTS", " JMP L2"});
  ASSERT_EQ(run({"x.asm", "-q"}), kExitAssemblyErrors);
  EXPECT_EQ(err.str(),
            "x.asm:3: error: Value out of range (0 to 255)\n"
            "x.asm:4: error: Branch out of range\n"
            "tavro-asm: 2 errors; x.prg not written\n");
}

TEST_F(AsmCommand, LabelsFileInViceFormat) {
  files.files["x.asm"] = program(
      {"CHROUT = $FFD2", "* = $1000", "LOOP JSR CHROUT", " BNE LOOP", "END RTS"});
  ASSERT_EQ(run({"x.asm", "--labels", "x.lbl"}), kExitOk) << err.str();
  EXPECT_EQ(files.files["x.lbl"], "al C:FFD2 .CHROUT\nal C:1000 .LOOP\nal C:1005 .END\n");
}

TEST_F(AsmCommand, LabelsFileNamesEachSymbolWhole) {
  files.files["x.asm"] = program(
      {"* = $C000", "PLAYERSPRITEXPOSITIONLOW NOP", "PLAYERSPRITEXPOSITIONHIGH RTS"});
  ASSERT_EQ(run({"x.asm", "--labels", "x.lbl"}), kExitOk) << err.str();
  EXPECT_EQ(files.files["x.lbl"],
            "al C:C000 .PLAYERSPRITEXPOSITIONLOW\nal C:C001 .PLAYERSPRITEXPOSITIONHIGH\n");
}

TEST_F(AsmCommand, LabelsFileNamesLocalsByTheirScope) {
  files.files["x.asm"] = program(
      {"* = $1000", ".l NOP", "!zone", ".l NOP", "MAIN NOP", "@x NOP", "- BNE -", "+ RTS"});
  ASSERT_EQ(run({"x.asm", "--labels", "x.lbl"}), kExitOk) << err.str();
  EXPECT_EQ(files.files["x.lbl"],
            "al C:1000 .zone0_l\nal C:1001 .zone1_l\nal C:1002 .MAIN\nal C:1003 .MAIN_x\n");
}

TEST_F(AsmCommand, ListingShowsAddressBytesAndSourceLine) {
  files.files["x.asm"] = program(
      {"* = $1000", "; a comment", "LOOP LDA #1", " STA $D020", " JMP LOOP"});
  ASSERT_EQ(run({"x.asm", "--list", "x.lst"}), kExitOk) << err.str();
  EXPECT_EQ(files.files["x.lst"],
            "                * = $1000\n"
            "                ; a comment\n"
            "1000  A9 01     LOOP LDA #1\n"
            "1002  8D 20 D0   STA $D020\n"
            "1005  4C 00 10   JMP LOOP\n");
}

// Origins that leave a gap and go back below the first: the program file
// runs from the lowest address to the highest, and the listing and the
// label file give the addresses the bytes load at.
TEST_F(AsmCommand, OriginsPlaceTheBytesAndTheListingFollows) {
  files.files["x.asm"] = program(
      {"* = $C000", "START JMP LATER", "* = $C005", "LATER RTS", "* = $BFFE", "LOW NOP"});
  ASSERT_EQ(run({"x.asm", "--list", "x.lst", "--labels", "x.lbl"}), kExitOk) << err.str();
  EXPECT_EQ(files.files["x.prg"], std::string("\xFE\xBF\xEA\x00\x4C\x05\xC0\x00\x00\x60", 10));
  EXPECT_NE(out.str().find("tavro-asm: wrote x.prg (8 bytes at $BFFE)"), std::string::npos)
      << out.str();
  EXPECT_EQ(files.files["x.lst"],
            "                * = $C000\n"
            "C000  4C 05 C0  START JMP LATER\n"
            "                * = $C005\n"
            "C005  60        LATER RTS\n"
            "                * = $BFFE\n"
            "BFFE  EA        LOW NOP\n");
  EXPECT_EQ(files.files["x.lbl"], "al C:C000 .START\nal C:C005 .LATER\nal C:BFFE .LOW\n");
}

TEST_F(AsmCommand, ListingPutsLongDataOverSeveralLines) {
  files.files["x.asm"] = program({"* = $1000", "T !BYTE 1,2,3,4,5,6,7", " !WORD T", " RTS"});
  ASSERT_EQ(run({"x.asm", "--list", "x.lst", "--labels", "x.lbl"}), kExitOk) << err.str();
  EXPECT_EQ(files.files["x.lst"],
            "                * = $1000\n"
            "1000  01 02 03  T !BYTE 1,2,3,4,5,6,7\n"
            "1003  04 05 06\n"
            "1006  07\n"
            "1007  00 10      !WORD T\n"
            "1009  60         RTS\n");
  EXPECT_EQ(files.files["x.lbl"], "al C:1000 .T\n");
  EXPECT_EQ(files.files["x.prg"],
            std::string("\x00\x10\x01\x02\x03\x04\x05\x06\x07\x00\x10\x60", 12));
}

TEST_F(AsmCommand, UnusableSourceIsOneLineAndExitTwo) {
  files.files["locked.asm"] = program({"RTS"});
  files.unreadable.insert("locked.asm");
  for (const std::string name : {"missing.asm", "locked.asm"}) {
    EXPECT_EQ(run({name}), kExitUnusable) << name;
    std::vector<std::string> lines = split_lines(err.str());
    ASSERT_EQ(lines.size(), 1u) << err.str();
    EXPECT_EQ(lines[0].rfind("tavro-asm: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(name), std::string::npos) << lines[0];
  }
  EXPECT_EQ(files.files.count("missing.prg"), 0u);
  EXPECT_EQ(files.files.count("locked.prg"), 0u);
}

TEST_F(AsmCommand, UnwritableObjectIsExitTwoAndNothingWritten) {
  files.files["x.asm"] = program({"RTS"});
  files.unwritable.insert("x.prg");
  EXPECT_EQ(run({"x.asm", "--labels", "x.lbl"}), kExitUnusable);
  EXPECT_EQ(files.files.count("x.prg"), 0u);
  EXPECT_EQ(files.files.count("x.lbl"), 0u);
  std::vector<std::string> lines = split_lines(err.str());
  ASSERT_EQ(lines.size(), 1u) << err.str();
  EXPECT_EQ(lines[0], "tavro-asm: cannot write x.prg: permission denied");
}

TEST_F(AsmCommand, BadOptionsAreExitTwo) {
  files.files["x.asm"] = program({"RTS"});
  const Args cases[] = {
      {},
      {"-x", "x.asm"},
      {"x.asm", "-o"},
      {"x.asm", "-o", ""},
      {"x.asm", "--labels"},
      {"x.asm", "--list"},
      {"x.asm", "y.asm"},
      {"--output=x.prg", "x.asm"},
  };
  for (const Args& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += "[" + a + "]";
    EXPECT_EQ(run(args), kExitUnusable) << shown;
    EXPECT_EQ(err.str().rfind("tavro-asm: ", 0), 0u) << shown << "\n" << err.str();
    EXPECT_EQ(out.str(), "") << shown;
  }
  EXPECT_EQ(files.files.count("x.prg"), 0u);
}

// -D NAME=VALUE (or -DNAME=VALUE) defines a symbol before the first pass.
TEST_F(AsmCommand, DefinedSymbolsReachTheSource) {
  files.files["x.asm"] = program({"* = BASE", " LDA #COLOUR", " STA $D020", " JMP BASE"});
  struct Case {
    Args args;
    std::string object;
  } cases[] = {
      {{"-D", "BASE=$C000", "-DCOLOUR=5"},
       std::string("\x00\xC0\xA9\x05\x8D\x20\xD0\x4C\x00\xC0", 10)},
      {{"-DBASE=4096", "-D", "COLOUR=$ff"},
       std::string("\x00\x10\xA9\xFF\x8D\x20\xD0\x4C\x00\x10", 10)},
      // ACME's spellings, a sign, and values past a word as the source has them.
      {{"-DBASE=0x1000", "-DCOLOUR=%..#.#"},
       std::string("\x00\x10\xA9\x05\x8D\x20\xD0\x4C\x00\x10", 10)},
      {{"-DBASE=&10000", "-DCOLOUR=-1"},
       std::string("\x00\x10\xA9\xFF\x8D\x20\xD0\x4C\x00\x10", 10)},
      // A later definition of a name wins, as with ACME.
      {{"-DCOLOUR=1", "-DBASE=$0801", "-DCOLOUR=2"},
       std::string("\x01\x08\xA9\x02\x8D\x20\xD0\x4C\x01\x08", 10)},
  };
  for (const Case& c : cases) {
    Args args = {"x.asm", "--labels", "x.lbl"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(run(args), kExitOk) << c.args[0] << "\n" << err.str();
    EXPECT_EQ(files.files["x.prg"], c.object) << c.args[0];
  }
  // The defined symbols are in the label file, first, in order of mention.
  EXPECT_EQ(files.files["x.lbl"], "al C:0002 .COLOUR\nal C:0801 .BASE\n");
}

TEST_F(AsmCommand, DefinedSymbolTheSourceDefinesAgainIsADuplicate) {
  files.files["x.asm"] = program({"* = $1000", "COLOUR = 7", " LDA #COLOUR"});
  EXPECT_EQ(run({"x.asm", "-DCOLOUR=5"}), kExitAssemblyErrors);
  EXPECT_NE(err.str().find("x.asm:3: error: Duplicate label."), std::string::npos) << err.str();
  EXPECT_EQ(files.files.count("x.prg"), 0u);
}

// Standard error names each faulty line: a defined symbol is no fault,
// code before the first origin is, once a line.
TEST_F(AsmCommand, FaultyLinesAreNamedWithTheDefinedSymbolsKnown) {
  files.files["x.asm"] = program(
      {" NOP", " LDA #COLOUR", "* = $1000", " LDA #COLOUR", " JMP NOWHERE"});
  EXPECT_EQ(run({"x.asm", "-DCOLOUR=5"}), kExitAssemblyErrors);
  EXPECT_EQ(err.str(),
            "x.asm:2: error: Code before the first origin (* = address)\n"
            "x.asm:3: error: Code before the first origin (* = address)\n"
            "x.asm:6: error: undefined label\n"
            "tavro-asm: 3 errors; x.prg not written\n");
}

TEST_F(AsmCommand, BadDefinitionIsExitTwoAndSaysWhy) {
  files.files["x.asm"] = program({"RTS"});
  struct Case {
    Args args;
    std::string said;
  } cases[] = {
      {{"-D"}, "option -D needs NAME=VALUE"},
      {{"-D", ""}, "option -D needs NAME=VALUE"},
      {{"-DCOLOUR"}, "-D COLOUR: NAME=VALUE expected"},
      {{"-D", "=5"}, "-D =5: the name begins with a letter or _"},
      {{"-D1X=5"}, "-D 1X=5: the name begins with a letter or _"},
      {{"-DA-B=5"}, "-D A-B=5: the name begins"},
      {{"-DX="},
       "-D X=: the value is a number: decimal, $ or 0x hexadecimal, % or 0b binary, & octal, "
       "maybe after -"},
      {{"-DX=$"}, "-D X=$: the value is a number"},
      {{"-DX=abc"}, "-D X=abc: the value is a number"},
      {{"-DX=5x"}, "-D X=5x: the value is a number"},
      {{"-DX=--1"}, "-D X=--1: the value is a number"},
      {{"-DX=1+2"}, "-D X=1+2: the value is a number"},
      {{"-DX=5&3"}, "-D X=5&3: the value is a number"},
      {{"-DX=0x"}, "-D X=0x: the value is a number"},
      {{"-DX=Y"}, "-D X=Y: the value is a number"},
  };
  for (const Case& c : cases) {
    Args args = {"x.asm"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(run(args), kExitUnusable) << c.said;
    EXPECT_EQ(err.str().rfind("tavro-asm: " + c.said, 0), 0u) << err.str();
    EXPECT_EQ(out.str(), "") << c.said;
  }
  EXPECT_EQ(files.files.count("x.prg"), 0u);
  // The greatest values are numbers still.
  for (const char* edge : {"-DX=65535", "-DX=$FFFF", "-DX=0", "-D_=$0"}) {
    EXPECT_EQ(run({"x.asm", edge}), kExitOk) << edge << "\n" << err.str();
  }
}

TEST_F(AsmCommand, HelpPrintsTheUsage) {
  EXPECT_EQ(run({"--help"}), kExitOk);
  EXPECT_EQ(out.str().rfind("usage: tavro-asm SOURCE", 0), 0u) << out.str();
  EXPECT_EQ(err.str(), "");
}

TEST_F(AsmCommand, HelpAndManualPageNameTheLanguageDescription) {
  EXPECT_EQ(run({"--help"}), kExitOk);
  EXPECT_NE(out.str().find("docs/language.md"), std::string::npos) << out.str();
  EXPECT_NE(read_file(TAVRO_DATA "/../man/tavro-asm.1").find("docs/language.md"),
            std::string::npos);
  EXPECT_NE(read_file(TAVRO_DATA "/../docs/language.md").find("# The TAVRO source language"),
            std::string::npos);
}

// Every option the parser takes is explained, and the text fits a terminal.
TEST_F(AsmCommand, HelpExplainsEveryOption) {
  for (const char* flag : {"--help", "-h"}) {
    ASSERT_EQ(run({flag}), kExitOk) << flag;
    const std::string help = out.str();
    EXPECT_EQ(err.str(), "") << flag;
    for (const char* option : {"\n  -o OBJECT ", "\n  -D NAME=VALUE ", "\n  --labels FILE ",
                               "\n  --list FILE ", "\n  -q, --quiet ", "\n  -h, --help "}) {
      EXPECT_NE(help.find(option), std::string::npos) << flag << " lacks" << option << "\n" << help;
    }
    EXPECT_NE(help.find("Exit status"), std::string::npos) << help;
    for (const std::string& line : split_lines(help)) EXPECT_LE(line.size(), 80u) << line;
  }
}

TEST_F(AsmCommand, NoOutputMayOverwriteTheSource) {
  const std::string text = program({"RTS"});
  files.files["x.asm"] = text;
  files.files["x.prg"] = text;
  const Args cases[] = {
      {"x.asm", "-o", "x.asm"},     {"x.asm", "--labels", "x.asm"},
      {"x.asm", "--list", "x.asm"}, {"x.prg"},  // the default object name is the source itself
      {"x.asm", "-o", "./x.asm"},
  };
  for (const Args& args : cases) {
    EXPECT_EQ(run(args), kExitUnusable) << args.back();
    EXPECT_NE(err.str().find("overwrite"), std::string::npos) << err.str();
  }
  EXPECT_EQ(files.files["x.asm"], text);
  EXPECT_EQ(files.files["x.prg"], text);
}

TEST_F(AsmCommand, MissingOpcodeFileSaysWhereItLooked) {
  files.files.erase("/usr/share/tavro/tavro.opc");
  files.files["x.asm"] = program({"RTS"});
  EXPECT_EQ(run({"x.asm"}), kExitUnusable);
  std::vector<std::string> lines = split_lines(err.str());
  ASSERT_EQ(lines.size(), 1u) << err.str();
  EXPECT_NE(lines[0].find("tavro.opc"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("/usr/share/tavro"), std::string::npos) << lines[0];
  EXPECT_EQ(files.files.count("x.prg"), 0u);
}

TEST_F(AsmCommand, OpcodeFileInTheCurrentDirectoryComesFirst) {
  files.files["tavro.opc"] = "EA RTS\n";  // a table of one, with RTS spelled as $EA
  files.files["x.asm"] = program({"RTS"});
  ASSERT_EQ(run({"x.asm"}), kExitOk) << err.str();
  EXPECT_EQ(files.files["x.prg"], std::string("\x00\x00\xEA", 3));
}

// Bad input of every kind ends with a clear exit status, never a crash or a
// hang, and a rejected assembly writes no object.
TEST_F(AsmCommand, BinaryGarbage) {
  std::mt19937 random(64);
  std::string garbage;
  for (int i = 0; i < 65536; ++i) garbage.push_back(static_cast<char>(random() & 0xFF));
  files.files["x.asm"] = garbage;
  int status = run({"x.asm"});
  EXPECT_TRUE(status == kExitOk || status == kExitAssemblyErrors) << status;
  if (status == kExitAssemblyErrors) {
    EXPECT_EQ(files.files.count("x.prg"), 0u);
    EXPECT_NE(err.str().find("x.asm:"), std::string::npos) << err.str().substr(0, 500);
  }
}

TEST_F(AsmCommand, NulBytesInALine) {
  files.files["x.asm"] = "; title\r\n" + std::string("\0\0NOP", 5) + "\r\nRTS\r\n";
  EXPECT_EQ(run({"x.asm"}), kExitAssemblyErrors);
  EXPECT_NE(err.str().find("x.asm:2: error: illegal pseudo-op"), std::string::npos) << err.str();
  EXPECT_EQ(files.files.count("x.prg"), 0u);

  files.files["x.asm"] = "; title\r\n" + std::string("NOP ;\0comment", 13) + "\r\n";
  EXPECT_EQ(run({"x.asm"}), kExitOk) << err.str();
}

// What reaches stderr for the lines that once printed freed bytes, an empty
// message or a raw control byte.
TEST_F(AsmCommand, EveryDiagnosticHasReadableWords) {
  struct Case {
    std::string source;
    std::string diagnostic;
  } cases[] = {
      // A line is named once, with its first message: the operand's.
      {program({"A~ = A~"}), "x.asm:2: error: bad character `~'\n"},
      {program({"SPRITE_POINTER_BASE = SPRITE_POINTER_BASE_ADDR"}),
       "x.asm:2: error: undefined label\n"},
      {program({" LDA #A", "A = B", "B = 5"}), "x.asm:2: error: label has no value yet\n"},
      {program({"* = 99999999999", " LDA #1"}),
       "x.asm:2: error: Origin out of range (0 to 65535)\n"},
      {program({" LDA " + std::string(1, '\0') + std::string(1, '\x01')}),
       "x.asm:2: error: Bad character `^@'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.diagnostic);
    files.files["x.asm"] = c.source;
    EXPECT_EQ(run({"x.asm"}), kExitAssemblyErrors);
    EXPECT_NE(err.str().find(c.diagnostic), std::string::npos) << err.str();
    EXPECT_EQ(err.str().find(": error: \n"), std::string::npos) << err.str();
    for (const std::string& text : {out.str(), err.str()}) {
      for (char ch : text) {
        if (ch != '\n') {
          EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << text;
        }
      }
    }
  }
}

TEST_F(AsmCommand, LinesOfOneMegabyte) {
  const std::string mb(1 << 20, 'A');
  struct Case {
    std::string line;
    int status;
  } cases[] = {
      {"NOP ;" + mb, kExitOk},             // a long comment
      {mb + " NOP", kExitOk},              // a long label, kept whole
      {"JMP " + mb, kExitAssemblyErrors},  // a long undefined name
      // A long number: its digits wrap past 64 bits as ACME's do (ten to
      // the 2^20 is 0 modulo 2^64, so this is -1), and one that runs into
      // a letter is a bad number.
      {"LDA #" + std::string(1 << 20, '9'), kExitOk},
      {"LDA #" + std::string(1 << 20, '9') + "Z", kExitAssemblyErrors},
      {"LDA " + std::string(1 << 20, ' '), kExitAssemblyErrors},  // blanks as operand
      {"NOP " + mb, kExitAssemblyErrors},                         // an operand NOP cannot take
  };
  for (const Case& c : cases) {
    files.files.erase("x.prg");
    files.files["x.asm"] = program({c.line});
    EXPECT_EQ(run({"x.asm"}), c.status) << c.line.substr(0, 12);
    EXPECT_EQ(files.files.count("x.prg"), c.status == kExitOk ? 1u : 0u) << c.line.substr(0, 12);
  }
}

TEST_F(AsmCommand, HundredThousandLines) {
  std::string text = "; title\n";
  for (int i = 0; i < 100000; ++i) text += i % 2 ? "; comment\n" : "\n";
  text += "RTS\n";
  files.files["x.asm"] = text;
  ASSERT_EQ(run({"x.asm"}), kExitOk) << err.str();
  EXPECT_EQ(files.files["x.prg"], std::string("\x00\x00\x60", 3));

  // 100000 one-byte instructions from $0000 fill memory after 65536 of them.
  text = "; title\n";
  for (int i = 0; i < 100000; ++i) text += "NOP\n";
  files.files["x.asm"] = text;
  files.files.erase("x.prg");
  EXPECT_EQ(run({"x.asm"}), kExitAssemblyErrors);
  EXPECT_NE(err.str().find("x.asm:65538: error: Code runs past the end of memory ($FFFF)\n"),
            std::string::npos)
      << err.str();
  EXPECT_EQ(files.files.count("x.prg"), 0u);
}

// The real disk: an object in a directory that does not exist.
TEST(AsmCommandOnDisk, ObjectInAMissingDirectoryIsExitTwo) {
  char dir_template[] = "/tmp/tavro-asm-test-XXXXXX";
  ASSERT_NE(::mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  const std::string src = dir + "/x.asm";
  { std::ofstream(src, std::ios::binary) << "; title\r\nRTS\r\n"; }
  platform::HostFiles files;
  std::ostringstream out, err;
  AsmEnvironment env{files, {TAVRO_DATA}, out, err};
  EXPECT_EQ(run_asm_command({src, "-o", dir + "/no/such/dir/x.prg"}, env), kExitUnusable);
  EXPECT_EQ(split_lines(err.str()).size(), 1u) << err.str();

  EXPECT_EQ(run_asm_command({src}, env), kExitOk) << err.str();
  EXPECT_EQ(read_file(dir + "/x.prg"), std::string("\x00\x00\x60", 3));
  ::unlink((dir + "/x.prg").c_str());
  ::unlink(src.c_str());
  ::rmdir(dir.c_str());
}

// On the real disk an output can name the source, or another output, under
// another spelling: refused before anything is written.
struct SameFileCase {
  const char* name;
  Args args;  // run in a directory holding x.asm and link.asm -> x.asm
};

class SameFileOnDisk : public ::testing::TestWithParam<SameFileCase> {};

TEST_P(SameFileOnDisk, IsExitTwoAndLeavesTheSource) {
  char dir_template[] = "/tmp/tavro-asm-test-XXXXXX";
  ASSERT_NE(::mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  const std::string source = program({"RTS"});
  { std::ofstream(dir + "/x.asm", std::ios::binary) << source; }
  ASSERT_EQ(::symlink("x.asm", (dir + "/link.asm").c_str()), 0);
  char old_cwd[4096];
  ASSERT_NE(::getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(::chdir(dir.c_str()), 0);

  Args args;
  for (const std::string& a : GetParam().args) args.push_back(a == "ABS" ? dir + "/x.asm" : a);
  platform::HostFiles files;
  std::ostringstream out, err;
  AsmEnvironment env{files, {TAVRO_DATA}, out, err};
  int status = run_asm_command(args, env);
  ASSERT_EQ(::chdir(old_cwd), 0);

  EXPECT_EQ(status, kExitUnusable);
  std::vector<std::string> lines = split_lines(err.str());
  ASSERT_EQ(lines.size(), 1u) << err.str();
  EXPECT_TRUE(lines[0].find("overwrite the source") != std::string::npos ||
              lines[0].find("are the same file") != std::string::npos)
      << lines[0];
  EXPECT_EQ(read_file(dir + "/x.asm"), source);
  struct stat st {};
  EXPECT_NE(::stat((dir + "/x.prg").c_str(), &st), 0) << "nothing is written";
  EXPECT_NE(::stat((dir + "/a").c_str(), &st), 0) << "nothing is written";
  (void)!std::system(("rm -rf '" + dir + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(
    AsmCommand, SameFileOnDisk,
    ::testing::Values(SameFileCase{"same_spelling", {"x.asm", "-o", "x.asm"}},
                      SameFileCase{"dot_slash", {"x.asm", "-o", "./x.asm"}},
                      SameFileCase{"absolute", {"x.asm", "--list", "ABS"}},
                      SameFileCase{"source_absolute_output_relative", {"ABS", "--labels", "x.asm"}},
                      SameFileCase{"symlink_to_the_source", {"x.asm", "-o", "link.asm"}},
                      SameFileCase{"source_through_a_link", {"link.asm", "--list", "x.asm"}},
                      SameFileCase{"two_outputs_equal", {"x.asm", "-o", "a", "--labels", "a"}},
                      SameFileCase{"two_new_outputs_spelt_apart",
                                   {"x.asm", "-o", "a", "--list", "./a"}}),
    [](const auto& p) { return std::string(p.param.name); });

// Devices are written into: the same one may take two outputs.
TEST(AsmCommandOnDisk, DevNullTakesEveryOutputAndStaysADevice) {
  char dir_template[] = "/tmp/tavro-asm-test-XXXXXX";
  ASSERT_NE(::mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  { std::ofstream(dir + "/x.asm", std::ios::binary) << program({"RTS"}); }
  platform::HostFiles files;
  std::ostringstream out, err;
  AsmEnvironment env{files, {TAVRO_DATA}, out, err};
  EXPECT_EQ(run_asm_command({dir + "/x.asm", "-o", "/dev/null", "--labels", "/dev/null", "--list",
                             "/dev/null"},
                            env),
            kExitOk)
      << err.str();
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  (void)!std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
}  // namespace tavro::command
