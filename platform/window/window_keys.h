// SDL's keys as the PC key codes the editor reads. SDL reports a key press
// (keycode and modifiers) and, for keys that type something, a separate
// text event; printable characters come from the text (so the keyboard
// layout is honoured), everything else from the key press.
#pragma once

#include <string>
#include <string_view>

namespace tavro::platform {

// The PC key for a key press: one character (Enter 13, Backspace 8, Escape
// 27, Tab 9) or character 0 and the scan code (arrows, Insert, the function
// keys with and without Shift, Ctrl or Alt, the editing keys, the keypad's
// arrows while Num Lock is off); "" for keys that arrive as text or that
// the PC has no code for. `sdl_keycode` and `sdl_mod` are SDL_Keycode and
// SDL_Keymod values.
std::string pc_key_for(int sdl_keycode, unsigned sdl_mod);

// The PC characters of a text event (UTF-8): each printable character of
// the Latin-1 range as its byte; characters outside it and control
// characters are dropped.
std::string pc_text_for(std::string_view utf8);

}  // namespace tavro::platform
