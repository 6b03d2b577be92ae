// The editor's state for one run: the source buffer, the view, the modes,
// the marks and the message bar. The frame owns one; a test makes a fresh one.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/widths.h"

namespace tavro::editor {

inline constexpr int kLastIndex = 10000;    // TEXT and FLAGS have indices 0 to 10000
inline constexpr i16 kMaxLineCount = 9000;  // INSERTLINE stops here
inline constexpr i16 kMinLineCount = 22;    // DELETELINE stops here
inline constexpr i16 kEmptyLineCount = 23;  // an empty buffer: one screenful

inline constexpr u8 kErrorBit = 1;    // the last line check failed
inline constexpr u8 kChangedBit = 2;  // edited since the last check

inline constexpr int STARTMARK = 10;
inline constexpr int ENDMARK = 11;

struct State {
  std::vector<std::string> TEXT = std::vector<std::string>(kLastIndex + 1);  // one source line each
  std::vector<u8> FLAGS = std::vector<u8>(kLastIndex + 1);  // bit 0 error, bit 1 changed
  i16 LINECOUNT = kEmptyLineCount;  // index of the last line of the program text

  i16 X = 1;   // cursor column, 1 to 40
  i16 Y = 1;   // line shown on the top row, at least 1
  i16 SL = 0;  // cursor row in the edit area, 0 to 22

  i16 INSERTFLAG = 0;      // 1: typed characters are inserted
  i16 INSERTLINEFLAG = 1;  // the line indicator of the status line

  std::array<i16, 12> MARKS{};  // 0-9 numbered, STARTMARK and ENDMARK the block
  std::string BARMESS;          // the message bar's text

  std::string line_end = "\r\n";  // what a save ends lines with: the loaded file's own
  bool changed = false;           // the text was edited since the last load or save
  int file_lines =
      -1;  // lines of the file last loaded or saved; -1: none since the start or a cold start

  // Line n of the buffer, empty outside 0 to 10000 (a view near the end of
  // a long text can reach past the buffer).
  const std::string& line(int n) const;
  u8 flags(int n) const;
};

}  // namespace tavro::editor
