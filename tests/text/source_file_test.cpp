// Source files as bytes on disk and lines in the buffer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/source_file.h"

namespace tavro::text {
namespace {

using Lines = std::vector<std::string>;

TEST(ReadSourceLines, LineEnds) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"lone CR", "a\rb\r", {"a", "b"}},
      // A lone LF ends a line too, so files written on Linux read as meant.
      {"lone LF", "a\nb\n", {"a", "b"}},
      {"empty lines kept", "a\r\n\r\n\r\nb\r\n", {"a", "", "", "b"}},
      {"LF after CR LF is another line", "a\r\n\nb", {"a", "", "b"}},
      {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
      {"only line ends", "\r\n\r", {"", ""}},
      {"last line without an end", "a\r\nlast", {"a", "last"}},
      {"one line without an end", "last", {"last"}},
      {"empty file", "", {}},
      {"trailing blanks kept", "LDA #1  \r\n", {"LDA #1  "}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_source_lines(c.bytes), c.lines) << c.name;
}

TEST(ReadSourceLines, EachTabBecomesOneBlankInItsPlace) {
  EXPECT_EQ(read_source_lines("\tLDA\t#1\r\n\t\t\r\n"), (Lines{" LDA #1", "  "}));
}

TEST(ReadSourceLines, Byte1AEndsTheData) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"inside a line", "a\r\nb\x1A c\r\nd\r\n", {"a", "b"}},
      {"after a line end", "a\r\n\x1A\r\nb\r\n", {"a"}},
      {"first byte",
       "\x1A"
       "a\r\n",
       {}},
      {"between CR and LF", "a\r\x1A\n", {"a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_source_lines(c.bytes), c.lines) << c.name;
}

TEST(ReadSourceLines, OtherBytesAreKeptAsTheyStand) {
  const std::string with_nul("a\0b\r\n\0\r\n", 8);
  Lines lines = read_source_lines(with_nul);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string("a\0b", 3));
  EXPECT_EQ(lines[1], std::string("\0", 1));
  EXPECT_EQ(read_source_lines("\xFF\x80\x7F\r\n"), (Lines{"\xFF\x80\x7F"}));
}

TEST(WriteSourceLines, CrLfAfterEveryLineTheLastToo) {
  EXPECT_EQ(write_source_lines({"; title", "LDA #1", "", " RTS  "}),
            "; title\r\nLDA #1\r\n\r\n RTS  \r\n");
  EXPECT_EQ(write_source_lines({""}), "\r\n");
  EXPECT_EQ(write_source_lines({}), "");
}

TEST(WriteSourceLines, WritesTheLineEndItIsGiven) {
  EXPECT_EQ(write_source_lines({"a", "", "b"}, "\n"), "a\n\nb\n");
  EXPECT_EQ(write_source_lines({"a", "b"}, "\r"), "a\rb\r");
}

TEST(LineEndOf, TheFirstLineEndSays) {
  struct Case {
    std::string_view bytes;
    std::string_view end;
  };
  for (const Case& c :
       {Case{"a\r\nb\nc\r", "\r\n"}, Case{"a\nb\r\n", "\n"}, Case{"a\rb\r\n", "\r"},
        Case{"ends in cr\r", "\r"}, Case{"no line end", ""}, Case{"", ""}, Case{"a\x1a\r\n", ""}})
    EXPECT_EQ(line_end_of(c.bytes), c.end) << c.bytes;
}

TEST(WriteSourceLines, WrittenLinesReadBackAtTheirIndex) {
  const Lines cases[] = {
      {"; title", "* = $1000", "LOOP INC $D020", " JMP LOOP"},
      {"", "", ""},
      {"only the title"},
      {std::string("nul \0 kept", 10), "\xFF"},
      {std::string(100000, 'x'), "after a long line"},
  };
  for (const Lines& lines : cases) {
    EXPECT_EQ(read_source_lines(write_source_lines(lines)), lines) << lines.front().substr(0, 20);
  }
}

}  // namespace
}  // namespace tavro::text
