#include "editor/buffer.h"

#include <algorithm>

namespace tavro::editor {

void CLEAREDITOR(State& state) {
  for (int i = 0; i < kLastIndex; ++i) {
    state.TEXT[static_cast<std::size_t>(i)].clear();
    state.FLAGS[static_cast<std::size_t>(i)] = 0;
  }
  state.Y = 1;
  state.X = 1;
  state.LINECOUNT = kEmptyLineCount;
}

void INSERTLINE(State& state, i16 L) {
  if (state.LINECOUNT >= kMaxLineCount || L < 0 || L > kLastIndex) return;
  auto at = static_cast<std::ptrdiff_t>(L);
  // Lines L..9999 move up by one; the old line 10000 falls off the end.
  std::rotate(state.TEXT.begin() + at, state.TEXT.end() - 1, state.TEXT.end());
  state.TEXT[static_cast<std::size_t>(L)].clear();
  std::rotate(state.FLAGS.begin() + at, state.FLAGS.end() - 1, state.FLAGS.end());
  state.FLAGS[static_cast<std::size_t>(L)] = 0;
  state.LINECOUNT += 1;
  for (auto& mark : state.MARKS)
    if (mark >= L) mark += 1;
}

void DELETELINE(State& state, i16 L) {
  if (state.LINECOUNT <= kMinLineCount || L < 0 || L > kLastIndex) return;
  auto at = static_cast<std::ptrdiff_t>(L);
  std::rotate(state.TEXT.begin() + at, state.TEXT.begin() + at + 1, state.TEXT.end());
  state.TEXT[kLastIndex].clear();
  std::rotate(state.FLAGS.begin() + at, state.FLAGS.begin() + at + 1, state.FLAGS.end());
  state.FLAGS[kLastIndex] = 0;
  state.LINECOUNT -= 1;
  for (auto& mark : state.MARKS)
    if (mark >= L) mark -= 1;
}

}  // namespace tavro::editor
