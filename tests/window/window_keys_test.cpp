// SDL key presses and text events as the PC key codes of the editor.
#include "platform/window/window_keys.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/keyboard.h"

namespace tavro::platform {
namespace {

TEST(PcKeyFor, MapsTheEditorsKeys) {
  struct Case {
    SDL_Keycode key;
    unsigned mod;
    std::string pc;
  };
  const Case cases[] = {
      {SDLK_RETURN, KMOD_NONE, "\r"},
      {SDLK_KP_ENTER, KMOD_NONE, "\r"},
      {SDLK_BACKSPACE, KMOD_NONE, "\b"},
      {SDLK_BACKSPACE, KMOD_LSHIFT, "\b"},  // the editor asks for Shift itself
      {SDLK_ESCAPE, KMOD_NONE, "\x1b"},
      {SDLK_UP, KMOD_NONE, extended_key(72)},
      {SDLK_DOWN, KMOD_NONE, extended_key(80)},
      {SDLK_LEFT, KMOD_NONE, extended_key(75)},
      {SDLK_RIGHT, KMOD_RSHIFT, extended_key(77)},
      {SDLK_INSERT, KMOD_NONE, extended_key(82)},
      {SDLK_F1, KMOD_NONE, extended_key(59)},
      {SDLK_F2, KMOD_NONE, extended_key(60)},
      {SDLK_F7, KMOD_NONE, extended_key(65)},
      {SDLK_F8, KMOD_NONE, extended_key(66)},
      {SDLK_F1, KMOD_LSHIFT, extended_key(84)},
      {SDLK_F7, KMOD_RSHIFT, extended_key(90)},
      {SDLK_F1, KMOD_LSHIFT | KMOD_NUM | KMOD_CAPS, extended_key(84)},  // the locks do not matter
      {SDLK_F1, KMOD_LCTRL, extended_key(94)},
      {SDLK_F1, KMOD_LALT, extended_key(104)},
      {SDLK_F10, KMOD_NONE, extended_key(68)},
      {SDLK_KP_8, KMOD_NONE, extended_key(72)},  // keypad arrows with Num Lock off
      {SDLK_KP_0, KMOD_NONE, extended_key(82)},
      {SDLK_KP_8, KMOD_NUM, ""},     // with it on, "8" comes as text
      {SDLK_a, KMOD_NONE, ""},       // printable keys come as text
      {SDLK_c, KMOD_LCTRL, "\x03"},  // Ctrl+C: the quit command
      {SDLK_a, KMOD_RCTRL, "\x01"},
      {SDLK_z, KMOD_LCTRL, "\x1a"},
      {SDLK_c, KMOD_LCTRL | KMOD_LALT, ""},
      {SDLK_BACKQUOTE, KMOD_NONE, ""},
      {SDLK_SPACE, KMOD_NONE, ""},
      {SDLK_LSHIFT, KMOD_LSHIFT, ""},
      {SDLK_F11, KMOD_NONE, ""},
      {SDLK_F12, KMOD_NONE, extended_key(static_cast<char>(134))},  // the C64's keyboard switch
      {SDLK_F12, KMOD_LSHIFT, extended_key(static_cast<char>(136))},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pc_key_for(c.key, c.mod), c.pc) << SDL_GetKeyName(c.key) << " mod " << c.mod;
}

TEST(PcTextFor, KeepsPrintableLatin1Only) {
  struct Case {
    std::string utf8;
    std::string pc;
  };
  const Case cases[] = {
      {"a", "a"},
      {"`", "`"},
      {"_", "_"},
      {" ", " "},
      {"~", "~"},
      {"\xc3\xa9", "\xe9"},      // é
      {"\xc2\xa0", "\xa0"},      // no-break space, the first of the upper half
      {"\xc2\x85", ""},          // a C1 control
      {"\xe2\x82\xac", ""},      // €, outside Latin-1
      {"\xf0\x9f\x98\x80", ""},  // an emoji
      {"a\xc3\xa9\xe2\x82\xac"
       "b",
       "a\xe9"
       "b"},
      {"\x7f", ""},
      {"\xa9", ""},  // a stray continuation byte
      {"\xc3", ""},  // cut short
  };
  for (const Case& c : cases) EXPECT_EQ(pc_text_for(c.utf8), c.pc) << c.utf8;
}

}  // namespace
}  // namespace tavro::platform
