// FIRSTWORD: the one word splitter that the line layout and the line
// assembler share, so both agree on what the first word of a line is.
// Only the blank (code 32) separates words; a tab is part of a word.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavro::editor {

// Trims blanks from both ends of `line`, returns the text before its first
// blank and leaves in `line` everything after that one blank. Without a
// blank the whole trimmed line is the word and `line` becomes empty.
std::string FIRSTWORD(std::string& line);

// The splitting runs for every line of every pass: plain loops, inline,
// since words and the blanks around them are short.
inline std::string_view trim_blanks(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  return std::string_view(text.data() + begin, end - begin);
}

// The same split over a view, for callers that must not copy long lines.
inline std::string_view first_word(std::string_view& line) {
  line = trim_blanks(line);
  std::size_t blank = 0;
  while (blank < line.size() && line[blank] != ' ') ++blank;
  std::string_view word(line.data(), blank);
  line = blank == line.size() ? std::string_view{}
                              : std::string_view(line.data() + blank + 1, line.size() - blank - 1);
  return word;
}

}  // namespace tavro::editor
