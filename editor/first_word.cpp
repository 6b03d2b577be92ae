#include "editor/first_word.h"

namespace tavro::editor {

std::string_view trim_blanks(std::string_view text) {
  auto begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  auto end = text.find_last_not_of(' ');
  return text.substr(begin, end - begin + 1);
}

std::string_view first_word(std::string_view& line) {
  line = trim_blanks(line);
  auto blank = line.find(' ');
  if (blank == std::string_view::npos) {
    std::string_view word = line;
    line = {};
    return word;
  }
  std::string_view word = line.substr(0, blank);
  line.remove_prefix(blank + 1);
  return word;
}

std::string FIRSTWORD(std::string& line) {
  std::string_view rest = line;
  std::string word(first_word(rest));
  line = std::string(rest);
  return word;
}

}  // namespace tavro::editor
