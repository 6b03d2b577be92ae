// The source file format: plain text in the PC character set, one buffer
// line per file line, each line followed by CR LF when written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavro::editor {

// Splits file bytes into lines. A line ends at CR (one LF right after it is
// skipped) or at a lone LF; a byte 1Ah ends the data; a last line without a
// line end is still a line; each tab becomes one blank in its place.
std::vector<std::string> read_source_lines(const std::string& bytes);

// The same split without a copy: the tabs of `bytes` become blanks where
// they stand, and the lines are views into `bytes`, valid while it lives
// unchanged.
std::vector<std::string_view> split_source_lines(std::string& bytes);

// Writes lines with CR LF after each, the last one too.
std::string write_source_lines(const std::vector<std::string>& lines);

}  // namespace tavro::editor
