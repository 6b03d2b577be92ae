// FIRSTWORD: the one word splitter that the line layout and the line
// assembler share, so both agree on what the first word of a line is.
// Only the blank (code 32) separates words; a tab is part of a word.
#pragma once

#include <string>
#include <string_view>

namespace tavro::editor {

// Trims blanks from both ends of `line`, returns the text before its first
// blank and leaves in `line` everything after that one blank. Without a
// blank the whole trimmed line is the word and `line` becomes empty.
std::string FIRSTWORD(std::string& line);

// The same split over a view, for callers that must not copy long lines.
std::string_view first_word(std::string_view& line);

std::string_view trim_blanks(std::string_view text);

}  // namespace tavro::editor
