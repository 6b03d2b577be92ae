#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <csignal>

#include "platform/keyboard.h"

namespace tavro::platform::terminal {

KeyEvent pc_key(std::string code, bool shift) {
  KeyEvent e;
  e.code = std::move(code);
  e.shift = shift;
  return e;
}

namespace {

constexpr char kEsc = 0x1b;
constexpr std::string_view kBackspace = "\b";

// Modifier bits of the xterm, kitty and modifyOtherKeys reports (the
// parameter minus 1).
constexpr int kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 32;

int modifiers(int parameter) { return parameter > 1 ? (parameter - 1) & 0x3f : 0; }

std::optional<KeyEvent> none() { return std::nullopt; }

KeyEvent extended(int scan, bool shift = false) {
  return pc_key(extended_key(static_cast<char>(scan)), shift);
}

KeyEvent signal_event(int sig) {
  KeyEvent e;
  e.kind = KeyEvent::Kind::signal;
  e.value = sig;
  return e;
}

enum class Nav { up, down, left, right, home, end, page_up, page_down, insert, del };

// The PC scan codes of the cursor block: plain (also with Shift, which the
// PC tells only through its shift state), with Ctrl, with Alt.
struct NavCodes {
  int plain, ctrl, alt;
};
constexpr NavCodes kNavCodes[] = {
    {72, 141, 152}, {80, 145, 160}, {75, 115, 155}, {77, 116, 157}, {71, 119, 151},
    {79, 117, 159}, {73, 132, 153}, {81, 118, 161}, {82, 146, 162}, {83, 147, 163},
};

KeyEvent nav_event(Nav nav, int mods) {
  bool shift = (mods & kShift) != 0;
  // Delete is the stand-in for Shift+Backspace on terminals that cannot
  // report Shift (see docs/terminal.md); the PC's own Delete does nothing
  // in the editor.
  if (nav == Nav::del) return pc_key(std::string(kBackspace), true);
  const NavCodes& c = kNavCodes[static_cast<int>(nav)];
  if (mods & (kAlt | kMeta)) return extended(c.alt, shift);
  if (mods & kCtrl) return extended(c.ctrl, shift);
  return extended(c.plain, shift);
}

// The function key numbered n in "CSI n ~" (VT220): F1 is 11, F6 is 17,
// F11 is 23, F13 is 25, F17 is 31; 0 where there is none.
constexpr int kVt220Function[35] = {0, 0, 0, 0,  0, 0,  0,  0,  0,  0, 0,  1,  2, 3,  4,  5,  0, 6,
                                    7, 8, 9, 10, 0, 11, 12, 13, 14, 0, 15, 16, 0, 17, 18, 19, 20};

int vt220_function_number(int n) { return n >= 0 && n < 35 ? kVt220Function[n] : 0; }

constexpr std::pair<const char*, Nav> kNavCapabilities[] = {
    {"kcuu1", Nav::up},     {"kcud1", Nav::down}, {"kcub1", Nav::left},  {"kcuf1", Nav::right},
    {"khome", Nav::home},   {"kend", Nav::end},   {"kpp", Nav::page_up}, {"knp", Nav::page_down},
    {"kich1", Nav::insert}, {"kdch1", Nav::del}};

// Function key `n` (1 to 24) with modifiers, as the PC codes it: F1 to F10
// are 59-68 (Shift 84-93, Ctrl 94-103, Alt 104-113), F11 and F12 are 133
// and 134 (Shift 135, 136; Ctrl 137, 138; Alt 139, 140).
std::optional<KeyEvent> fkey_event(int n, int mods, bool vt220) {
  if (vt220 && n >= 11 && n <= 20) {
    n -= 10;
    mods |= kShift;
  } else if (!vt220 && n >= 13 && n <= 24) {
    n -= 12;
    mods |= kShift;
  }
  if (n < 1 || n > 12) return none();
  bool shift = (mods & kShift) != 0;
  bool alt = (mods & (kAlt | kMeta)) != 0;
  bool ctrl = (mods & kCtrl) != 0;
  int scan = n <= 10 ? (alt     ? 103
                        : ctrl  ? 93
                        : shift ? 83
                                : 58) +
                           n
                     : (alt     ? 128
                        : ctrl  ? 126
                        : shift ? 124
                                : 122) +
                           n;
  return extended(scan, shift);
}

// The keypad of the kitty protocol (its private-use key numbers) and of
// the application keypad mode (SS3 j to y).
std::optional<KeyEvent> keypad_char(char c) { return pc_key(std::string(1, c)); }

struct Csi {
  std::vector<std::vector<int>> params;

  int param(std::size_t i, int fallback = 0) const {
    return i < params.size() && !params[i].empty() ? params[i][0] : fallback;
  }
  int sub(std::size_t i, std::size_t j, int fallback = 0) const {
    return i < params.size() && j < params[i].size() ? params[i][j] : fallback;
  }
};

Csi parse_params(std::string_view body) {
  Csi csi;
  csi.params.emplace_back();
  long value = -1;
  auto flush = [&] {
    csi.params.back().push_back(value < 0 ? 0 : static_cast<int>(value));
    value = -1;
  };
  for (char c : body) {
    if (c >= '0' && c <= '9') {
      value = value < 0 ? c - '0' : std::min(value * 10 + (c - '0'), 1L << 24);
    } else if (c == ':') {
      flush();
    } else if (c == ';') {
      flush();
      csi.params.emplace_back();
    }
  }
  if (value >= 0 || !csi.params.back().empty()) flush();
  else if (csi.params.size() == 1) csi.params.clear();
  return csi;
}

// The keys kitty reports with numbers of Unicode's private-use area: the
// keypad, the cursor block on it, and F13 to F35.
std::optional<KeyEvent> private_use_key(long code, int mods, bool vt220) {
  if (code >= 57399 && code <= 57408) return keypad_char(static_cast<char>('0' + code - 57399));
  switch (code) {
    case 57409: return keypad_char('.');
    case 57410: return keypad_char('/');
    case 57411: return keypad_char('*');
    case 57412: return keypad_char('-');
    case 57413: return keypad_char('+');
    case 57414: return pc_key("\r", (mods & kShift) != 0);
    case 57415: return keypad_char('=');
    case 57416: return keypad_char(',');
    case 57417: return nav_event(Nav::left, mods);
    case 57418: return nav_event(Nav::right, mods);
    case 57419: return nav_event(Nav::up, mods);
    case 57420: return nav_event(Nav::down, mods);
    case 57421: return nav_event(Nav::page_up, mods);
    case 57422: return nav_event(Nav::page_down, mods);
    case 57423: return nav_event(Nav::home, mods);
    case 57424: return nav_event(Nav::end, mods);
    case 57425: return nav_event(Nav::insert, mods);
    case 57426: return nav_event(Nav::del, mods);
    default: break;
  }
  if (code >= 57376 && code <= 57398)
    return fkey_event(13 + static_cast<int>(code - 57376), mods, vt220);
  return none();  // other keys of the private-use area
}

// A character reported with modifiers: kitty's "CSI code ; mods u" and
// xterm's "CSI 27 ; mods ; code ~".
std::optional<KeyEvent> char_event(long code, int mods, bool vt220) {
  bool shift = (mods & kShift) != 0;
  switch (code) {
    case 27: return pc_key("\x1b", shift);
    case 13: return pc_key("\r", shift);
    case 9: return shift ? extended(15, true) : pc_key("\t");
    case 8:
    case 127: return pc_key(std::string(kBackspace), shift);
    default: break;
  }
  if (code >= 57344 && code <= 63743) return private_use_key(code, mods, vt220);
  if (mods & (kAlt | kMeta)) return none();  // the PC's Alt keys mean nothing here
  if (mods & kCtrl) {
    if (code == 'c' || code == 'C') return pc_key("\x03");  // as the terminal sends it
    if (code == '\\') return signal_event(SIGQUIT);
    if (code == 'z' || code == 'Z') return signal_event(SIGTSTP);
    if (code == ' ' || code == '@' || code == '2') return extended(3);
    if (code >= 'a' && code <= 'z')
      return pc_key(std::string(1, static_cast<char>(code - 'a' + 1)));
    if (code >= '@' && code <= '_') return pc_key(std::string(1, static_cast<char>(code - '@')));
    return none();
  }
  if (shift && code >= 'a' && code <= 'z') code -= 'a' - 'A';
  if ((code >= 0x20 && code < 0x7f) || (code >= 0xa0 && code <= 0xff)) {
    return pc_key(std::string(1, static_cast<char>(code)), shift);
  }
  return none();
}

// The final bytes that name a key on their own, after CSI ("ESC [ 1 ; 5 A")
// or SS3 ("ESC O A"); the parameters, if any, give the modifiers.
constexpr unsigned kInCsi = 1, kInSs3 = 2;
enum class Action { nav, shifted_nav, function, shift_tab, enter, keypad };
struct FinalKey {
  char final;
  unsigned where;  // kInCsi, kInSs3 or both
  Action action;
  int arg;  // the Nav, the function key number or the keypad character
};
constexpr FinalKey kFinalKeys[] = {
    {'A', kInCsi | kInSs3, Action::nav, static_cast<int>(Nav::up)},
    {'B', kInCsi | kInSs3, Action::nav, static_cast<int>(Nav::down)},
    {'C', kInCsi | kInSs3, Action::nav, static_cast<int>(Nav::right)},
    {'D', kInCsi | kInSs3, Action::nav, static_cast<int>(Nav::left)},
    {'H', kInCsi | kInSs3, Action::nav, static_cast<int>(Nav::home)},
    {'F', kInCsi | kInSs3, Action::nav, static_cast<int>(Nav::end)},
    {'P', kInCsi | kInSs3, Action::function, 1},
    {'Q', kInCsi | kInSs3, Action::function, 2},
    {'R', kInCsi | kInSs3, Action::function, 3},
    {'S', kInCsi | kInSs3, Action::function, 4},
    // rxvt's Shift+arrows.
    {'a', kInCsi, Action::shifted_nav, static_cast<int>(Nav::up)},
    {'b', kInCsi, Action::shifted_nav, static_cast<int>(Nav::down)},
    {'c', kInCsi, Action::shifted_nav, static_cast<int>(Nav::right)},
    {'d', kInCsi, Action::shifted_nav, static_cast<int>(Nav::left)},
    {'Z', kInCsi, Action::shift_tab, 0},
    {'M', kInSs3, Action::enter, 0},  // the keypad's Enter
    {'X', kInSs3, Action::keypad, '='},
};

const FinalKey* find_final(char final, unsigned where) {
  for (const FinalKey& key : kFinalKeys)
    if (key.final == final && (key.where & where) != 0) return &key;
  return nullptr;
}

std::optional<KeyEvent> final_event(const FinalKey& key, int mods, bool vt220) {
  switch (key.action) {
    case Action::nav: return nav_event(static_cast<Nav>(key.arg), mods);
    case Action::shifted_nav: return nav_event(static_cast<Nav>(key.arg), kShift);
    case Action::function: return fkey_event(key.arg, mods, vt220);
    case Action::shift_tab: return extended(15, true);
    case Action::enter: return pc_key("\r");
    case Action::keypad: return keypad_char(static_cast<char>(key.arg));
  }
  return none();
}

// "CSI n ~" (VT220 and xterm) and rxvt's '$' (Shift), '^' (Ctrl) and '@'
// (Ctrl+Shift) endings: the editing block and the function keys by number.
std::optional<KeyEvent> tilde_event(const Csi& csi, char final, int mods, bool vt220) {
  if (final == '$') mods |= kShift;
  if (final == '^') mods |= kCtrl;
  if (final == '@') mods |= kCtrl | kShift;
  int n = csi.param(0);
  if (n == 27 && final == '~') return char_event(csi.param(2), mods, vt220);
  switch (n) {
    case 1:
    case 7: return nav_event(Nav::home, mods);
    case 2: return nav_event(Nav::insert, mods);
    case 3: return nav_event(Nav::del, mods);
    case 4:
    case 8: return nav_event(Nav::end, mods);
    case 5: return nav_event(Nav::page_up, mods);
    case 6: return nav_event(Nav::page_down, mods);
    default: break;
  }
  if (int f = vt220_function_number(n)) return fkey_event(f, mods, vt220);
  return none();
}

// A complete CSI sequence: a key, or an answer to one of our queries
// (those with the private marker '?'); answers to queries this program did
// not send give nothing.
std::optional<KeyEvent> csi_event(char prefix, char final, const Csi& csi, bool vt220) {
  if (prefix == '?') {
    KeyEvent e;
    if (final == 'u') {
      e.kind = KeyEvent::Kind::kitty_flags;
      e.value = csi.param(0);
    } else if (final == 'c') {
      e.kind = KeyEvent::Kind::device_attributes;
    } else {
      return none();
    }
    return e;
  }
  if (prefix != 0) return none();
  int mods = modifiers(csi.param(1));
  if (const FinalKey* key = find_final(final, kInCsi)) return final_event(*key, mods, vt220);
  if (final == 'u') {
    if (csi.sub(1, 1, 1) == 3) return none();  // a key release
    return char_event(csi.param(0), mods, vt220);
  }
  if (final == '~' || final == '$' || final == '^' || final == '@')
    return tilde_event(csi, final, mods, vt220);
  return none();
}

}  // namespace

KeyDecoder::KeyDecoder(KeyDecoderOptions options) : options_(std::move(options)) {
  for (const auto& [name, seq] : options_.terminfo_keys) {
    // Single bytes (kbs is ^H or ^?) are read as bytes; only sequences go
    // in the table.
    if (seq.size() < 2 || seq[0] != kEsc) continue;
    std::optional<KeyEvent> event;
    for (const auto& [nav_name, nav] : kNavCapabilities) {
      if (name == nav_name) event = nav_event(nav, 0);
    }
    if (name == "kbs") event = pc_key(std::string(kBackspace));
    if (name == "kcbt") event = extended(15, true);
    if (name == "kent") event = pc_key("\r");
    if (name.size() > 2 && name.compare(0, 2, "kf") == 0) {
      event = fkey_event(std::stoi(name.substr(2)), 0, options_.vt220_function_keys);
    }
    if (event) terminfo_.emplace(seq, *event);
  }
}

void KeyDecoder::feed(std::string_view bytes) {
  buffer_.append(bytes);
  expired_ = false;
}

bool KeyDecoder::waiting() const { return !buffer_.empty() && !parse(buffer_).complete; }

void KeyDecoder::expire() { expired_ = true; }

std::optional<KeyEvent> KeyDecoder::next() {
  while (!buffer_.empty()) {
    Parsed p = parse(buffer_);
    if (!p.complete) {
      if (!expired_) return none();
      expired_ = false;
      bool lone_escape = buffer_.size() == 1 && buffer_[0] == kEsc;
      buffer_.clear();
      if (lone_escape) return pc_key("\x1b");
      return none();
    }
    buffer_.erase(0, p.length);
    if (p.event) return p.event;
  }
  expired_ = false;
  return none();
}

KeyDecoder::Parsed KeyDecoder::parse(std::string_view s) const {
  auto b = static_cast<unsigned char>(s[0]);
  if (b == kEsc) return parse_escape(s);
  if (b >= 0x80) return parse_utf8(s);
  Parsed p{true, 1, std::nullopt};
  switch (b) {
    case '\r':
    case '\n': p.event = pc_key("\r"); break;
    case 0x08:
    case 0x7f: p.event = pc_key(std::string(kBackspace)); break;
    case 0x00: p.event = extended(3); break;  // Ctrl+@, as the PC reports it
    default: p.event = pc_key(std::string(1, static_cast<char>(b))); break;
  }
  return p;
}

KeyDecoder::Parsed KeyDecoder::parse_utf8(std::string_view s) const {
  auto b = static_cast<unsigned char>(s[0]);
  if (!options_.utf8) {
    // An 8-bit terminal: the byte is the Latin-1 character; C1 controls
    // are dropped.
    if (b >= 0xa0) return {true, 1, pc_key(std::string(1, static_cast<char>(b)))};
    return {true, 1, std::nullopt};
  }
  std::size_t length = b >= 0xc2 && b <= 0xdf   ? 2
                       : b >= 0xe0 && b <= 0xef ? 3
                       : b >= 0xf0 && b <= 0xf4 ? 4
                                                : 0;
  if (length == 0) return {true, 1, std::nullopt};
  char32_t cp = b & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= s.size()) return {false, 0, std::nullopt};
    auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xc0) != 0x80) return {true, i, std::nullopt};
    cp = cp << 6 | (c & 0x3f);
  }
  // Characters of Latin-1 become their byte; the rest has no PC code.
  if (cp >= 0xa0 && cp <= 0xff)
    return {true, length, pc_key(std::string(1, static_cast<char>(cp)))};
  return {true, length, std::nullopt};
}

KeyDecoder::Parsed KeyDecoder::parse_escape(std::string_view s) const {
  if (s.size() < 2) return {false, 0, std::nullopt};
  char c = s[1];
  if (c == '[') return parse_csi(s);
  if (c == 'O') return parse_ss3(s);
  if (c == kEsc) return {true, 1, pc_key("\x1b")};
  // ESC and a character: the terminal's Meta or Alt, unless the terminfo
  // entry names it as a key. The PC's Alt keys do nothing in the editor.
  std::size_t length = 2;
  auto b = static_cast<unsigned char>(c);
  if (options_.utf8 && b >= 0xc2 && b <= 0xf4) {
    Parsed ch = parse_utf8(s.substr(1));
    if (!ch.complete) return {false, 0, std::nullopt};
    length = 1 + ch.length;
  }
  auto it = terminfo_.find(std::string(s.substr(0, length)));
  if (it != terminfo_.end()) return {true, length, it->second};
  return {true, length, std::nullopt};
}

KeyDecoder::Parsed KeyDecoder::parse_csi(std::string_view s) const {
  constexpr std::size_t kLongest = 64;
  if (s.size() < 3) return {false, 0, std::nullopt};
  // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
  if (s[2] == '[') {
    if (s.size() < 4) return {false, 0, std::nullopt};
    if (s[3] >= 'A' && s[3] <= 'E')
      return {true, 4, fkey_event(s[3] - 'A' + 1, 0, options_.vt220_function_keys)};
    return {true, 4, std::nullopt};
  }
  std::size_t i = 2;
  char prefix = 0;
  if (s[i] >= '<' && s[i] <= '?') prefix = s[i++];
  std::size_t body_start = i;
  while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3f) ++i;
  std::size_t body_end = i;
  // rxvt ends modified keys in '$' (Shift); elsewhere it would be an
  // intermediate byte, which no key report uses.
  while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2f && s[i] != '$') ++i;
  if (i >= s.size()) {
    if (i > kLongest) return {true, i, std::nullopt};
    return {false, 0, std::nullopt};
  }
  char final = s[i];
  bool rxvt_final = final == '$';
  if (!rxvt_final && (final < 0x40 || final > 0x7e))
    return {true, i, std::nullopt};  // broken: drop it
  std::size_t length = i + 1;
  if (auto it = terminfo_.find(std::string(s.substr(0, length))); it != terminfo_.end()) {
    return {true, length, it->second};
  }
  Csi csi = parse_params(s.substr(body_start, body_end - body_start));
  return {true, length, csi_event(prefix, final, csi, options_.vt220_function_keys)};
}

KeyDecoder::Parsed KeyDecoder::parse_ss3(std::string_view s) const {
  std::size_t i = 2;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
  if (i >= s.size()) return {false, 0, std::nullopt};
  char final = s[i];
  std::size_t length = i + 1;
  if (final < 0x40 || final > 0x7e) return {true, i, std::nullopt};
  if (auto it = terminfo_.find(std::string(s.substr(0, length))); it != terminfo_.end()) {
    return {true, length, it->second};
  }
  Csi csi = parse_params(s.substr(2, i - 2));
  // "ESC O 2 P" carries the modifier alone, "ESC O 1 ; 2 P" after a 1.
  int mods = modifiers(csi.params.size() > 1 ? csi.param(1) : csi.param(0));
  const FinalKey* key = find_final(final, kInSs3);
  if (key) return {true, length, final_event(*key, mods, options_.vt220_function_keys)};
  // The application keypad: j * k + l , m - n . o / p..y 0..9.
  if (final >= 'j' && final <= 'y')
    return {true, length, keypad_char("*+,-./0123456789"[final - 'j'])};
  return {true, length, std::nullopt};
}

}  // namespace tavro::platform::terminal
