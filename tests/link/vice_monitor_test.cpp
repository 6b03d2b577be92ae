// The binary monitor's frames and reply bodies, byte by byte, without a
// connection: what goes out, and what comes of any bytes that come in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/vice_monitor.h"
#include "tests/support/case_name.h"

namespace tavro::link::vice {
namespace {

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

std::string reply_frame(u8 type, u8 error, u32 id, const std::string& body) {
  std::string s = bytes({0x02, 0x02});
  for (int i = 0; i < 4; ++i) s += static_cast<char>(body.size() >> (8 * i));
  s += static_cast<char>(type);
  s += static_cast<char>(error);
  for (int i = 0; i < 4; ++i) s += static_cast<char>(id >> (8 * i));
  return s + body;
}

TEST(ViceFrames, RequestsAreLaidOutAsTheManualShows) {
  EXPECT_EQ(encode_request(1, kPing, {}), bytes({0x02, 0x02, 0, 0, 0, 0, 1, 0, 0, 0, 0x81}));
  // The manual's checkpoint example: exec $FCE2-$FCE3, stop, enabled, temporary.
  EXPECT_EQ(encode_request(0x1234DEAD, kCheckpointSet, bytes({0xE2, 0xFC, 0xE3, 0xFC, 1, 1, 4, 1})),
            bytes({0x02, 0x02, 0x08, 0, 0, 0, 0xAD, 0xDE, 0x34, 0x12, 0x12, 0xE2, 0xFC, 0xE3, 0xFC,
                   1, 1, 4, 1}));
}

TEST(ViceFrames, RepliesCutFromAStreamInAnyPieces) {
  const std::string stream = reply_frame(0x31, 0, kEventId, bytes({1, 0, 3, 3, 0x00, 0xC0})) +
                             reply_frame(0x62, 0, kEventId, bytes({0x00, 0xC0})) +
                             reply_frame(0x81, 0, 7, "");
  for (std::size_t piece : {std::size_t{1}, std::size_t{5}, stream.size()}) {
    ReplyReader reader;
    std::vector<Reply> got;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      reader.feed(stream.substr(at, piece));
      Reply r;
      while (reader.next(r) == ReplyReader::Next::kReply) got.push_back(r);
    }
    ASSERT_EQ(got.size(), 3u) << "pieces of " << piece;
    EXPECT_TRUE(got[0].event());
    EXPECT_EQ(got[1].type, kStopped);
    EXPECT_EQ(parse_event_pc(got[1].body), 0xC000);
    EXPECT_EQ(got[2].id, 7u);
    EXPECT_FALSE(got[2].event());
  }
}

struct BrokenCase {
  const char* name;
  std::string stream;
  std::string error;
};

class ViceBrokenStream : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(ViceBrokenStream, StopsWithAReasonAndStaysStopped) {
  ReplyReader reader;
  reader.feed(GetParam().stream);
  Reply r;
  ReplyReader::Next n = reader.next(r);
  while (n == ReplyReader::Next::kReply) n = reader.next(r);  // the good replies before the fault
  EXPECT_EQ(n, ReplyReader::Next::kBroken);
  EXPECT_EQ(reader.error(), GetParam().error);
  reader.feed(reply_frame(0x81, 0, 1, ""));
  EXPECT_EQ(reader.next(r), ReplyReader::Next::kBroken);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViceBrokenStream,
    ::testing::Values(BrokenCase{"no STX", bytes({0x41, 0x02}), "reply starts with $41, not STX"},
                      BrokenCase{"unknown version", bytes({0x02, 0x09, 0, 0}),
                                 "reply of unknown API version 9"},
                      BrokenCase{"length past the cap", bytes({0x02, 0x02, 0x01, 0x00, 0x02, 0x00}),
                                 "reply body of 131073 bytes is too long"},
                      BrokenCase{"2 GB length", bytes({0x02, 0x02, 0xF0, 0xFF, 0xFF, 0x7F}),
                                 "reply body of 2147483632 bytes is too long"},
                      BrokenCase{"garbage after a good reply", reply_frame(0x81, 0, 1, "") + "x",
                                 "reply starts with $78, not STX"}),
    test_support::ByName{});

TEST(ViceFrames, AFrameCutShortWaitsForTheRest) {
  ReplyReader reader;
  std::string frame = reply_frame(0x01, 0, 2, bytes({2, 0, 0xAA, 0xBB}));
  reader.feed(frame.substr(0, frame.size() - 1));
  Reply r;
  EXPECT_EQ(reader.next(r), ReplyReader::Next::kNeedMore);
  reader.feed(frame.substr(frame.size() - 1));
  ASSERT_EQ(reader.next(r), ReplyReader::Next::kReply);
  EXPECT_EQ(parse_memory(r.body), bytes({0xAA, 0xBB}));
}

TEST(ViceBodies, RegisterItemsAreTakenByTheirOwnSize) {
  // Count 2; the second item is 5 bytes long, of which we know 3.
  auto regs = parse_registers(bytes({2, 0, 3, 0x03, 0x00, 0xC0, 5, 0x04, 0xF6, 0x00, 0xEE, 0xEE}));
  ASSERT_TRUE(regs);
  ASSERT_EQ(regs->size(), 2u);
  EXPECT_EQ((*regs)[0].id, 3);
  EXPECT_EQ((*regs)[0].value, 0xC000);
  EXPECT_EQ((*regs)[1].id, 4);
  EXPECT_EQ((*regs)[1].value, 0xF6);
}

TEST(ViceBodies, BanksAndRegisterNames) {
  auto banks = parse_banks(bytes({2, 0, 6, 0, 0, 3, 'c', 'p', 'u', 6, 7, 0, 3, 'r', 'a', 'm'}));
  ASSERT_TRUE(banks);
  ASSERT_EQ(banks->size(), 2u);
  EXPECT_EQ((*banks)[1].name, "ram");
  EXPECT_EQ((*banks)[1].id, 7);
  auto names = parse_register_names(bytes({1, 0, 5, 0x03, 16, 2, 'P', 'C'}));
  ASSERT_TRUE(names);
  EXPECT_EQ((*names)[0].name, "PC");
  EXPECT_EQ((*names)[0].bits, 16);
}

TEST(ViceBodies, VersionInLinearForm) {
  EXPECT_EQ(parse_vice_info(bytes({4, 3, 7, 1, 0, 4, 0, 0, 0, 0})), "3.7.1.0");
  EXPECT_EQ(parse_vice_info(bytes({4, 3, 6, 0, 0, 4, 0x39, 0x30, 0, 0})), "3.6.0.0 r12345");
}

TEST(ViceBodies, CheckpointInfoOfOlderAndNewerVersions) {
  std::string older = bytes(
      {5, 0, 0, 0, 1, 0xCF, 0xE5, 0xCF, 0xE5, 1, 1, 4, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0});
  for (const std::string& body : {older, older + bytes({0}), older + bytes({0, 9, 9})}) {
    auto c = parse_checkpoint_info(body);
    ASSERT_TRUE(c) << body.size();
    EXPECT_EQ(c->number, 5u);
    EXPECT_TRUE(c->hit);
    EXPECT_EQ(c->start, 0xE5CF);
    EXPECT_TRUE(c->temporary);
    EXPECT_EQ(c->hit_count, 2u);
    EXPECT_FALSE(c->has_condition);
  }
  // As x64sc 3.10 lists a checkpoint with "SP == $f3" on it.
  auto listed = parse_checkpoint_info(bytes(
      {1, 0, 0, 0, 0, 0xCF, 0xE5, 0xCF, 0xE5, 1, 1, 4, 0, 0x48, 0xD9, 0x0B, 0, 0, 0, 0, 0, 1, 0}));
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->has_condition);
  EXPECT_FALSE(listed->temporary);
  EXPECT_EQ(listed->hit_count, 776520u);
}

struct ShortBody {
  const char* name;
  std::string body;
};

class ViceShortBodies : public ::testing::TestWithParam<ShortBody> {};

// Every parser refuses a body that ends inside a field or an item.
TEST_P(ViceShortBodies, AreRefused) {
  const std::string& b = GetParam().body;
  EXPECT_FALSE(parse_registers(b));
  EXPECT_FALSE(parse_register_names(b));
  EXPECT_FALSE(parse_banks(b));
  EXPECT_FALSE(parse_checkpoint_info(b));
  EXPECT_FALSE(parse_memory(b));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViceShortBodies,
    ::testing::Values(ShortBody{"empty", ""}, ShortBody{"one byte", bytes({1})},
                      ShortBody{"count with no items", bytes({3, 0})},
                      ShortBody{"item longer than the body", bytes({5, 0, 200, 1, 2})},
                      ShortBody{"count of 65535", bytes({0xFF, 0xFF, 0})}),
    test_support::ByName{});

TEST(ViceBodies, ErrorCodesInWords) {
  EXPECT_EQ(error_text(0x81), "invalid parameter");
  EXPECT_EQ(error_text(0x83), "command not understood");
  EXPECT_EQ(error_text(0x42), "error $42");
}

}  // namespace
}  // namespace tavro::link::vice

namespace tavro::link::vice {
namespace {

struct ResourceCase {
  const char* name;
  std::string body;
  bool parses;
  bool number;
  i32 value;
  std::string text;
};

class ViceResources : public ::testing::TestWithParam<ResourceCase> {};

TEST_P(ViceResources, AreNumbersOrTexts) {
  auto r = parse_resource(GetParam().body);
  ASSERT_EQ(r.has_value(), GetParam().parses);
  if (!r) return;
  EXPECT_EQ(r->number, GetParam().number);
  EXPECT_EQ(r->value, GetParam().value);
  EXPECT_EQ(r->text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViceResources,
    ::testing::Values(
        // As x64sc 3.10 answers for JAMAction and KernalName.
        ResourceCase{"number", bytes({1, 4, 1, 0, 0, 0}), true, true, 1, ""},
        ResourceCase{"text", bytes({0, 3, 'a', 'b', 'c'}), true, false, 0, "abc"},
        ResourceCase{"short negative number", bytes({1, 1, 0xFF}), true, true, -1, ""},
        ResourceCase{"number too long", bytes({1, 5, 1, 0, 0, 0, 0}), false, false, 0, ""},
        ResourceCase{"empty number", bytes({1, 0}), false, false, 0, ""},
        ResourceCase{"unknown type", bytes({2, 1, 0}), false, false, 0, ""},
        ResourceCase{"cut short", bytes({1, 4, 1, 0}), false, false, 0, ""},
        ResourceCase{"nothing", "", false, false, 0, ""}),
    test_support::ByName{});

}  // namespace
}  // namespace tavro::link::vice
