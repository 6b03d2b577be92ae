// The window backend (SDL2): presents the text screen in a window with the
// installed character set, at an integer scale inside the border colour,
// and delivers SDL's keys as PC key codes. It draws nothing of its own: the
// picture is the TextScreen grid, the border and the glyphs it was given.
// SDL stays inside the .cpp files.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/text_screen.h"
#include "platform/video.h"
#include "platform/window/window_render.h"

namespace tavro::platform {

struct WindowOptions {
  int scale = 0;          // integer scale; 0 = the largest that fits the display
  bool headless = false;  // for tests: SDL's dummy driver unless SDL_VIDEODRIVER names
                          // another, software rendering, no vertical sync
};

class WindowBackend final : public Keyboard, public Video {
 public:
  // Opens the window. Throws std::runtime_error with SDL's reason when no
  // window can be opened (no display, for one).
  explicit WindowBackend(TextScreen& screen, WindowOptions options = {});
  ~WindowBackend() override;
  WindowBackend(const WindowBackend&) = delete;
  WindowBackend& operator=(const WindowBackend&) = delete;

  // Keyboard. Both show the screen as it stands before they return.
  // Closing the window (or SIGINT/SIGTERM, which SDL turns into a close)
  // delivers the editor's quit command: the command key "`" and then "1".
  // Inside a prompt those two keys answer the prompt instead; closing again
  // sends them again.
  std::string poll() override;
  std::string wait() override;  // sleeps in SDL_WaitEvent
  bool shift_held() override;   // SDL's modifier state at this moment

  // Video. The glyphs are kept exactly as given (rows bytes per glyph, bit
  // 7 leftmost); cells are always cell_height() scan lines high, a shorter
  // font leaving the lines below it blank.
  void set_border(u8 ega) override;
  void install_font(std::span<const u8> glyphs, int count, int rows) override;
  int cell_height() const override { return 16; }  // a VGA-class display

  // The glyphs to draw while install_font has not been called, in the same
  // layout (glyph c at rows * c). Without them every glyph is blank.
  void set_fallback_font(std::span<const u8> glyphs, int rows);

  // Shows the screen now if anything changed since it was last shown.
  void present();

  // The window's whole output read back from the SDL renderer (device
  // pixels, 0xRRGGBB), for tests.
  Image read_back();

  const WindowGeometry& geometry() const { return geometry_; }
  // Whether the window was closed at least once.
  bool close_requested() const { return close_requested_; }

 private:
  struct Sdl;  // window, renderer, texture

  void handle_event(const void* event);  // an SDL_Event
  void draw(bool force);
  GlyphSet current_font() const;

  TextScreen& screen_;
  WindowGeometry geometry_;
  std::unique_ptr<Sdl> sdl_;

  std::vector<u8> font_;
  int font_rows_ = 0;
  bool font_installed_ = false;
  std::vector<u8> fallback_;
  int fallback_rows_ = 0;
  u8 border_ = 0;

  // What was shown last, to present only when something changed.
  struct Shown {
    std::array<Cell, TextScreen::kColumns * TextScreen::kRows> cells{};
    Cursor cursor;
    u8 border = 0;
    unsigned font_version = 0;
    bool valid = false;
  } shown_;
  unsigned font_version_ = 0;

  std::deque<std::string> keys_;
  bool close_requested_ = false;
};

}  // namespace tavro::platform
