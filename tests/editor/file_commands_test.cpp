// Loading and saving under a typed name.
#include <gtest/gtest.h>

#include "editor/file_commands.h"
#include "editor/screen_drawing.h"
#include "harness.h"

namespace tavro::editor {
namespace {

using harness::Harness;
using harness::padded;
using harness::read_file;

TEST(NamePrompt, EnterRightAfterThePromptLeavesTheCommand) {
  Harness h;
  h.ed.TEXT[1] = "kept";
  h.command_then("l", "\r");
  EXPECT_EQ(h.ed.BARMESS, "Load: ");
  EXPECT_EQ(h.ed.TEXT[1], "kept");
  h.command_then("s", "\r");
  EXPECT_EQ(h.files.files.size(), 1u) << "nothing saved";
}

TEST(NamePrompt, AcceptsNameCharactersOnlyAndKeepsThePrompt) {
  struct Case {
    std::string typed;
    std::string bar;
  };
  for (const auto& c : {Case{"\b", "save: "}, Case{"a- _b.S\\x/y", "save: a-_b.S\\x/y"},
                        Case{"a- _b.S\\x/y\b", "save: a-_b.S\\x/"},
                        Case{"~/my_prog-2+b,c.asm", "save: ~/my_prog-2+b,c.asm"}}) {
    Harness h;  // the script ends inside the prompt
    h.command_then("s", c.typed);
    EXPECT_EQ(h.ed.BARMESS, c.bar);
    EXPECT_EQ(h.screen.row_text(24).substr(0, c.bar.size() + 1), c.bar + " ")
        << "a removed character is blanked";
    EXPECT_EQ(h.screen.cursor().row, 24);
    EXPECT_EQ(h.screen.cursor().column, static_cast<int>(c.bar.size()) + 1);
  }
}

// A key that cannot be part of a name is refused where the user sees it,
// on the status line, until the next key; the name goes on as it was.
TEST(NamePrompt, ARefusedKeySaysSo) {
  struct Case {
    std::string key;
    std::string says;
  };
  for (const Case& c :
       {Case{" ", "a blank cannot be part of a name"}, Case{"?", "\"?\" cannot be part of a name"},
        Case{"*", "\"*\" cannot be part of a name"},
        Case{"\x1b", "that key cannot be part of a name"},
        Case{harness::key(platform::scan::kUp), "that key cannot be part of a name"}}) {
    for (bool next_key : {false, true}) {
      Harness h;  // the script ends inside the prompt
      h.keys.type("`sab");
      h.keys.press(c.key);
      if (next_key) h.keys.type("c");
      h.run();
      EXPECT_EQ(h.ed.BARMESS, next_key ? "save: abc" : "save: ab");
      EXPECT_EQ(h.screen.row_text(25), padded(next_key ? status_text(h.ed) : c.says)) << c.key;
    }
  }
}

TEST(NamePrompt, ALongNameComesBackAfterARefusal) {
  const std::string name(50, 'n');
  for (bool next_key : {false, true}) {
    Harness h;
    h.keys.type("`s" + name + "?");
    if (next_key) h.keys.type("m");
    h.run();
    std::string bar = "save: " + name + (next_key ? "m" : "");
    EXPECT_EQ(h.ed.BARMESS, bar);
    if (next_key) {
      EXPECT_EQ(h.screen.row_text(25), padded(bar.substr(40)));
    } else {
      EXPECT_EQ(h.screen.row_text(25), padded("\"?\" cannot be part of a name"));
    }
  }
}

TEST(NamePrompt, AfterARefusalTheStatusLineComesBack) {
  Harness h;
  h.files.files["a.asm"] = "t\r\n";
  h.command_then("l", "a?.asm\r");
  EXPECT_EQ(h.ed.BARMESS, "Load: a.asm");
  EXPECT_EQ(h.screen.row_text(25), padded(status_text(h.ed)));
}

TEST(NamePrompt, ALongNameShowsItsEnd) {
  Harness h;
  std::string name(100, 'n');
  name.back() = 'Z';
  h.command_then("s", name);
  EXPECT_EQ(h.screen.cell(25, 39).ch, 'Z');
  EXPECT_EQ(h.screen.cursor().row, 25);
  EXPECT_EQ(h.screen.cursor().column, 40);
}

TEST(HostPath, MapsSeparatorsAndRefusesDriveLetters) {
  std::string problem;
  EXPECT_EQ(host_path("src\\main.asm", problem), "src/main.asm");
  EXPECT_EQ(host_path("src/main.asm", problem), "src/main.asm");
  EXPECT_TRUE(problem.empty());
  EXPECT_EQ(host_path("C:\\GAME.ASM", problem), "");
  EXPECT_FALSE(problem.empty());
}

TEST(HostPath, ALeadingTildeIsTheHomeFolder) {
  struct Case {
    std::string name;
    std::string path;
  };
  for (const Case& c :
       {Case{"~/src/a.asm", "/home/u/src/a.asm"}, Case{"~", "/home/u"},
        Case{"~\\a.asm", "/home/u/a.asm"}, Case{"a~b.asm", "a~b.asm"}, Case{"~x.asm", "~x.asm"}}) {
    std::string problem;
    EXPECT_EQ(host_path(c.name, problem, "/home/u"), c.path) << c.name;
    EXPECT_TRUE(problem.empty());
  }
  std::string problem;
  EXPECT_EQ(host_path("~/a.asm", problem, ""), "");
  EXPECT_EQ(problem, "no home folder for ~");
}

TEST(Load, NamesWithTheCharactersOfLinuxFileNames) {
  Harness h;
  h.io.home = "/home/u";
  h.files.files["my_prog.asm"] = "t\r\n UNDERSCORE\r\n";
  h.files.files["myprog.asm"] = "t\r\n WRONG\r\n";
  h.files.files["/home/u/src/a-b+c,d.asm"] = "t\r\n HOME\r\n";
  h.command_then("l", "my_prog.asm\r");
  EXPECT_EQ(h.ed.TEXT[1], " UNDERSCORE");
  h.command_then("l", "~/src/a-b+c,d.asm\r");
  EXPECT_EQ(h.ed.TEXT[1], " HOME");
  h.command_then("s", "~/out_1.asm\r");
  EXPECT_TRUE(h.files.files.count("/home/u/out_1.asm"));
}

struct LoadCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;  // lines 0 on, as loaded
};

class Load : public ::testing::TestWithParam<LoadCase> {};

TEST_P(Load, ReadsTheFileIntoTheBuffer) {
  const LoadCase& c = GetParam();
  Harness h;
  h.files.files["prog.asm"] = c.bytes;
  h.ed.Y = 30;
  h.ed.SL = 5;
  h.ed.X = 9;
  h.ed.MARKS[0] = 12;
  h.command_then("l", "prog.asm\r");
  for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(h.ed.TEXT[i], c.lines[i]) << i;
  EXPECT_EQ(h.ed.TEXT[c.lines.size()], "");
  EXPECT_EQ(h.ed.LINECOUNT, 23 + static_cast<int>(c.lines.size()));
  EXPECT_EQ(h.ed.Y, 1);
  EXPECT_EQ(h.ed.SL, 0);
  EXPECT_EQ(h.ed.X, 1);
  EXPECT_EQ(h.ed.MARKS[0], 12);
  EXPECT_EQ(h.ed.BARMESS, "Load: prog.asm");
  if (c.lines.size() > 1) {
    EXPECT_EQ(h.screen.row_text(1), padded(c.lines[1]));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, Load,
    ::testing::Values(
        LoadCase{"crlf", "title\r\n LDA #1\r\n RTS\r\n", {"title", " LDA #1", " RTS"}},
        LoadCase{"lone_lf", "title\n LDA #1\n", {"title", " LDA #1"}},
        LoadCase{"no_end_on_the_last_line", "title\r\n NOP", {"title", " NOP"}},
        LoadCase{"tab_becomes_one_blank", "t\r\nLOOP\tNOP\r\n", {"t", "LOOP NOP"}},
        LoadCase{"ctrl_z_ends_the_data", "t\r\n NOP\r\n\x1a RTS\r\n", {"t", " NOP"}},
        LoadCase{"empty_file", "", {}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Load, AFileThatCannotBeReadKeepsTheBuffer) {
  Harness h;
  h.ed.TEXT[1] = "kept";
  h.files.files["locked.asm"] = "x\r\n";
  h.files.unreadable.insert("locked.asm");
  for (const char* name : {"missing.asm\r", "locked.asm\r"}) {
    h.command_then("l", name);
    EXPECT_EQ(h.ed.TEXT[1], "kept");
    EXPECT_EQ(h.ed.BARMESS.substr(0, 12), "cannot load ");
    EXPECT_EQ(h.ed.BARMESS.size(), 40u);
  }
}

// The bar holds 40 columns: the reason is short enough to be read whole.
TEST(Load, TheReasonFitsBesideTheName) {
  Harness h;
  h.files.files["lock.asm"] = "x\r\n";
  h.files.unreadable.insert("lock.asm");
  h.command_then("l", "nosuch.asm\r");
  EXPECT_EQ(h.ed.BARMESS, padded("cannot load nosuch.asm: not found"));
  h.command_then("l", "lock.asm\r");
  EXPECT_EQ(h.ed.BARMESS, padded("cannot load lock.asm: permission denied"));
}

TEST(Load, AFileTooLongForTheBufferIsRefused) {
  Harness h;
  h.ed.TEXT[1] = "kept";
  std::string big;
  for (int i = 0; i <= kMaxFileLines; ++i) big += " NOP\r\n";
  h.files.files["big.asm"] = big;
  h.command_then("l", "big.asm\r");
  EXPECT_EQ(h.ed.TEXT[1], "kept");
  EXPECT_EQ(h.ed.LINECOUNT, 23);
  EXPECT_EQ(h.ed.BARMESS, padded("too long: over 9977 lines"));

  big.resize(big.size() - 6);  // exactly the most that fits
  h.files.files["big.asm"] = big;
  h.command_then("l", "big.asm\r");
  EXPECT_EQ(h.ed.LINECOUNT, 10000);
}

TEST(Load, ADriveLetterIsRefused) {
  Harness h;
  h.command_then("l", "a:prog.asm\r");
  EXPECT_EQ(h.ed.BARMESS, padded("no drive letters: name a path"));
}

TEST(Save, WritesLineZeroToTheLastLineThatIsNotBlank) {
  Harness h;
  h.ed.TEXT[0] = "title";
  h.ed.TEXT[1] = " LDA #1";
  h.ed.TEXT[3] = " RTS";
  h.ed.TEXT[4] = "    ";  // blanks only: not text
  h.command_then("s", "out.asm\r");
  EXPECT_EQ(h.files.files["out.asm"], "title\r\n LDA #1\r\n\r\n RTS\r\n")
      << "the blank line inside is kept";
  EXPECT_EQ(h.ed.BARMESS, "save: out.asm");
}

TEST(Save, AnEmptyBufferWritesLineZero) {
  Harness h;
  h.command_then("s", "out.asm\r");
  EXPECT_EQ(h.files.files["out.asm"], "\r\n");
}

// Loading and saving with no edit in between gives back the file byte for
// byte, however often it is done.
struct RoundTripCase {
  const char* name;
  std::string bytes;
};

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, LoadAndSaveGiveBackTheSameBytes) {
  const RoundTripCase& c = GetParam();
  ASSERT_FALSE(std::string(c.name) == "fixture" && c.bytes.empty()) << "fixture missing";
  Harness h;
  h.files.files["prog.asm"] = c.bytes;
  for (int trip = 0; trip < 3; ++trip) {
    h.command_then("l", "prog.asm\r");
    h.command_then("s", "prog.asm\r");
    ASSERT_EQ(h.files.files["prog.asm"], c.bytes) << "round trip " << trip;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, RoundTrip,
    ::testing::Values(RoundTripCase{"fixture", read_file(TAVRO_FIXTURES "/editor/roundtrip.asm")},
                      RoundTripCase{"blank_lines_at_the_end", "title\r\n NOP\r\n\r\n  \r\n"},
                      RoundTripCase{"only_line_zero", "title\r\n"},
                      RoundTripCase{"lf_line_ends", "title\n NOP\n\n"},
                      RoundTripCase{"cr_line_ends", "title\r NOP\r"},
                      RoundTripCase{"empty_file", ""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Save, AfterAnEditTheEmptyLinesBehindTheTextAreNotWritten) {
  Harness h;
  std::string fixture = read_file(TAVRO_FIXTURES "/editor/roundtrip.asm");
  h.files.files["prog.asm"] = fixture + "\r\n\r\n";
  h.command_then("l", "prog.asm\r");
  std::string edited = fixture;
  edited[edited.find("\r\n") + 2] = ';';  // line 1 begins with a comment mark now
  h.type(";");
  h.command_then("s", "prog.asm\r");
  EXPECT_EQ(h.files.files["prog.asm"], edited);
  // Edited and saved again, it keeps its size.
  h.command_then("l", "prog.asm\r");
  h.type(";");
  h.command_then("s", "prog.asm\r");
  EXPECT_EQ(h.files.files["prog.asm"], edited);
}

// An edited file keeps its own line ends; a new text gets CR LF.
TEST(Save, KeepsTheLoadedFilesLineEnds) {
  struct Case {
    std::string file;
    std::string saved;  // after typing ";" in column 1 of line 1
  };
  for (const Case& c : {Case{"t\n NOP\n", "t\n;NOP\n"}, Case{"t\r NOP\r", "t\r;NOP\r"},
                        Case{"t\r\n NOP\r\n", "t\r\n;NOP\r\n"}, Case{"t\n NOP\r\n", "t\n;NOP\n"}}) {
    Harness h;
    h.files.files["prog.asm"] = c.file;
    h.command_then("l", "prog.asm\r");
    h.type(";");
    h.command_then("s", "prog.asm\r");
    EXPECT_EQ(h.files.files["prog.asm"], c.saved);
  }
  Harness h;
  h.files.files["prog.asm"] = "t\n NOP\n";
  h.command_then("l", "prog.asm\r");
  h.type("`cy");
  h.ed.X = 1;
  h.ed.SL = 0;
  h.type(";");
  h.command_then("s", "new.asm\r");
  EXPECT_EQ(h.files.files["new.asm"], "\r\n;\r\n") << "after a cold start: a new file";
}

// Loaded lines are checked as if they had been typed: the bad ones show
// red; every line keeps its text and layout.
TEST(Load, BadLinesShowRed) {
  Harness h;
  h.files.files["prog.asm"] =
      "title\r\n* = $c000\r\n lda #1 ; fine\r\n FOO BAR\r\nLOOP NOPE\r\n jmp LOOP\r\n\r\n";
  h.command_then("l", "prog.asm\r");
  const u8 expected[] = {0, 0, kErrorBit, kErrorBit, 0, 0};
  for (std::size_t n = 1; n <= 6; ++n) {
    EXPECT_EQ(h.ed.FLAGS[n], expected[n - 1]) << h.ed.TEXT[n];
    int red = expected[n - 1] != 0 ? h.disp.COLOUR.BAD : h.disp.COLOUR.TEXT;
    EXPECT_EQ(h.screen.cell(static_cast<int>(n), 2).foreground(), red) << n;
  }
  EXPECT_EQ(h.ed.TEXT[2], " lda #1 ; fine") << "not laid out again";
  EXPECT_EQ(h.ed.BARMESS, "Load: prog.asm");
  EXPECT_FALSE(h.ed.changed);
  // Mended, the line is checked again when the cursor leaves it.
  h.ed.SL = 2;
  h.ed.TEXT[3] = " nop";
  h.ed.FLAGS[3] = kChangedBit;
  h.press(harness::key(platform::scan::kDown));
  EXPECT_EQ(h.ed.FLAGS[3], 0);
}

TEST(Save, RoundTripKeepsEveryLineAtItsIndex) {
  Harness h;
  h.ed.TEXT[0] = "title";
  h.ed.TEXT[1] = "LOOP     LDA #1 ";
  h.ed.TEXT[5] = std::string(60, 'x');
  h.command_then("s", "dir\\prog.asm\r");
  ASSERT_TRUE(h.files.files.count("dir/prog.asm"));
  Harness g;
  g.files.files["prog.asm"] = h.files.files["dir/prog.asm"];
  g.command_then("l", "prog.asm\r");
  for (int i = 0; i <= 23; ++i)
    EXPECT_EQ(g.ed.TEXT[static_cast<std::size_t>(i)], h.ed.TEXT[static_cast<std::size_t>(i)]);
}

TEST(Save, AFailedSaveSaysSoAndKeepsTheOldFile) {
  Harness h;
  h.files.files["old.asm"] = "precious\r\n";
  h.files.unwritable.insert("old.asm");
  h.command_then("s", "old.asm\r");
  EXPECT_EQ(h.files.files["old.asm"], "precious\r\n");
  EXPECT_EQ(h.ed.BARMESS.substr(0, 12), "cannot save ");
}

}  // namespace
}  // namespace tavro::editor
