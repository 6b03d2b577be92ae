#include "platform/window/window_keys.h"

#include <SDL.h>

#include "platform/keyboard.h"

namespace tavro::platform {

namespace {

// PC scan codes of F1 to F10: plain, then with Shift, Ctrl and Alt.
constexpr int kFunctionBase = 59, kShiftFunctionBase = 84, kCtrlFunctionBase = 94,
              kAltFunctionBase = 104;

std::string function_key(int number, unsigned mod) {  // number 1 to 10
  int base = kFunctionBase;
  if (mod & KMOD_ALT) base = kAltFunctionBase;
  else if (mod & KMOD_CTRL) base = kCtrlFunctionBase;
  else if (mod & KMOD_SHIFT) base = kShiftFunctionBase;
  return extended_key(static_cast<char>(base + number - 1));
}

// F12, the key that hands the keyboard to the virtual C64, is 134; with
// Shift 136, Ctrl 138, Alt 140. F11 the editor does not use.
std::string f12(unsigned mod) {
  int code = 134;
  if (mod & KMOD_ALT) code += 6;
  else if (mod & KMOD_CTRL) code += 4;
  else if (mod & KMOD_SHIFT) code += 2;
  return extended_key(static_cast<char>(code));
}

struct Mapping {
  SDL_Keycode key;
  char code;  // the character, or the scan code when extended
  bool extended;
};

constexpr Mapping kKeys[] = {
    {SDLK_RETURN, 13, false},
    {SDLK_KP_ENTER, 13, false},
    {SDLK_BACKSPACE, 8, false},
    {SDLK_ESCAPE, 27, false},
    {SDLK_TAB, 9, false},
    {SDLK_UP, scan::kUp, true},
    {SDLK_DOWN, scan::kDown, true},
    {SDLK_LEFT, scan::kLeft, true},
    {SDLK_RIGHT, scan::kRight, true},
    {SDLK_INSERT, scan::kInsert, true},
    {SDLK_DELETE, 83, true},
    {SDLK_HOME, 71, true},
    {SDLK_END, 79, true},
    {SDLK_PAGEUP, 73, true},
    {SDLK_PAGEDOWN, 81, true},
};

// The keypad's second meaning, used while Num Lock is off (with it on, the
// digits arrive as text).
constexpr Mapping kKeypad[] = {
    {SDLK_KP_8, scan::kUp, true},
    {SDLK_KP_2, scan::kDown, true},
    {SDLK_KP_4, scan::kLeft, true},
    {SDLK_KP_6, scan::kRight, true},
    {SDLK_KP_0, scan::kInsert, true},
    {SDLK_KP_PERIOD, 83, true},
    {SDLK_KP_7, 71, true},
    {SDLK_KP_1, 79, true},
    {SDLK_KP_9, 73, true},
    {SDLK_KP_3, 81, true},
};

std::string from(const Mapping& m) {
  return m.extended ? extended_key(m.code) : std::string(1, m.code);
}

}  // namespace

std::string pc_key_for(int sdl_keycode, unsigned sdl_mod) {
  if (sdl_keycode >= SDLK_F1 && sdl_keycode <= SDLK_F10)
    return function_key(sdl_keycode - SDLK_F1 + 1, sdl_mod);
  if (sdl_keycode == SDLK_F12) return f12(sdl_mod);
  // Ctrl+letter is its control code, as on the PC (Ctrl+C is 03).
  if ((sdl_mod & KMOD_CTRL) && !(sdl_mod & KMOD_ALT) && sdl_keycode >= SDLK_a &&
      sdl_keycode <= SDLK_z)
    return std::string(1, static_cast<char>(sdl_keycode - SDLK_a + 1));
  for (const Mapping& m : kKeys)
    if (m.key == sdl_keycode) return from(m);
  if (!(sdl_mod & KMOD_NUM))
    for (const Mapping& m : kKeypad)
      if (m.key == sdl_keycode) return from(m);
  return {};
}

std::string pc_text_for(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    unsigned code = lead;
    std::size_t length = 1;
    if (lead >= 0xf0) length = 4;
    else if (lead >= 0xe0) length = 3;
    else if (lead >= 0xc0) length = 2;
    if (lead >= 0x80 && lead < 0xc0) code = 0x100;  // a stray continuation byte
    else if (length == 2 && i + 1 < utf8.size())
      code = (lead & 0x1fu) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3fu);
    else if (length > 1) code = 0x100;  // beyond Latin-1 (or cut short)
    i += length;
    bool printable = (code >= 0x20 && code < 0x7f) || (code >= 0xa0 && code <= 0xff);
    if (printable) out += static_cast<char>(code);
  }
  return out;
}

}  // namespace tavro::platform
