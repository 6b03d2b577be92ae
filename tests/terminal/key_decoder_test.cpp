// Terminal bytes to PC key codes: the keys the editor knows, in the
// encodings terminals use for them, and the sequences that must not turn
// into keys.
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>

#include "platform/keyboard.h"

namespace tavro::platform::terminal {
namespace {

using Kind = KeyEvent::Kind;

std::string ext(int scan) { return extended_key(static_cast<char>(scan)); }

std::vector<KeyEvent> decode(std::string_view bytes, KeyDecoderOptions options = {}) {
  KeyDecoder d(std::move(options));
  d.feed(bytes);
  std::vector<KeyEvent> events;
  while (auto e = d.next()) events.push_back(*e);
  if (d.waiting()) {
    d.expire();
    while (auto e = d.next()) events.push_back(*e);
  }
  return events;
}

std::string show(const std::vector<KeyEvent>& events) {
  std::string s;
  for (const KeyEvent& e : events) {
    if (!s.empty()) s += ' ';
    if (e.kind != Kind::key) {
      s += "<event " + std::to_string(static_cast<int>(e.kind)) + ":" + std::to_string(e.value) +
           ">";
      continue;
    }
    if (e.code.size() == 2 && e.code[0] == '\0')
      s += "0," + std::to_string(static_cast<unsigned char>(e.code[1]));
    else
      for (char c : e.code) s += std::to_string(static_cast<unsigned char>(c));
    if (e.shift) s += "S";
  }
  return s;
}

struct Case {
  const char* name;
  std::string bytes;
  std::string keys;  // as show() writes them
};

class KeyTable : public ::testing::TestWithParam<Case> {};

TEST_P(KeyTable, Decodes) {
  const Case& c = GetParam();
  EXPECT_EQ(show(decode(c.bytes)), c.keys) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    EditorKeys, KeyTable,
    ::testing::Values(
        Case{"letters and digits", "aZ7", "97 90 55"},
        Case{"space and command keys", " `_", "32 96 95"},
        Case{"enter as carriage return", "\r", "13"}, Case{"enter as line feed", "\n", "13"},
        Case{"backspace as DEL", "\x7f", "8"}, Case{"backspace as ^H", "\b", "8"},
        Case{"arrows, normal mode", "\x1b[A\x1b[B\x1b[D\x1b[C", "0,72 0,80 0,75 0,77"},
        Case{"arrows, application mode", "\x1bOA\x1bOB\x1bOD\x1bOC", "0,72 0,80 0,75 0,77"},
        Case{"shifted arrow keeps its code", "\x1b[1;2A", "0,72S"},
        Case{"insert", "\x1b[2~", "0,82"}, Case{"F1 F2 as SS3", "\x1bOP\x1bOQ", "0,59 0,60"},
        Case{"F1 F2 as VT220", "\x1b[11~\x1b[12~", "0,59 0,60"},
        Case{"F1 F2 on the Linux console", "\x1b[[A\x1b[[B", "0,59 0,60"},
        Case{"F7 F8", "\x1b[18~\x1b[19~", "0,65 0,66"},
        Case{"xterm Shift+F1", "\x1b[1;2P", "0,84S"},
        Case{"old xterm Shift+F1", "\x1bO2P", "0,84S"},
        Case{"xterm Shift+F7", "\x1b[18;2~", "0,90S"},
        Case{"Ctrl+F2 and Alt+F8", "\x1b[1;5Q\x1b[19;3~", "0,95 0,111"},
        Case{"F12 and Shift+F12", "\x1b[24~\x1b[24;2~", "0,134 0,136S"},
        Case{"kitty Shift+Backspace", "\x1b[127;2u", "8S"},
        Case{"modifyOtherKeys Shift+Backspace", "\x1b[27;2;127~", "8S"},
        Case{"Delete stands for Shift+Backspace", "\x1b[3~", "8S"},
        Case{"kitty Escape and Enter", "\x1b[27u\x1b[13u", "27 13"},
        Case{"kitty keypad digits and Enter", "\x1b[57400u\x1b[57414u", "49 13"},
        Case{"a key release is no key", "\x1b[97;1:3u", ""},
        Case{"application keypad", "\x1bOq\x1bOk\x1bOM", "49 43 13"},
        Case{"Ctrl+letter stays a control code", "\x01\x1b[97;5u", "1 1"},
        Case{"Ctrl+@ as the PC reports it", std::string(1, '\0'), "0,3"},
        Case{"Shift+Tab", "\x1b[Z", "0,15S"},
        Case{"Home and End after CSI and SS3", "\x1b[H\x1b[1;5F\x1bOH\x1bOF",
             "0,71 0,117 0,71 0,79"},
        Case{"rxvt Shift+arrows", "\x1b[a\x1b[b\x1b[c\x1b[d", "0,72S 0,80S 0,77S 0,75S"},
        Case{"keypad equals", "\x1bOX", "61"},
        Case{"CSI-only endings are no key after SS3", "\x1bOa\x1bOZ\x1bOd", ""},
        Case{"SS3-only endings are no key after CSI", "\x1b[X\x1b[M\x1b[j", ""},
        Case{"Latin-1 letter in UTF-8", "\xc3\xa9", "233"},
        Case{"character beyond Latin-1 is dropped",
             "\xe2\x82\xac"
             "a",
             "97"},
        Case{"broken UTF-8 is dropped", "\xff\x80z", "122"},
        Case{"two escapes", "\x1b\x1b", "27 27"},
        Case{"Alt+key is no key, the next one is", "\x1bxq", "113"},
        Case{"unknown sequence swallowed whole", "\x1b[1;5E\x1b[200~\x1b[Iq", "113"},
        Case{"answers to queries are events", "\x1b[?1u\x1b[?62;22c", "<event 1:1> <event 2:0>"},
        Case{"Ctrl+C reported by a protocol is the key 03", "\x1b[99;5u\x03", "3 3"},
        Case{"Ctrl+backslash reported by a protocol raises SIGQUIT", "\x1b[92;5u",
             "<event 3:" + std::to_string(SIGQUIT) + ">"}),
    [](const auto& p) {
      std::string n = p.param.name;
      for (char& c : n) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return n;
    });

TEST(KeyDecoder, LoneEscapeWaitsThenIsTheEscapeKey) {
  KeyDecoder d;
  d.feed("\x1b");
  EXPECT_FALSE(d.next());
  EXPECT_TRUE(d.waiting());
  d.expire();
  auto e = d.next();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, "\x1b");
  EXPECT_FALSE(d.waiting());
}

TEST(KeyDecoder, SequenceSplitAcrossReadsIsOneKey) {
  KeyDecoder d;
  d.feed("\x1b[");
  EXPECT_FALSE(d.next());
  EXPECT_TRUE(d.waiting());
  d.feed("1;2");
  EXPECT_FALSE(d.next());
  d.feed("P");
  auto e = d.next();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, ext(84));
  EXPECT_FALSE(d.next());
}

TEST(KeyDecoder, CutSequenceIsDroppedNotTyped) { EXPECT_EQ(show(decode("\x1b[1;")), ""); }

TEST(KeyDecoder, Vt220LayoutTakesF11ToF20AsShiftedF1ToF10) {
  KeyDecoderOptions vt220;
  vt220.vt220_function_keys = true;
  EXPECT_EQ(show(decode("\x1b[23~\x1b[31~", vt220)), "0,84S 0,90S");
  EXPECT_EQ(show(decode("\x1b[23~\x1b[31~")), "0,133 0,88S")
      << "elsewhere F11 is F11, F17 Shift+F5";
}

TEST(KeyDecoder, TerminfoStringsComeFirst) {
  KeyDecoderOptions options;
  options.terminfo_keys = {{"kich1", "\x1b[L"},
                           {"kf1",
                            "\x1b"
                            "A"},
                           {"kbs", "\x7f"}};
  EXPECT_EQ(show(decode("\x1b[L\x1b"
                        "A\x7f",
                        options)),
            "0,82 0,59 8");
}

TEST(KeyDecoder, LatinOneTerminalPassesBytesThrough) {
  KeyDecoderOptions latin1;
  latin1.utf8 = false;
  EXPECT_EQ(show(decode("\xe9\x9b", latin1)), "233") << "C1 controls are dropped";
}

// Whatever the bytes, a key is one character or character 0 and a scan
// code, and no escape sequence leaks out as keys of its parts.
TEST(KeyDecoder, AnyBytesGiveWellFormedKeys) {
  std::mt19937 rng(64);
  std::uniform_int_distribution<int> byte(0, 255), pick(0, 3);
  const std::string pieces[] = {"\x1b", "\x1b[", "\x1bO", ";", "2", "~", "u"};
  KeyDecoder d;
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    for (int i = 0; i < 16; ++i) {
      if (pick(rng) == 0) bytes += pieces[static_cast<std::size_t>(byte(rng)) % std::size(pieces)];
      else bytes.push_back(static_cast<char>(byte(rng)));
    }
    d.feed(bytes);
    if (round % 3 == 0) d.expire();
    while (auto e = d.next()) {
      if (e->kind != Kind::key) continue;
      ASSERT_TRUE(e->code.size() == 1 || (e->code.size() == 2 && e->code[0] == '\0')) << show({*e});
      ASSERT_NE(e->code, std::string(1, '\0'));
    }
  }
}

}  // namespace
}  // namespace tavro::platform::terminal
