// Seeing the virtual C64: the PC-to-C64 key map, the pane beside the
// editor read back by pixels on SDL's dummy driver, the F12 switch and the
// real-time running, on a clock that moves only when told.
#include "frame/c64_view.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "frame/c64_displays.h"
#include "platform/window/window_backend.h"
#include "sim/virtual_c64.h"

namespace tavro::frame {
namespace {

using platform::extended_key;
using sim::MatrixKey;

// ---- the key map ---------------------------------------------------------

struct KeyCase {
  const char* name;
  std::string pc;
  std::optional<MatrixKey> c64;
};

class KeyMapTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyMapTest, TypesTheC64Key) { EXPECT_EQ(c64_key_for(GetParam().pc), GetParam().c64); }

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyMapTest,
    ::testing::Values(KeyCase{"LetterLower", "a", MatrixKey{2, 1, false}},
                      KeyCase{"LetterUpperIsTheSameKey", "A", MatrixKey{2, 1, false}},
                      KeyCase{"Digit", "1", MatrixKey{0, 7, false}},
                      KeyCase{"QuoteThroughShift2", "\"", MatrixKey{3, 7, true}},
                      KeyCase{"Space", " ", MatrixKey{4, 7, false}},
                      KeyCase{"Enter", "\r", MatrixKey{1, 0, false}},
                      KeyCase{"BackspaceIsDel", "\b", MatrixKey{0, 0, false}},
                      KeyCase{"EscapeIsRunStop", "\x1b", MatrixKey{7, 7, false}},
                      KeyCase{"BackslashIsPound", "\\", MatrixKey{0, 6, false}},
                      KeyCase{"CaretIsUpArrow", "^", MatrixKey{6, 6, false}},
                      KeyCase{"UnderscoreIsLeftArrow", "_", MatrixKey{1, 7, false}},
                      KeyCase{"CursorUpIsShiftedDown", extended_key(72), MatrixKey{7, 0, true}},
                      KeyCase{"CursorRight", extended_key(77), MatrixKey{2, 0, false}},
                      KeyCase{"HomeKey", extended_key(71), MatrixKey{3, 6, false}},
                      KeyCase{"EndIsClear", extended_key(79), MatrixKey{3, 6, true}},
                      KeyCase{"InsertIsInst", extended_key(82), MatrixKey{0, 0, true}},
                      KeyCase{"F1", extended_key(59), MatrixKey{4, 0, false}},
                      KeyCase{"F2IsShiftedF1", extended_key(60), MatrixKey{4, 0, true}},
                      KeyCase{"F8IsShiftedF7", extended_key(66), MatrixKey{3, 0, true}},
                      KeyCase{"TabHasNone", "\t", std::nullopt},
                      KeyCase{"F10HasNone", extended_key(68), std::nullopt},
                      KeyCase{"EmptyHasNone", "", std::nullopt}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- the terminal's picture of the C64 ------------------------------------

TEST(C64Picture, GlyphsColoursReverseAndBorderPerRow) {
  sim::C64 c64;
  c64.power_on();
  c64.ram[sim::kScreen + 2 * 40] = 0x12;      // R
  c64.colour_ram[2 * 40] = 1;                 // white
  c64.ram[sim::kScreen + 2 * 40 + 1] = 0xA0;  // a reversed space
  c64.colour_ram[2 * 40 + 1] = 2;             // red
  c64.run_frame();
  c64.run_frame();
  platform::CharPicture p = c64_picture(c64);
  EXPECT_EQ(p.cell(2, 0).ch, U'R');
  EXPECT_EQ(p.cell(2, 0).foreground, sim::kPalette[1]);
  EXPECT_EQ(p.cell(2, 0).background, sim::kPalette[6]);  // blue, the start-up background
  EXPECT_EQ(p.cell(2, 1).ch, U' ');
  EXPECT_EQ(p.cell(2, 1).background, sim::kPalette[2]);
  EXPECT_EQ(p.border[0], sim::kPalette[14]);
  EXPECT_EQ(p.border[24], sim::kPalette[14]);
}

// ---- real time --------------------------------------------------------------

class ManualClock final : public platform::Clock {
 public:
  double seconds() override { return now; }
  double now = 10.0;
};

TEST(RealTime, RunsPalCyclesPerSecondOfTheClock) {
  sim::C64 c64;
  c64.power_on();
  sim::RealTime real_time;
  EXPECT_EQ(real_time.run_to(c64, 10.0), 0u);  // the start
  u64 before = c64.cpu.cycles();
  real_time.run_to(c64, 10.05);
  real_time.run_to(c64, 10.08);
  u64 ran = c64.cpu.cycles() - before;
  EXPECT_GE(ran, static_cast<u64>(0.08 * sim::kPalClock));
  EXPECT_LT(ran, static_cast<u64>(0.08 * sim::kPalClock) + 20);
}

TEST(RealTime, NeverHoldsBackAMachineRunAheadAndCatchesUpAtMostALittle) {
  sim::C64 c64;
  c64.power_on();
  sim::RealTime real_time;
  real_time.run_to(c64, 0.0);
  c64.run(5 * 985248);  // a transfer ran it five seconds on
  EXPECT_EQ(real_time.run_to(c64, 1.0), 0u);
  u64 before = c64.cpu.cycles();
  real_time.run_to(c64, 1.02);  // from there, real time again
  // The last instruction may overrun by its cycles and a Bad Line's 43.
  EXPECT_NEAR(static_cast<double>(c64.cpu.cycles() - before), 0.02 * sim::kPalClock, 50);
  before = c64.cpu.cycles();
  real_time.run_to(c64, 100.0);  // the host slept
  EXPECT_LE(c64.cpu.cycles() - before,
            static_cast<u64>(sim::RealTime::kMostBehind * sim::kPalClock) + 20);
}

// ---- the switch -------------------------------------------------------------

class ScriptedKeys final : public platform::Keyboard {
 public:
  std::string poll() override {
    if (keys.empty()) return {};
    std::string k = keys.front();
    keys.pop_front();
    return k;
  }
  std::string wait() override {
    ++blocking_waits;
    return poll();
  }
  bool shift_held() override { return false; }
  std::deque<std::string> keys;
  int blocking_waits = 0;
};

// A terminal-like display: the C64 in the editor's place while shown. Its
// waits move the clock, so a frame passes each time.
class FakeDisplay final : public C64Display {
 public:
  explicit FakeDisplay(ManualClock& clock, bool beside = false) : clock_(clock), beside_(beside) {}
  bool beside() const override { return beside_; }
  void show(const sim::C64& c64) override {
    ++frames;
    last_text = c64.screen_text();
  }
  void hide() override { ++hides; }
  bool focus() override { return focus_; }
  void set_focus(bool f) override { focus_ = f; }
  void wait_for_input(int ms) override { clock_.now += ms / 1000.0; }

  int frames = 0;
  int hides = 0;
  std::string last_text;

 private:
  ManualClock& clock_;
  bool beside_;
  bool focus_ = false;
};

const std::string kF12 = extended_key(platform::scan::kF12);

TEST(C64Keyboard, F12ShowsTheC64KeysGoToItAndF12GivesTheEditorItsKeys) {
  sim::C64 c64;
  c64.power_on();
  ManualClock clock;
  ScriptedKeys keys;
  FakeDisplay display(clock);
  C64Keyboard keyboard(keys, display, c64, clock);
  keys.keys = {"x", kF12, "h", "i"};
  EXPECT_EQ(keyboard.wait(), "x");  // the editor's
  EXPECT_FALSE(keyboard.shown());
  // F12, then two keys for the C64, then nothing: frames go on while the
  // editor waits. Give it F12 back after a second of C64 time.
  for (int i = 0; i < 50; ++i) keys.keys.push_back("");
  keys.keys.push_back(kF12);
  keys.keys.push_back("y");
  EXPECT_EQ(keyboard.wait(), "y");
  EXPECT_FALSE(keyboard.shown());
  EXPECT_EQ(display.hides, 1);
  EXPECT_GE(display.frames, 50);
  EXPECT_NE(display.last_text.find("HI"), std::string::npos) << display.last_text;
}

TEST(C64Keyboard, RunsAtFiftyFramesASecondOfTheClock) {
  sim::C64 c64;
  c64.power_on();
  ManualClock clock;
  ScriptedKeys keys;
  FakeDisplay display(clock, /*beside=*/true);
  C64Keyboard keyboard(keys, display, c64, clock);
  const double start = clock.now;
  const u64 cycles = c64.cpu.cycles();
  for (int i = 0; i < 100; ++i) keys.keys.push_back("");
  keys.keys.push_back("q");
  EXPECT_EQ(keyboard.wait(), "q");
  const double seconds = clock.now - start;
  EXPECT_NEAR(display.frames, seconds * 50, 2);
  EXPECT_NEAR(static_cast<double>(c64.cpu.cycles() - cycles), seconds * sim::kPalClock,
              sim::kCyclesPerFrame + 20.0);
  EXPECT_EQ(keys.blocking_waits, 0);  // shown, it never blocks in the backend
}

TEST(C64Keyboard, AfterStartInTheAssemblyTheTerminalShowsTheC64UntilTheProgramReturns) {
  sim::C64 c64;
  c64.power_on();
  ManualClock clock;
  ScriptedKeys keys;
  FakeDisplay display(clock);
  C64Keyboard keyboard(keys, display, c64, clock);
  keyboard.begin_assembly();
  keys.keys = {"s"};
  EXPECT_EQ(keyboard.wait(), "s");
  EXPECT_TRUE(keyboard.shown());
  EXPECT_EQ(keyboard.poll(), "");  // the wait for the program: frames, keys to the PC
  EXPECT_GE(display.frames, 1);
  keys.keys = {"e"};
  EXPECT_EQ(keyboard.poll(), "e");  // leaves the program
  EXPECT_FALSE(keyboard.shown());
  keyboard.end_assembly();
  EXPECT_EQ(display.hides, 1);
}

// The pane beside the editor had the keyboard while the program ran (the
// program reads keys): the assembly screen's next question is the PC's, so
// the key that answers "press any key to return" reaches it.
TEST(C64Keyboard, AfterTheProgramTheAssemblyScreenGetsItsKeyFromThePane) {
  sim::C64 c64;
  c64.power_on();
  ManualClock clock;
  ScriptedKeys keys;
  FakeDisplay display(clock, /*beside=*/true);
  C64Keyboard keyboard(keys, display, c64, clock);
  keyboard.begin_assembly();
  keys.keys = {"s"};
  EXPECT_EQ(keyboard.wait(), "s");  // the start
  display.set_focus(true);          // a click on the pane while it runs
  keys.keys = {"a"};
  EXPECT_EQ(keyboard.poll(), "") << "the running program's key";
  keys.keys = {"x"};
  EXPECT_EQ(keyboard.wait(), "x") << "press any key to return";
  EXPECT_FALSE(display.focus()) << "the editor has the keyboard again";
  keyboard.end_assembly();
  keys.keys = {"b"};
  EXPECT_EQ(keyboard.wait(), "b");
}

TEST(C64Keyboard, WithoutAnAssemblySIsJustAKey) {
  sim::C64 c64;
  c64.power_on();
  ManualClock clock;
  ScriptedKeys keys;
  FakeDisplay display(clock);
  C64Keyboard keyboard(keys, display, c64, clock);
  keys.keys = {"s"};
  EXPECT_EQ(keyboard.wait(), "s");
  EXPECT_FALSE(keyboard.shown());
}

// ---- the window's pane, by pixels ------------------------------------------

TEST(WindowPane, ShowsTheC64BorderAndACharacterBesideTheEditor) {
  platform::TextScreen screen;
  platform::WindowBackend window(screen, platform::WindowOptions{.scale = 1, .headless = true});
  sim::C64 c64;
  c64.power_on();
  c64.ram[sim::kScreen] = 0xA0;  // a reversed space, top left: a solid block
  c64.colour_ram[0] = 7;         // yellow
  c64.run_frame();
  c64.run_frame();
  WindowC64Display display(window);
  display.show(c64);
  platform::Image image = window.read_back();
  platform::PairRects at = platform::fit_pair(image.width, image.height, sim::kPictureWidth,
                                              sim::kPictureHeight);
  ASSERT_GT(at.pane.w, 0);
  ASSERT_LE(at.pane.x + at.pane.w, image.width);
  auto pane_pixel = [&](double x, double y) {  // in C64 picture pixels
    return image.at(at.pane.x + static_cast<int>(x * at.pane.w / sim::kPictureWidth),
                    at.pane.y + static_cast<int>(y * at.pane.h / sim::kPictureHeight));
  };
  EXPECT_EQ(pane_pixel(10, 10), sim::kPalette[14]);  // light blue border
  EXPECT_EQ(pane_pixel(sim::kBorderLeft + 4, sim::kBorderTop + 4), sim::kPalette[7]);  // the block
  EXPECT_EQ(pane_pixel(sim::kBorderLeft + 100, sim::kBorderTop + 100),
            sim::kPalette[6]);  // background

  // Focus: a frame in a colour of its own over the pane's edge.
  const u32 edge = pane_pixel(0, 100);
  display.set_focus(true);
  image = window.read_back();
  EXPECT_NE(image.at(at.pane.x, at.pane.y + at.pane.h / 2), edge);
  EXPECT_TRUE(window.pane_focus());
}

// Resized, the window shows both pictures whole at one scale, the C64's
// text beside the editor's on the same rows.
TEST(WindowPane, ResizedBothScaleTogetherAndStayWhole) {
  platform::TextScreen screen;
  platform::WindowBackend window(screen, platform::WindowOptions{.scale = 1, .headless = true});
  window.set_border(0x39);
  screen.color(14, 1);
  screen.cls();
  sim::C64 c64;
  c64.power_on();
  c64.ram[sim::kScreen] = 0xA0;  // a solid block, top left
  c64.colour_ram[0] = 7;
  c64.run_frame();
  c64.run_frame();
  WindowC64Display display(window);
  display.show(c64);
  struct Size {
    int width, height;
  };
  for (Size size : {Size{800, 600}, Size{1280, 720}, Size{1900, 1000}, Size{1920, 1080}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    window.resize(size.width, size.height);
    platform::Image image = window.read_back();
    ASSERT_EQ(image.width, size.width);
    platform::PairRects at = platform::fit_pair(image.width, image.height, sim::kPictureWidth,
                                                sim::kPictureHeight);
    ASSERT_LE(at.pane.x + at.pane.w, image.width) << "never cut off";
    ASSERT_LE(at.pane.y + at.pane.h, image.height);
    const double s = at.pane.scale;
    auto pane_pixel = [&](double x, double y) {
      return image.at(at.pane.x + static_cast<int>(x * s), at.pane.y + static_cast<int>(y * s));
    };
    auto editor_pixel = [&](double x, double y) {
      return image.at(at.editor.x + static_cast<int>(x * s), at.editor.y + static_cast<int>(y * s));
    };
    EXPECT_EQ(pane_pixel(sim::kPictureWidth - 4, sim::kPictureHeight - 4), sim::kPalette[14]);
    // The first text row of both, at the same height of the window.
    const double row = 4;  // dots into the first row
    EXPECT_EQ(pane_pixel(sim::kBorderLeft + 2, sim::kBorderTop + row), sim::kPalette[7]);
    EXPECT_EQ(editor_pixel(32 + 100, 32 + row), platform::pc_colour_rgb(1)) << "the editor's cells";
    EXPECT_NEAR(at.pane.y + sim::kBorderTop * s, at.editor.y + 32 * s, 1) << "aligned";
    EXPECT_EQ(editor_pixel(8, 32 + row), platform::ega_rgb(0x39)) << "its border";
  }
}

}  // namespace
}  // namespace tavro::frame
