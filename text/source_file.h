// The source file format: plain text in the PC character set, one buffer
// line per file line, each line followed by CR LF when written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::text {

// Splits file bytes into lines. A line ends at CR (one LF right after it is
// skipped) or at a lone LF; a byte 1Ah ends the data; a last line without a
// line end is still a line; each tab becomes one blank in its place.
std::vector<std::string> read_source_lines(const std::string& bytes);

// The same split without a copy, for the batch command: the tabs of
// `bytes` become blanks where they stand, and the lines are views into
// `bytes`, valid while it lives unchanged. Only where each line starts is
// kept, four bytes a line: for a long source, fresh memory costs more
// than finding a line's end again.
class SourceLines {
 public:
  explicit SourceLines(std::span<char> bytes);
  std::size_t size() const { return (narrow() ? starts_.size() : wide_starts_.size()) - 1; }
  std::string_view operator[](std::size_t n) const {
    std::size_t begin = start(n), end = start(n + 1);
    // Take off the line end: LF, CR or CR LF. No line holds either byte,
    // so only the end can.
    if (end > begin && data_[end - 1] == '\n') --end;
    if (end > begin && data_[end - 1] == '\r') --end;
    return std::string_view(data_ + begin, end - begin);
  }

 private:
  bool narrow() const { return wide_starts_.empty(); }
  std::size_t start(std::size_t n) const { return narrow() ? starts_[n] : wide_starts_[n]; }

  const char* data_;
  // Where each line begins, and last where the data ends.
  std::vector<std::uint32_t> starts_;
  std::vector<std::size_t> wide_starts_;  // the same, for data past 4 GiB
};

// Writes lines with `line_end` after each, the last one too.
std::string write_source_lines(const std::vector<std::string>& lines,
                               std::string_view line_end = "\r\n");

// The line end a file uses, by its first one: "\r\n", "\n" or "\r"; empty
// when the data has none (before a 1Ah).
std::string_view line_end_of(std::string_view bytes);

}  // namespace tavro::text
