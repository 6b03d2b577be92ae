// GETVALUE: one term with an optional "<" or ">" selector. Values run from
// 0 to 65535; an undefined symbol is the unresolved mark in every pass.
#include "assembler/expression.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "assembler/messages.h"
#include "assembler/symbols.h"
#include "tests/support/case_name.h"

namespace tavro::assembler {
namespace {

struct ExprCase {
  std::string text;
  Value value;
};

void PrintTo(const ExprCase& c, std::ostream* os) { *os << "[" << c.text << "]"; }

constexpr Fault kUnresolved = Fault::unresolved;
constexpr Fault kOut = Fault::out_of_range;

class Expression : public testing::TestWithParam<ExprCase> {
 protected:
  std::unique_ptr<State> owned = std::make_unique<State>();
  State& s = *owned;

  void SetUp() override {
    s.PC = 0x1234;
    for (auto [name, v] :
         {std::pair{"LOOP", 0x1234}, {"SCREEN", 0xC000}, {"ZERO", 0}, {"addr", 0x2F}})
      ASSERT_EQ(REGISTERLABEL(s, name, Value{v}), kRegistered);
  }
};

TEST_P(Expression, GivesItsValueInEveryPass) {
  const ExprCase& c = GetParam();
  for (i16 pass = 0; pass <= 2; ++pass) {
    s.PASS = pass;
    s.ERRORMESSAGE.clear();
    Value v = GETVALUE(s, c.text);
    EXPECT_EQ(v.fault, c.value.fault) << "pass " << pass;
    if (c.value.fault != kOut) {
      EXPECT_EQ(v.number, c.value.number) << "pass " << pass;
    } else if (c.text[0] != '<' && c.text[0] != '>') {
      EXPECT_GE(v.number, kAddressLimit) << "saturated, never wrapped";
    }
    // Only an undefined symbol says so; the message is set in every pass.
    EXPECT_EQ(s.ERRORMESSAGE, c.value.fault == kUnresolved ? msg::kUndefinedLabel : "")
        << "pass " << pass;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terms, Expression,
    testing::Values(
        // The current address; whatever follows the "*" is ignored.
        ExprCase{"*", {0x1234}}, ExprCase{"*5", {0x1234}}, ExprCase{"*LOOP", {0x1234}},
        // Hexadecimal, either case, as far as the digits go.
        ExprCase{"$ff", {255}}, ExprCase{"$FF", {255}}, ExprCase{"$1G", {1}}, ExprCase{"$", {0}},
        ExprCase{"$0", {0}}, ExprCase{"$FFD2", {0xFFD2}}, ExprCase{"$8000", {0x8000}},
        ExprCase{"$FFFF", {65535}}, ExprCase{"$0C000", {0xC000}}, ExprCase{"$0000FFFF", {65535}},
        ExprCase{"$10000", {0, kOut}}, ExprCase{"$FFFFFFFFFFFFFFFFFFFFFFFF", {0, kOut}},
        // Decimal, as far as it forms a number; E or D before digits is a power of ten.
        ExprCase{"0", {0}}, ExprCase{"12AB", {12}}, ExprCase{"1E3", {1000}},
        ExprCase{"1e3", {1000}}, ExprCase{"2D2", {200}}, ExprCase{"5d1", {50}}, ExprCase{"7E", {7}},
        ExprCase{"7EX", {7}}, ExprCase{"1LOOP", {1}},  // a name cannot begin with a digit
        ExprCase{"32768", {32768}}, ExprCase{"65535", {65535}}, ExprCase{"65536", {0, kOut}},
        ExprCase{"1E5", {0, kOut}}, ExprCase{"99999999999999999999999999", {0, kOut}},
        ExprCase{"1E20", {0, kOut}}, ExprCase{"1E9999999999", {0, kOut}},
        // Symbols: the whole text is the name, compared with its case.
        ExprCase{"LOOP", {0x1234}}, ExprCase{"SCREEN", {0xC000}}, ExprCase{"ZERO", {0}},
        ExprCase{"addr", {0x2F}}, ExprCase{"LOOP2", {0, kUnresolved}},
        ExprCase{"loop", {0, kUnresolved}}, ExprCase{"NOWHERE", {0, kUnresolved}},
        // Low byte.
        ExprCase{"<$1234", {0x34}}, ExprCase{"<*", {0x34}}, ExprCase{"<300", {44}},
        ExprCase{"<LOOP", {0x34}}, ExprCase{"<SCREEN", {0x00}}, ExprCase{"<$FFFF", {0xFF}},
        ExprCase{"<<5", {0}}, ExprCase{"<", {0}}, ExprCase{"<#5", {0}},
        ExprCase{"<NOWHERE", {0, kUnresolved}}, ExprCase{"<$10000", {0, kOut}},
        // High byte.
        ExprCase{">$1234", {0x12}}, ExprCase{">*", {0x12}}, ExprCase{">300", {1}},
        ExprCase{">LOOP", {0x12}}, ExprCase{">SCREEN", {0xC0}}, ExprCase{">$FFFF", {0xFF}},
        ExprCase{">>5", {0}}, ExprCase{">", {0}}, ExprCase{">NOWHERE", {0, kUnresolved}},
        ExprCase{">$10000", {0, kOut}},
        // Anything else is 0.
        ExprCase{"", {0}}, ExprCase{"\"AB\"", {0}}, ExprCase{"AB\"", {0, kUnresolved}},
        ExprCase{"#5", {0}}, ExprCase{"(5", {0}}, ExprCase{"&5", {0}}, ExprCase{"+5", {0}},
        ExprCase{"-5", {0}}, ExprCase{" 5", {0}}),
    test_support::ByPrinted());

TEST(ExpressionPc, FollowsThePcOfTheMoment) {
  auto s = std::make_unique<State>();
  for (i32 pc : {0, 0xFF, 0x8000, 0xFFFF}) {
    s->PC = pc;
    EXPECT_EQ(GETVALUE(*s, "*"), (Value{pc}));
    EXPECT_EQ(GETVALUE(*s, "<*"), (Value{pc & 255}));
    EXPECT_EQ(GETVALUE(*s, ">*"), (Value{pc >> 8}));
  }
}

TEST(ExpressionUnresolved, IsTheMarkAndNeverANegativeNumber) {
  auto s = std::make_unique<State>();
  for (i16 pass = 0; pass <= 2; ++pass) {
    s->PASS = pass;
    for (const char* text : {"NOWHERE", "<NOWHERE", ">NOWHERE"}) {
      s->ERRORMESSAGE.clear();
      Value v = GETVALUE(*s, text);
      EXPECT_EQ(v.fault, Fault::unresolved) << text << " pass " << pass;
      EXPECT_EQ(v.number, 0) << text << " pass " << pass;
      EXPECT_FALSE(v.known());
      EXPECT_EQ(s->ERRORMESSAGE, msg::kUndefinedLabel) << text << " pass " << pass;
    }
  }
}

TEST(ExpressionUnresolved, SymbolDefinedLaterResolves) {
  auto s = std::make_unique<State>();
  s->PASS = 1;
  EXPECT_FALSE(GETVALUE(*s, "LATER").known());
  ASSERT_EQ(REGISTERLABEL(*s, "LATER", Value{0xD020}), kRegistered);
  s->PASS = 2;
  EXPECT_EQ(GETVALUE(*s, "LATER"), (Value{0xD020}));
  EXPECT_EQ(GETVALUE(*s, ">LATER"), (Value{0xD0}));
}

}  // namespace
}  // namespace tavro::assembler
