// REGISTERLABEL and LABELVALUE: 16-character keys compared byte for byte,
// the 2000-symbol limit, and "*" as the origin rather than a symbol.
#include "assembler/symbols.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "assembler/messages.h"

namespace tavro::assembler {
namespace {

class LabelTableTest : public testing::Test {
 protected:
  // State holds the whole table; keep it off the stack.
  std::unique_ptr<State> owned = std::make_unique<State>();
  State& s = *owned;

  void fill(int count) {
    for (int i = 0; i < count; ++i)
      ASSERT_EQ(REGISTERLABEL(s, "L" + std::to_string(i), Value{i}), kRegistered) << i;
  }
};

TEST_F(LabelTableTest, DefinedSymbolHasItsValue) {
  ASSERT_EQ(REGISTERLABEL(s, "LOOP", Value{0x1234}), kRegistered);
  EXPECT_EQ(s.symbols.NUMLABELS, 1);
  EXPECT_EQ(LABELVALUE(s, "LOOP"), (Value{0x1234}));
}

TEST_F(LabelTableTest, OnlyTheFirstSixteenCharactersCount) {
  ASSERT_EQ(REGISTERLABEL(s, "ABCDEFGHIJKLMNOPQ", Value{1}), kRegistered);
  EXPECT_EQ(REGISTERLABEL(s, "ABCDEFGHIJKLMNOPZ", Value{2}), kDuplicate);
  EXPECT_EQ(REGISTERLABEL(s, "ABCDEFGHIJKLMNOP", Value{3}), kDuplicate);
  EXPECT_EQ(s.symbols.NUMLABELS, 1);
  EXPECT_EQ(LABELVALUE(s, "ABCDEFGHIJKLMNOPANYTHING"), (Value{1}));
  // Fifteen characters are a different key.
  EXPECT_EQ(REGISTERLABEL(s, "ABCDEFGHIJKLMNO", Value{4}), kRegistered);
  EXPECT_EQ(LABELVALUE(s, "ABCDEFGHIJKLMNO"), (Value{4}));
}

TEST_F(LabelTableTest, CaseMatters) {
  ASSERT_EQ(REGISTERLABEL(s, "ABC", Value{1}), kRegistered);
  EXPECT_EQ(LABELVALUE(s, "abc"), (Value{0, Fault::unresolved}));
  EXPECT_EQ(s.ERRORMESSAGE, msg::kUndefinedLabel);
  EXPECT_EQ(REGISTERLABEL(s, "abc", Value{2}), kRegistered);
  EXPECT_EQ(LABELVALUE(s, "ABC"), (Value{1}));
  EXPECT_EQ(LABELVALUE(s, "abc"), (Value{2}));
}

TEST_F(LabelTableTest, DuplicateChangesNothing) {
  ASSERT_EQ(REGISTERLABEL(s, "X", Value{1}), kRegistered);
  EXPECT_EQ(REGISTERLABEL(s, "X", Value{2}), kDuplicate);
  EXPECT_EQ(s.symbols.NUMLABELS, 1);
  EXPECT_EQ(LABELVALUE(s, "X"), (Value{1}));
}

TEST_F(LabelTableTest, TwoThousandthFitsAndTwoThousandFirstDoesNot) {
  fill(1999);
  EXPECT_EQ(REGISTERLABEL(s, "LAST", Value{7}), kRegistered);
  EXPECT_EQ(s.symbols.NUMLABELS, 2000);
  EXPECT_EQ(REGISTERLABEL(s, "ONEMORE", Value{8}), kTableFull);
  EXPECT_EQ(s.symbols.NUMLABELS, 2000);
  EXPECT_EQ(LABELVALUE(s, "LAST"), (Value{7}));
  EXPECT_FALSE(LABELVALUE(s, "ONEMORE").known());
  EXPECT_EQ(LABELVALUE(s, "L0"), (Value{0}));
  EXPECT_EQ(LABELVALUE(s, "L1998"), (Value{1998}));
}

TEST_F(LabelTableTest, FullTableReportsADuplicateFirst) {
  fill(2000);
  EXPECT_EQ(REGISTERLABEL(s, "L5", Value{99}), kDuplicate);
  EXPECT_EQ(LABELVALUE(s, "L5"), (Value{5}));
}

TEST_F(LabelTableTest, StarSetsThePcAndTakesNoSlot) {
  s.LOADLINK = -1;
  s.PC = 0;
  EXPECT_EQ(REGISTERLABEL(s, "*", Value{0x1000}), kRegistered);
  EXPECT_EQ(s.PC, 0x1000);
  EXPECT_EQ(s.LOADLINK, 0x1000);
  EXPECT_EQ(s.symbols.NUMLABELS, 0);
  EXPECT_FALSE(LABELVALUE(s, "*").known());

  // Only the first origin of an assembly sets the load address.
  EXPECT_EQ(REGISTERLABEL(s, "*", Value{0x2000}), kRegistered);
  EXPECT_EQ(s.PC, 0x2000);
  EXPECT_EQ(s.LOADLINK, 0x1000);
}

TEST_F(LabelTableTest, StarNeverFailsEvenInAFullTable) {
  fill(2000);
  s.LOADLINK = -1;
  EXPECT_EQ(REGISTERLABEL(s, "*", Value{0xC000}), kRegistered);
  EXPECT_EQ(s.PC, 0xC000);
  EXPECT_EQ(s.LOADLINK, 0xC000);
  EXPECT_EQ(s.symbols.NUMLABELS, 2000);
}

TEST_F(LabelTableTest, StarIsOnlyTheOriginWhenItStandsAlone) {
  s.PC = 5;
  EXPECT_EQ(REGISTERLABEL(s, "**", Value{0x1000}), kRegistered);
  EXPECT_EQ(s.PC, 5);
  EXPECT_EQ(s.symbols.NUMLABELS, 1);
}

TEST_F(LabelTableTest, LookupInAnEmptyTableIsUnresolved) {
  Value v = LABELVALUE(s, "ANY");
  EXPECT_EQ(v.fault, Fault::unresolved);
  EXPECT_EQ(v.number, 0);
  EXPECT_EQ(s.ERRORMESSAGE, msg::kUndefinedLabel);
}

TEST_F(LabelTableTest, FoundSymbolLeavesTheMessageAlone) {
  ASSERT_EQ(REGISTERLABEL(s, "X", Value{1}), kRegistered);
  s.ERRORMESSAGE = "earlier";
  EXPECT_EQ(LABELVALUE(s, "X"), (Value{1}));
  EXPECT_EQ(s.ERRORMESSAGE, "earlier");
}

TEST_F(LabelTableTest, ValuesOfTheUpperHalfOfMemoryAreStoredWhole) {
  for (i32 v : {32767, 32768, 0xC000, 0xFFFF}) {
    std::string name = "V" + std::to_string(v);
    ASSERT_EQ(REGISTERLABEL(s, name, Value{v}), kRegistered);
    EXPECT_EQ(LABELVALUE(s, name), (Value{v})) << name;
  }
}

TEST_F(LabelTableTest, EmptiedTableForgetsItsSymbols) {
  fill(2000);
  s.symbols.clear();
  EXPECT_EQ(s.symbols.NUMLABELS, 0);
  EXPECT_FALSE(LABELVALUE(s, "L0").known());
  EXPECT_EQ(REGISTERLABEL(s, "L0", Value{42}), kRegistered);
  EXPECT_EQ(LABELVALUE(s, "L0"), (Value{42}));
}

}  // namespace
}  // namespace tavro::assembler
