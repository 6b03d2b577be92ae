// REGISTERLABEL and LABELVALUE: names compared whole, byte for byte, the
// 65535-symbol limit, and "*" as the origin rather than a symbol.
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

TEST_F(LabelTableTest, EveryCharacterOfANameCounts) {
  // Names that agree in their first 16, 8 or 4 characters, or differ only
  // in their length, are as many symbols: each length of the hashing.
  const std::string names[] = {"ABCDEFGHIJKLMNOPQ",
                               "ABCDEFGHIJKLMNOPZ",
                               "ABCDEFGHIJKLMNOP",
                               "ABCDEFGHIJKLMNO",
                               "ABCDEFGHIJKLMNOPQRSTUVWXYZ_one",
                               "ABCDEFGHIJKLMNOPQRSTUVWXYZ_two",
                               "ABCDEFGH",
                               "ABCDEFGHI",
                               "ABCDEFG",
                               "ABCD",
                               "ABCE",
                               "ABC",
                               "AB",
                               "A",
                               "BA"};
  for (std::size_t i = 0; i < std::size(names); ++i)
    ASSERT_EQ(REGISTERLABEL(s, names[i], Value{static_cast<i32>(i)}), kRegistered) << names[i];
  EXPECT_EQ(s.symbols.NUMLABELS, static_cast<i32>(std::size(names)));
  for (std::size_t i = 0; i < std::size(names); ++i) {
    EXPECT_EQ(LABELVALUE(s, names[i]), (Value{static_cast<i32>(i)})) << names[i];
    EXPECT_EQ(s.symbols.LABELS[i + 1].LABEL(), names[i]);  // kept whole, in order
  }
  EXPECT_EQ(REGISTERLABEL(s, "ABCDEFGHIJKLMNOPQRSTUVWXYZ_one", Value{99}), kDuplicate);
  EXPECT_FALSE(LABELVALUE(s, "ABCDEFGHIJKLMNOPANYTHING").known());
  EXPECT_EQ(s.ERRORMESSAGE, msg::kUndefinedLabel);
  EXPECT_FALSE(LABELVALUE(s, "ABCDEFGHIJKLMNOP ").known()) << "a blank is part of the name";
}

TEST_F(LabelTableTest, NameLongerThanAnArenaBlockIsKeptWhole) {
  std::string longest(40000, 'N');
  ASSERT_EQ(REGISTERLABEL(s, "SHORT", Value{1}), kRegistered);
  ASSERT_EQ(REGISTERLABEL(s, longest, Value{2}), kRegistered);
  ASSERT_EQ(REGISTERLABEL(s, "AFTER", Value{3}), kRegistered);
  EXPECT_EQ(LABELVALUE(s, longest), (Value{2}));
  EXPECT_FALSE(LABELVALUE(s, longest.substr(1)).known());
  EXPECT_EQ(s.symbols.LABELS[1].LABEL(), "SHORT");
  EXPECT_EQ(s.symbols.LABELS[3].LABEL(), "AFTER");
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

TEST_F(LabelTableTest, LastSymbolFitsAndOneMoreDoesNot) {
  fill(kLabelCapacity - 1);
  EXPECT_EQ(REGISTERLABEL(s, "LAST", Value{7}), kRegistered);
  EXPECT_EQ(s.symbols.NUMLABELS, 65535);
  EXPECT_EQ(REGISTERLABEL(s, "ONEMORE", Value{8}), kTableFull);
  EXPECT_EQ(s.symbols.NUMLABELS, 65535);
  EXPECT_EQ(LABELVALUE(s, "LAST"), (Value{7}));
  EXPECT_FALSE(LABELVALUE(s, "ONEMORE").known());
  // Every entry is still found once the index has grown many times.
  for (i32 i = 0; i < kLabelCapacity - 1; ++i)
    ASSERT_EQ(LABELVALUE(s, "L" + std::to_string(i)), (Value{i})) << i;
  EXPECT_EQ(s.symbols.LABELS[65535].LABEL(), "LAST");
}

TEST_F(LabelTableTest, FullTableReportsADuplicateFirst) {
  fill(kLabelCapacity);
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
  fill(kLabelCapacity);
  s.LOADLINK = -1;
  EXPECT_EQ(REGISTERLABEL(s, "*", Value{0xC000}), kRegistered);
  EXPECT_EQ(s.PC, 0xC000);
  EXPECT_EQ(s.LOADLINK, 0xC000);
  EXPECT_EQ(s.symbols.NUMLABELS, kLabelCapacity);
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
  fill(20000);
  s.symbols.clear();
  EXPECT_EQ(s.symbols.NUMLABELS, 0);
  EXPECT_FALSE(LABELVALUE(s, "L0").known());
  EXPECT_FALSE(LABELVALUE(s, "L19999").known());
  EXPECT_EQ(REGISTERLABEL(s, "L0", Value{42}), kRegistered);
  EXPECT_EQ(LABELVALUE(s, "L0"), (Value{42}));
  EXPECT_EQ(s.symbols.LABELS[1].LABEL(), "L0");
}

}  // namespace
}  // namespace tavro::assembler
