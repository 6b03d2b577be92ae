#include "editor/source_file.h"

namespace tavro::editor {

std::vector<std::string> read_source_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool pending = false;  // characters (or a line start) not yet stored
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\x1a') break;
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      pending = false;
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      continue;
    }
    line.push_back(c == '\t' ? ' ' : c);
    pending = true;
  }
  if (pending) lines.push_back(std::move(line));
  return lines;
}

std::string write_source_lines(const std::vector<std::string>& lines) {
  std::string bytes;
  std::size_t total = 0;
  for (const auto& line : lines) total += line.size() + 2;
  bytes.reserve(total);
  for (const auto& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}

}  // namespace tavro::editor
