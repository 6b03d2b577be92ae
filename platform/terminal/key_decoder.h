// Turns the bytes a terminal sends into PC key codes: one character, or
// character 0 and the scan code of an extended key (platform/keyboard.h).
// It knows the usual encodings (VT220 and xterm, the Linux console, rxvt,
// the kitty keyboard protocol and xterm's modifyOtherKeys), plus the key
// strings of the terminal's own terminfo entry. Any other escape sequence
// is swallowed whole, so it never turns into an Escape and typed text.
// Free of curses and of any I/O: bytes in, events out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavro::platform::terminal {

struct KeyEvent {
  enum class Kind {
    key,                // `code` is a PC key
    kitty_flags,        // the answer to the kitty protocol query; `value` holds the flags
    device_attributes,  // the answer to the device attributes query
    signal,             // an extended report of Ctrl+\ or Ctrl+Z: raise `value`
  };
  Kind kind = Kind::key;
  std::string code;
  bool shift = false;  // Shift was held (known only from sequences that say so)
  int value = 0;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

struct KeyDecoderOptions {
  bool utf8 = true;  // input is UTF-8; otherwise bytes are Latin-1
  // The VT220 layout of the Linux console and rxvt: Shift+F1 to Shift+F10
  // send the strings of F11 to F20. Elsewhere (xterm and its kin) F13 to
  // F24 stand for Shift+F1 to Shift+F12.
  bool vt220_function_keys = false;
  // The terminfo key strings by capability name ("kcuu1", "kf13", ...).
  std::vector<std::pair<std::string, std::string>> terminfo_keys;
};

class KeyDecoder {
 public:
  explicit KeyDecoder(KeyDecoderOptions options = {});

  void feed(std::string_view bytes);
  // The next complete event, if the bytes so far hold one.
  std::optional<KeyEvent> next();
  // Whether the buffer ends in the start of a sequence (a lone ESC, a CSI
  // or a UTF-8 character cut short) that more bytes may complete.
  bool waiting() const;
  // No more bytes came in time: a lone ESC is the Escape key, and what is
  // left of a cut sequence is dropped.
  void expire();

 private:
  struct Parsed {
    bool complete = false;
    std::size_t length = 0;
    std::optional<KeyEvent> event;
  };
  Parsed parse(std::string_view s) const;
  Parsed parse_escape(std::string_view s) const;
  Parsed parse_csi(std::string_view s) const;
  Parsed parse_ss3(std::string_view s) const;
  Parsed parse_utf8(std::string_view s) const;

  KeyDecoderOptions options_;
  std::unordered_map<std::string, KeyEvent> terminfo_;
  std::string buffer_;
  bool expired_ = false;
};

// A PC key event, and the one standing for Shift+Backspace.
KeyEvent pc_key(std::string code, bool shift = false);

}  // namespace tavro::platform::terminal
