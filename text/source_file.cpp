#include "text/source_file.h"

#include <algorithm>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tavro::text {

namespace {

constexpr char kEnd = '\x1a';

// Every byte the reader acts on (tab, LF, CR and 1Ah) is at most 1Ah;
// text is nearly all above it, so the search skips over runs of text.
bool is_control(char c) {
  return static_cast<unsigned char>(c) <= static_cast<unsigned char>(kEnd);
}

// The first byte at or after `at` that is_control, or `size`.
std::size_t next_control(const char* data, std::size_t at, std::size_t size) {
#ifdef __SSE2__
  const __m128i limit = _mm_set1_epi8(kEnd);
  for (; at + 16 <= size; at += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, limit), v));
    if (mask != 0) return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  while (at < size && !is_control(data[at])) ++at;
  return at;
}

// Calls line(begin, end, has_tab) for every line of `bytes`, in order;
// returns where the data ends (at a 1Ah or the last byte).
template <class LineFn>
std::size_t for_each_line(const char* data, std::size_t size, LineFn&& line) {
  std::size_t begin = 0;  // start of the line being read
  bool has_tab = false;
  std::size_t at = 0;
  for (;;) {
    at = next_control(data, at, size);
    if (at == size || data[at] == kEnd) break;
    char c = data[at];
    if (c == '\t') {
      has_tab = true;
      ++at;
      continue;
    }
    if (c == '\r' || c == '\n') {
      line(begin, at, has_tab);
      if (c == '\r' && at + 1 < size && data[at + 1] == '\n') ++at;
      begin = ++at;
      has_tab = false;
      continue;
    }
    ++at;  // another control character: part of the line
  }
  if (at > begin) line(begin, at, has_tab);  // the last line has no line end
  return at;
}

}  // namespace

std::vector<std::string> read_source_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  for_each_line(bytes.data(), bytes.size(), [&](std::size_t begin, std::size_t end, bool has_tab) {
    std::string& line = lines.emplace_back(bytes, begin, end - begin);
    if (has_tab) std::replace(line.begin(), line.end(), '\t', ' ');
  });
  return lines;
}

SourceLines::SourceLines(std::span<char> bytes) : data_(bytes.data()) {
  // Room for lines of four bytes on average, more than sources have: the
  // starts are never moved while they come, and room not used costs nothing.
  bool narrow = bytes.size() < UINT32_MAX;
  auto add = [&](std::size_t at) {
    if (narrow) starts_.push_back(static_cast<std::uint32_t>(at));
    else wide_starts_.push_back(at);
  };
  if (narrow) starts_.reserve(bytes.size() / 4 + 16);
  char* data = bytes.data();
  std::size_t end = for_each_line(data, bytes.size(),
                                  [&](std::size_t begin, std::size_t line_end, bool has_tab) {
                                    if (has_tab)
                                      std::replace(data + begin, data + line_end, '\t', ' ');
                                    add(begin);
                                  });
  // The last line's end: where the next would begin, or where the data ends.
  add(end);
}

std::string write_source_lines(const std::vector<std::string>& lines, std::string_view line_end) {
  std::string bytes;
  std::size_t total = 0;
  for (const auto& line : lines) total += line.size() + line_end.size();
  bytes.reserve(total);
  for (const auto& line : lines) {
    bytes += line;
    bytes += line_end;
  }
  return bytes;
}

std::string_view line_end_of(std::string_view bytes) {
  std::size_t at = bytes.find_first_of("\r\n\x1a");
  if (at == std::string_view::npos || bytes[at] == kEnd) return {};
  if (bytes[at] == '\n') return "\n";
  return at + 1 < bytes.size() && bytes[at + 1] == '\n' ? "\r\n" : "\r";
}

}  // namespace tavro::text
