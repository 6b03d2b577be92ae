// The real backend on SDL's dummy driver: what the renderer holds after
// the backend has shown the screen, and the keys it delivers.
#include "platform/window/window_backend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "glyph_fixture.h"
#include "platform/end_signals.h"

namespace tavro::platform {
namespace {

using fixtures::dots_of;
using fixtures::kGlyphA;
using fixtures::row_of;
using fixtures::stretched_font;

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
    EXPECT_EQ(dots_of(shown, g, 12, 20, line, kYellow), row_of(kGlyphA, line / 2))
        << "line " << line;
    EXPECT_EQ(dots_of(shown, g, 12, 21, line, kYellow), line >= 1 && line <= 7 ? 0xff : 0)
        << "line " << line;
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

TEST_F(WindowBackendTest, InstallingTheFontShowsTheStartUpScreenWithoutAKeyWait) {
  screen.locate(2, 5);
  screen.print("A");
  window.set_border(0x39);
  const std::vector<u8> font = stretched_font(16);
  window.install_font(font, 256, 16);
  Image shown = window.on_screen();
  const WindowGeometry& g = window.geometry();
  ASSERT_EQ(shown.width, g.width());
  EXPECT_EQ(dots_of(shown, g, 2, 5, 6, kYellow), kGlyphA[3]);
  EXPECT_EQ(shown.at(0, 0), kLightBlue);
}

TEST_F(WindowBackendTest, ResizedWindowShowsThePictureCentredAtAWholeZoom) {
  const std::vector<u8> font = stretched_font(16);
  window.install_font(font, 256, 16);
  window.set_border(0x39);
  screen.locate(1, 1);
  screen.print("A");
  window.resize(1300, 900);
  Image shown = window.read_back();
  ASSERT_EQ(shown.width, 1300);
  ASSERT_EQ(shown.height, 900);
  PictureRect r = fit_picture(1300, 900);
  ASSERT_EQ(r.zoom, 3);
  // The first cell starts 32 dots in; glyph row 3 of "A" at 3 x 3 pixels a dot.
  const int x0 = r.x + 32 * 3, y0 = r.y + 32 * 3 + 3 * 3;
  for (int dot = 0; dot < 8; ++dot) {
    bool set = (kGlyphA[3] & (0x80 >> dot)) != 0;
    for (int px = 0; px < 3; ++px)
      for (int py = 0; py < 3; ++py)
        EXPECT_EQ(shown.at(x0 + dot * 3 + px, y0 + py), set ? kYellow : kBlue) << "dot " << dot;
  }
  EXPECT_EQ(shown.at(r.x + 32 * 3, r.y + 32 * 3 - 1), kLightBlue) << "the border above the cells";
  EXPECT_EQ(shown.at(0, 0), kLightBlue) << "the letterbox in the border colour";
  EXPECT_EQ(shown.at(1299, 899), kLightBlue);
}

TEST(MissingDisplay, OnlyWithoutADisplayOrAChosenDriver) {
  struct Case {
    const char* display;
    const char* wayland;
    const char* driver;
    bool missing;
  };
  const char* saved[3] = {std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                          std::getenv("SDL_VIDEODRIVER")};
  std::string keep[3];
  for (int i = 0; i < 3; ++i) keep[i] = saved[i] ? saved[i] : "";
  auto put = [](const char* name, const char* value) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  };
  for (const Case& c :
       {Case{nullptr, nullptr, nullptr, true}, Case{"", "", nullptr, true},
        Case{":0", nullptr, nullptr, false}, Case{nullptr, "wayland-0", nullptr, false},
        Case{nullptr, nullptr, "dummy", false}}) {
    put("DISPLAY", c.display);
    put("WAYLAND_DISPLAY", c.wayland);
    put("SDL_VIDEODRIVER", c.driver);
    EXPECT_EQ(!missing_display().empty(), c.missing)
        << "DISPLAY=" << (c.display ? c.display : "(unset)")
        << " WAYLAND_DISPLAY=" << (c.wayland ? c.wayland : "(unset)")
        << " SDL_VIDEODRIVER=" << (c.driver ? c.driver : "(unset)");
  }
  const char* names[3] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  for (int i = 0; i < 3; ++i) put(names[i], saved[i] ? keep[i].c_str() : nullptr);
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

// The title names what the pane's machine runs on, and says while the C64
// has the keyboard.
TEST_F(WindowBackendTest, TheTitleCarriesItsNoteAndTheFocus) {
  EXPECT_EQ(window.title(), "TAVRO");
  window.set_title_note("virtual C64: ROMs from /r");
  EXPECT_EQ(window.title(), "TAVRO - virtual C64: ROMs from /r");
  window.open_pane(384, 272);
  window.set_pane_focus(true);
  EXPECT_EQ(window.title(),
            "TAVRO - virtual C64: ROMs from /r - the C64 has the keyboard (F12 gives it back)");
  window.set_pane_focus(false);
  EXPECT_EQ(window.title(), "TAVRO - virtual C64: ROMs from /r");
}

TEST_F(WindowBackendTest, ClosingTheWindowGivesTheQuitCommand) {
  EXPECT_FALSE(window.close_requested());
  push_quit();
  EXPECT_EQ(window.wait(), "`");
  EXPECT_EQ(window.wait(), "1");
  EXPECT_TRUE(window.close_requested());
  EXPECT_EQ(window.poll(), "");
}

// SIGTERM is not a close of the window (which would wait at the quit
// question): with the ending signals caught, the wait ends for the caller
// to keep the text; Ctrl+C is a key, the quit command's.
TEST_F(WindowBackendTest, AnEndingSignalEndsTheWaitAndCtrlCIsAKey) {
  push_key(SDLK_c, KMOD_LCTRL);
  EXPECT_EQ(window.wait(), "\x03");
  EndSignals catching;
  raise(SIGTERM);
  try {
    window.wait();
    ADD_FAILURE() << "the wait ends";
  } catch (const EndRequested& e) {
    EXPECT_EQ(e.signal, SIGTERM);
  }
  EXPECT_THROW(window.poll(), EndRequested);
  EXPECT_FALSE(window.close_requested());
}

TEST_F(WindowBackendTest, ShiftStateIsSdlsModifierState) {
  SDL_SetModState(KMOD_RSHIFT);
  EXPECT_TRUE(window.shift_held());
  SDL_SetModState(KMOD_LCTRL);
  EXPECT_FALSE(window.shift_held());
}

}  // namespace
}  // namespace tavro::platform
