// The window backend (SDL2): presents the text screen in a window with the
// installed character set, at a whole zoom inside the border colour (scaled
// down where even the least zoom does not fit),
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
  int scale = 0;          // integer scale of the picture as drawn; 0 = 1 and the window
                          // opens at the largest zoom that fits the display
  int zoom = 0;           // pixels per C64 dot at opening; 0 = 2 x scale, or as above
  bool headless = false;  // for tests: SDL's dummy driver unless SDL_VIDEODRIVER names
                          // another, software rendering, no vertical sync
};

// Why no window can be opened in this session, or "" when one may be: with
// neither DISPLAY nor WAYLAND_DISPLAY set (as over ssh) there is no display,
// unless SDL_VIDEODRIVER names a driver explicitly (the dummy one, say).
std::string missing_display();

class WindowBackend final : public Keyboard, public Video {
 public:
  // Opens the window. Throws std::runtime_error with SDL's reason when no
  // window can be opened (no display, for one).
  explicit WindowBackend(TextScreen& screen, WindowOptions options = {});
  ~WindowBackend() override;
  WindowBackend(const WindowBackend&) = delete;
  WindowBackend& operator=(const WindowBackend&) = delete;

  // Keyboard. Both show the screen as it stands before they return.
  // Closing the window delivers the editor's quit command: the command
  // key "`" and then "1". An ending signal caught by EndSignals throws
  // EndRequested from both.
  // Inside a prompt those two keys answer the prompt instead; closing again
  // sends them again.
  std::string poll() override;
  std::string wait() override;  // sleeps in SDL_WaitEvent
  bool shift_held() override;   // SDL's modifier state at this moment

  // Video. The glyphs are kept exactly as given (rows bytes per glyph, bit
  // 7 leftmost); cells are always cell_height() scan lines high, a shorter
  // font leaving the lines below it blank. Installing them shows the screen
  // at once, as the PC does: the start-up screen stays up while the rest
  // of the start-up runs, which waits for no key.
  void set_border(u8 ega) override;
  void install_font(std::span<const u8> glyphs, int count, int rows) override;
  int cell_height() const override { return 16; }  // a VGA-class display

  // The glyphs to draw while install_font has not been called, in the same
  // layout (glyph c at rows * c). Without them every glyph is blank.
  void set_fallback_font(std::span<const u8> glyphs, int rows);

  // Shows the screen now if anything changed since it was last shown. The
  // picture fills the window at the largest whole zoom that fits, centred
  // in the border colour; in a window too small for kLeastZoom it is scaled
  // down to fit (window_render.h, fit_scale).
  void present();

  // The window's whole output read back from the SDL renderer (device
  // pixels, 0xRRGGBB), for tests.
  Image read_back();
  // What the window shows now, as last presented, without drawing anything.
  Image on_screen();

  // A pane beside the editor's picture on the right (the virtual C64's
  // screen): `width` x `height` pixels, a pixel of it the size of a dot of
  // the editor's picture, both centred on one middle line. The window opens
  // again at the largest scale at which both fit the display's usable area.
  // Clicking it gives it the keyboard (a thin frame around it and the
  // window's title say so); clicking the editor takes it back. The keys
  // still arrive through poll() and wait(): the caller sends them where
  // pane_focus() says.
  void open_pane(int width, int height);
  // The pane's pixels (0xRRGGBB, width x height); shown at the next
  // present when they differ from those shown.
  void show_pane(std::span<const u32> pixels);
  bool pane_focus() const { return pane_.focus; }
  void set_pane_focus(bool focus);
  // A few words after the window's name, e.g. what the pane's machine runs on.
  void set_title_note(const std::string& note);
  std::string title() const;
  // Waits up to `ms` milliseconds for an event without taking it; true
  // when one came.
  bool wait_for_event(int ms);

  const WindowGeometry& geometry() const { return geometry_; }
  // Resizes the window (as the user may), for tests.
  void resize(int width, int height);
  // Whether the window was closed at least once.
  bool close_requested() const { return close_requested_; }

 private:
  struct Sdl;  // window, renderer, texture

  void handle_event(const void* event);  // an SDL_Event
  void draw(bool force);
  void paint();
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

  struct Pane {
    int width = 0, height = 0;  // 0: no pane
    std::vector<u32> pixels;
    bool changed = false;
    bool focus = false;
    bool focus_shown = false;
  } pane_;

  std::string title_note_;
  std::deque<std::string> keys_;
  bool close_requested_ = false;
};

}  // namespace tavro::platform
