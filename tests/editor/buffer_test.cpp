// Clearing, inserting and deleting lines, with the marks that follow them.
#include <gtest/gtest.h>

#include "editor/buffer.h"

namespace tavro::editor {
namespace {

TEST(Buffer, ClearEmptiesLinesZeroTo9999AndResetsTheView) {
  State state;
  state.TEXT[0] = "title";
  state.TEXT[9999] = "x";
  state.TEXT[10000] = "kept";
  state.FLAGS[5] = 3;
  state.X = 7;
  state.Y = 40;
  state.SL = 9;
  state.MARKS[2] = 12;
  CLEAREDITOR(state);
  EXPECT_EQ(state.TEXT[0], "");
  EXPECT_EQ(state.TEXT[9999], "");
  EXPECT_EQ(state.TEXT[10000], "kept");
  EXPECT_EQ(state.FLAGS[5], 0);
  EXPECT_EQ(state.LINECOUNT, 23);
  EXPECT_EQ(state.X, 1);
  EXPECT_EQ(state.Y, 1);
  EXPECT_EQ(state.SL, 9);
  EXPECT_EQ(state.MARKS[2], 12);
}

TEST(Buffer, InsertMovesLinesFlagsAndMarksAtOrBehind) {
  State state;
  for (int i = 1; i <= 10; ++i) state.TEXT[static_cast<std::size_t>(i)] = "L" + std::to_string(i);
  state.FLAGS[9] = kErrorBit;
  state.MARKS = {5, 4, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0};
  INSERTLINE(state, 5);
  EXPECT_EQ(state.TEXT[4], "L4");
  EXPECT_EQ(state.TEXT[5], "");
  EXPECT_EQ(state.TEXT[6], "L5");
  EXPECT_EQ(state.FLAGS[5], 0);
  EXPECT_EQ(state.FLAGS[10], kErrorBit);
  EXPECT_EQ(state.LINECOUNT, 24);
  EXPECT_EQ(state.MARKS[0], 6);
  EXPECT_EQ(state.MARKS[1], 4);
  EXPECT_EQ(state.MARKS[2], 0);
  EXPECT_EQ(state.MARKS[3], 10);
}

TEST(Buffer, InsertAfterTheLastLineAppends) {
  State state;
  state.TEXT[23] = "last";
  INSERTLINE(state, static_cast<i16>(state.LINECOUNT + 1));
  EXPECT_EQ(state.TEXT[23], "last");
  EXPECT_EQ(state.TEXT[24], "");
  EXPECT_EQ(state.LINECOUNT, 24);
}

TEST(Buffer, InsertIntoAFullBufferChangesNothing) {
  State state;
  state.LINECOUNT = 9000;
  state.TEXT[5] = "five";
  state.MARKS[0] = 7;
  INSERTLINE(state, 5);
  EXPECT_EQ(state.TEXT[5], "five");
  EXPECT_EQ(state.LINECOUNT, 9000);
  EXPECT_EQ(state.MARKS[0], 7);
}

TEST(Buffer, DeleteMovesMarksOnAndBehindTheLine) {
  State state;
  for (int i = 1; i <= 10; ++i) state.TEXT[static_cast<std::size_t>(i)] = "L" + std::to_string(i);
  state.TEXT[10000] = "end";
  state.FLAGS[10000] = 2;
  state.MARKS = {7, 9, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  DELETELINE(state, 7);
  EXPECT_EQ(state.TEXT[7], "L8");
  EXPECT_EQ(state.TEXT[9999], "end");
  EXPECT_EQ(state.TEXT[10000], "");
  EXPECT_EQ(state.FLAGS[10000], 0);
  EXPECT_EQ(state.LINECOUNT, 22);
  EXPECT_EQ(state.MARKS[0], 6);
  EXPECT_EQ(state.MARKS[1], 8);
  EXPECT_EQ(state.MARKS[2], 6);
}

TEST(Buffer, DeleteStopsAt22Lines) {
  State state;
  DELETELINE(state, 1);
  ASSERT_EQ(state.LINECOUNT, 22);
  state.TEXT[1] = "one";
  state.MARKS[0] = 3;
  DELETELINE(state, 1);
  EXPECT_EQ(state.LINECOUNT, 22);
  EXPECT_EQ(state.TEXT[1], "one");
  EXPECT_EQ(state.MARKS[0], 3);
}

}  // namespace
}  // namespace tavro::editor
