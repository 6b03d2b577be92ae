// The real backend on SDL's dummy driver: what the renderer holds after
// the backend has shown the screen, and the keys it delivers.
#include "platform/window/window_backend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "glyph_fixture.h"

namespace tavro::platform {
namespace {

using testing::dots_of;
using testing::kGlyphA;
using testing::stretched_font;

constexpr u32 kYellow = 0xffff55, kBlue = 0x0000aa, kLightBlue = 0x5555ff;

class WindowBackendTest : public ::testing::Test {
 protected:
  WindowBackendTest() : window(screen, WindowOptions{.scale = 1, .headless = true}) {
    screen.color(14, 1);  // yellow on blue
    screen.cls();
  }

  void push_key(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
  void push_text(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
  void push_quit() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }

  TextScreen screen;
  WindowBackend window;
};

TEST_F(WindowBackendTest, IsAVgaClassDisplay) { EXPECT_EQ(window.cell_height(), 16); }

TEST_F(WindowBackendTest, ShowsTheInstalledGlyphsAndTheBorder) {
  const std::vector<u8> font = stretched_font(16);
  window.install_font(font, 256, 16);
  window.set_border(0x39);
  screen.locate(12, 20);
  screen.print("A");
  screen.set_cursor(12, 21);
  screen.cursor_shape(1, 7);
  screen.show_cursor(true);

  Image shown = window.read_back();
  const WindowGeometry& g = window.geometry();
  ASSERT_EQ(shown.width, g.width());
  ASSERT_EQ(shown.height, g.height());
  for (int line = 0; line < 16; ++line) {
    EXPECT_EQ(dots_of(shown, g, 12, 20, line, kYellow), kGlyphA[line / 2]) << "line " << line;
    EXPECT_EQ(dots_of(shown, g, 12, 21, line, kYellow), line >= 1 && line <= 7 ? 0xff : 0) << "line " << line;
  }
  EXPECT_EQ(shown.at(g.cell_x(20), g.cell_y(12)), kBlue);
  EXPECT_EQ(shown.at(0, 0), kLightBlue);
  EXPECT_EQ(shown.at(shown.width - 1, shown.height - 1), kLightBlue);
  // Every pixel is the renderer's.
  Image made = render_screen(screen, GlyphSet{font, 16}, 0x39, g);
  EXPECT_TRUE(shown.pixels == made.pixels);
}

TEST_F(WindowBackendTest, FollowsChangesOfTheScreen) {
  const std::vector<u8> font = stretched_font(16);
  window.install_font(font, 256, 16);
  window.set_border(5);
  screen.locate(1, 1);
  screen.print("A");
  window.read_back();
  screen.locate(1, 1);
  screen.print(" ");
  window.set_border(0x39);
  Image shown = window.read_back();
  EXPECT_EQ(dots_of(shown, window.geometry(), 1, 1, 6, kYellow), 0);
  EXPECT_EQ(shown.at(0, 0), kLightBlue);
}

TEST_F(WindowBackendTest, DrawsTheFallbackFontUntilOneIsInstalled) {
  screen.locate(1, 1);
  screen.print("A");
  const WindowGeometry& g = window.geometry();
  EXPECT_EQ(dots_of(window.read_back(), g, 1, 1, 6, kYellow), 0) << "blank without any font";

  const std::vector<u8> fallback = stretched_font(16);
  window.set_fallback_font(fallback, 16);
  EXPECT_EQ(dots_of(window.read_back(), g, 1, 1, 6, kYellow), kGlyphA[3]);

  const std::vector<u8> full(256 * 16, 0xff);
  window.install_font(full, 256, 16);
  EXPECT_EQ(dots_of(window.read_back(), g, 1, 1, 6, kYellow), 0xff);
}

TEST_F(WindowBackendTest, DeliversKeysAsPcCodesInOrder) {
  push_text("a\xc3\xa9");
  push_key(SDLK_F7, KMOD_LSHIFT);
  push_key(SDLK_a);  // its character came as text already
  push_key(SDLK_RETURN);
  EXPECT_EQ(window.wait(), "a");
  EXPECT_EQ(window.wait(), "\xe9");
  EXPECT_EQ(window.wait(), extended_key(90));
  EXPECT_EQ(window.poll(), "\r");
  EXPECT_EQ(window.poll(), "");
}

TEST_F(WindowBackendTest, ClosingTheWindowGivesTheQuitCommand) {
  EXPECT_FALSE(window.close_requested());
  push_quit();
  EXPECT_EQ(window.wait(), "`");
  EXPECT_EQ(window.wait(), "1");
  EXPECT_TRUE(window.close_requested());
  EXPECT_EQ(window.poll(), "");
}

TEST_F(WindowBackendTest, ShiftStateIsSdlsModifierState) {
  SDL_SetModState(KMOD_RSHIFT);
  EXPECT_TRUE(window.shift_held());
  SDL_SetModState(KMOD_LCTRL);
  EXPECT_FALSE(window.shift_held());
}

}  // namespace
}  // namespace tavro::platform
