#include "platform/window/window_backend.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "platform/end_signals.h"
#include "platform/window/window_keys.h"

namespace tavro::platform {

namespace {

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + SDL_GetError());
}

// Room the window manager takes around a window (title bar, frame).
constexpr int kDecorationAllowance = 48;
// Smaller, the picture is scaled down (a dot below one pixel) and still whole.
constexpr int kMinimumWidth = 320, kMinimumHeight = 200;

// The picture's size at the largest scale that fits the display's usable
// area: a whole zoom, or scaled down on a display too small for kLeastZoom.
WindowSize size_for_display() {
  SDL_Rect usable;
  double scale = kLeastZoom;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
    scale = fit_scale(usable.w, usable.h - kDecorationAllowance, kPictureDotsWide,
                      kPictureDotsHigh);
  return {static_cast<int>(scale * kPictureDotsWide), static_cast<int>(scale * kPictureDotsHigh)};
}

// Enlarged, the dots stay sharp; made smaller than the texture, they are
// blended, so that no scan line of a glyph is dropped.
void choose_scale_mode(SDL_Texture* texture, int shown_width, int texture_width) {
  SDL_SetTextureScaleMode(texture,
                          shown_width < texture_width ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
}

bool set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

bool same_cursor(const Cursor& a, const Cursor& b) {
  return a.row == b.row && a.column == b.column && a.visible == b.visible &&
         a.first_line == b.first_line && a.last_line == b.last_line;
}

u32 as_rgb(u32 argb) { return argb & 0xffffff; }

// A cell's place in a row-by-row copy of the screen (row and column 1-based).
std::size_t cell_index(int row, int column) {
  return static_cast<std::size_t>((row - 1) * TextScreen::kColumns + (column - 1));
}

constexpr const char* kTitle = "TAVRO";
constexpr const char* kTitleC64 = " - the C64 has the keyboard (F12 gives it back)";
constexpr u32 kFocusFrame = 0xffd700;  // a gold that no C64 or PC colour is

}  // namespace

std::string missing_display() {
  if (set("SDL_VIDEODRIVER") || set("DISPLAY") || set("WAYLAND_DISPLAY")) return {};
  return "there is no display for the window (DISPLAY and WAYLAND_DISPLAY are unset)";
}

struct WindowBackend::Sdl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  SDL_Texture* pane = nullptr;

  Sdl() {
    // SIGINT and SIGTERM keep their own handling (end_signals.h), not a
    // close of the window that would wait at the quit question.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      std::string reason = std::string("cannot start SDL video: ") + SDL_GetError();
      SDL_Quit();
      throw std::runtime_error(reason);
    }
  }
  ~Sdl() {
    if (pane) SDL_DestroyTexture(pane);
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }
};

WindowBackend::WindowBackend(TextScreen& screen, WindowOptions options) : screen_(screen) {
  if (options.headless) SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");  // SDL_VIDEODRIVER wins
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");  // keep the dots sharp when enlarged
  sdl_ = std::make_unique<Sdl>();

  geometry_.cell_height = cell_height();
  geometry_.scale = std::max(options.scale, 1);
  int zoom = options.zoom > 0 ? options.zoom : options.scale > 0 ? 2 * options.scale : 0;
  WindowSize size = zoom > 0 ? WindowSize{zoom * kPictureDotsWide, zoom * kPictureDotsHigh}
                             : size_for_display();

  Uint32 window_flags = SDL_WINDOW_RESIZABLE |
                        (options.headless ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
  sdl_->window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  size.width, size.height, window_flags);
  if (!sdl_->window) fail("cannot open the window");
  SDL_SetWindowMinimumSize(sdl_->window, kMinimumWidth, kMinimumHeight);
  // A 40 x 25 picture needs no graphics processor: SDL's software renderer
  // draws into the window's surface, where an OpenGL one without a GPU
  // would start a software rasteriser with a thread per processor.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION,
              "0");  // the surface itself, not one kept by OpenGL
  sdl_->renderer = SDL_CreateRenderer(sdl_->window, -1, SDL_RENDERER_SOFTWARE);
  if (!sdl_->renderer) fail("cannot draw in the window");
  sdl_->texture = SDL_CreateTexture(sdl_->renderer, SDL_PIXELFORMAT_RGB888,
                                    SDL_TEXTUREACCESS_STREAMING, geometry_.width(),
                                    geometry_.height());
  if (!sdl_->texture) fail("cannot create the window's picture");
  SDL_StartTextInput();
  draw(true);
}

WindowBackend::~WindowBackend() = default;

// --- Video ---

void WindowBackend::set_border(u8 ega) { border_ = ega; }

void WindowBackend::install_font(std::span<const u8> glyphs, int count, int rows) {
  const std::size_t size = rows > 0 && count > 0
                               ? static_cast<std::size_t>(count) * static_cast<std::size_t>(rows)
                               : 0;
  font_.assign(size, 0);
  std::copy_n(glyphs.begin(), std::min(size, glyphs.size()), font_.begin());
  font_rows_ = rows;
  font_installed_ = true;
  ++font_version_;
  present();
}

void WindowBackend::set_fallback_font(std::span<const u8> glyphs, int rows) {
  fallback_.assign(glyphs.begin(), glyphs.end());
  fallback_rows_ = rows;
  ++font_version_;
}

GlyphSet WindowBackend::current_font() const {
  if (font_installed_) return GlyphSet{font_, font_rows_};
  return GlyphSet{fallback_, fallback_rows_};
}

// --- Drawing ---

void WindowBackend::draw(bool force) {
  bool changed = !shown_.valid || shown_.border != border_ ||
                 shown_.font_version != font_version_ ||
                 !same_cursor(shown_.cursor, screen_.cursor());
  for (int row = 1; row <= TextScreen::kRows && !changed; ++row)
    for (int column = 1; column <= TextScreen::kColumns && !changed; ++column)
      changed = shown_.cells[cell_index(row, column)] != screen_.cell(row, column);
  changed = changed || pane_.changed || pane_.focus != pane_.focus_shown;
  if (!changed && !force) return;
  if (pane_.changed && sdl_->pane) {
    SDL_UpdateTexture(sdl_->pane, nullptr, pane_.pixels.data(), pane_.width * 4);
    pane_.changed = false;
  }
  pane_.focus_shown = pane_.focus;

  if (changed) {
    Image image = render_screen(screen_, current_font(), border_, geometry_);
    SDL_UpdateTexture(sdl_->texture, nullptr, image.pixels.data(), image.width * 4);
    for (int row = 1; row <= TextScreen::kRows; ++row)
      for (int column = 1; column <= TextScreen::kColumns; ++column)
        shown_.cells[cell_index(row, column)] = screen_.cell(row, column);
    shown_.cursor = screen_.cursor();
    shown_.border = border_;
    shown_.font_version = font_version_;
    shown_.valid = true;
  }
  paint();
  SDL_RenderPresent(sdl_->renderer);
}

// The picture into the back buffer, at the zoom the window's size allows.
void WindowBackend::paint() {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(sdl_->renderer, &width, &height);
  PictureRect r = fit_picture(width, height);
  PairRects pair{};
  if (pane_.width > 0) {
    pair = fit_pair(width, height, pane_.width, pane_.height);
    r = pair.editor;
  }
  u32 rgb = ega_rgb(shown_.border);
  SDL_SetRenderDrawColor(sdl_->renderer, rgb >> 16 & 0xff, rgb >> 8 & 0xff, rgb & 0xff, 0xff);
  SDL_RenderClear(sdl_->renderer);
  SDL_Rect dst{r.x, r.y, r.w, r.h};
  choose_scale_mode(sdl_->texture, r.w, geometry_.width());
  SDL_RenderCopy(sdl_->renderer, sdl_->texture, nullptr, &dst);
  if (pane_.width > 0 && sdl_->pane) {
    SDL_Rect pane{pair.pane.x, pair.pane.y, pair.pane.w, pair.pane.h};
    choose_scale_mode(sdl_->pane, pane.w, pane_.width);
    SDL_RenderCopy(sdl_->renderer, sdl_->pane, nullptr, &pane);
    if (pane_.focus) {
      // A thin frame over the pane's own border: it has the keyboard.
      SDL_SetRenderDrawColor(sdl_->renderer, kFocusFrame >> 16 & 0xff, kFocusFrame >> 8 & 0xff,
                             kFocusFrame & 0xff, 0xff);
      for (int i = 0; i < pair.pane.zoom; ++i) {
        SDL_Rect edge{pane.x + i, pane.y + i, pane.w - 2 * i, pane.h - 2 * i};
        SDL_RenderDrawRect(sdl_->renderer, &edge);
      }
    }
  }
}

void WindowBackend::open_pane(int width, int height) {
  if (width <= 0 || height <= 0) return;
  pane_.width = width;
  pane_.height = height;
  pane_.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  pane_.changed = true;
  if (sdl_->pane) SDL_DestroyTexture(sdl_->pane);
  sdl_->pane = SDL_CreateTexture(sdl_->renderer, SDL_PIXELFORMAT_RGB888,
                                 SDL_TEXTUREACCESS_STREAMING, width, height);
  if (!sdl_->pane) fail("cannot create the pane's picture");
  // The largest scale at which both fit the display's usable area.
  WindowSize size{2 * kPictureDotsWide, kPictureDotsHigh};
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
    size = pair_window_size(usable.w, usable.h - kDecorationAllowance, width, height);
  SDL_SetWindowMinimumSize(sdl_->window, kMinimumWidth, kMinimumHeight);
  // Widened to the right it might leave the display: centred again.
  SDL_Rect bounds;
  if (SDL_GetDisplayUsableBounds(0, &bounds) == 0)
    SDL_SetWindowPosition(sdl_->window, bounds.x + std::max(0, (bounds.w - size.width) / 2),
                          bounds.y + std::max(0, (bounds.h - size.height) / 2));
  resize(size.width, size.height);
}

void WindowBackend::show_pane(std::span<const u32> pixels) {
  if (pane_.width == 0 || pixels.size() != pane_.pixels.size()) return;
  if (std::equal(pixels.begin(), pixels.end(), pane_.pixels.begin())) return;
  std::copy(pixels.begin(), pixels.end(), pane_.pixels.begin());
  pane_.changed = true;
}

void WindowBackend::set_pane_focus(bool focus) {
  if (pane_.width == 0) focus = false;
  if (focus == pane_.focus) return;
  pane_.focus = focus;
  SDL_SetWindowTitle(sdl_->window, title().c_str());
}

void WindowBackend::set_title_note(const std::string& note) {
  title_note_ = note;
  SDL_SetWindowTitle(sdl_->window, title().c_str());
}

std::string WindowBackend::title() const {
  std::string title = kTitle;
  if (!title_note_.empty()) title += " - " + title_note_;
  if (pane_.focus) title += kTitleC64;
  return title;
}

bool WindowBackend::wait_for_event(int ms) {
  return SDL_WaitEventTimeout(nullptr, std::max(ms, 0)) == 1;
}

void WindowBackend::present() { draw(false); }

void WindowBackend::resize(int width, int height) {
  SDL_SetWindowSize(sdl_->window, width, height);
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle_event(&event);
  draw(true);
}

Image WindowBackend::read_back() {
  present();
  // What was presented is gone from the back buffer: draw it once more and
  // read it before presenting.
  paint();
  Image image;
  SDL_GetRendererOutputSize(sdl_->renderer, &image.width, &image.height);
  image.pixels.resize(image.area());
  int result = SDL_RenderReadPixels(sdl_->renderer, nullptr, SDL_PIXELFORMAT_RGB888,
                                    image.pixels.data(), image.width * 4);
  SDL_RenderPresent(sdl_->renderer);
  if (result != 0)
    throw std::runtime_error(std::string("cannot read the window's pixels: ") + SDL_GetError());
  for (u32& p : image.pixels) p = as_rgb(p);
  return image;
}

Image WindowBackend::on_screen() {
  SDL_Surface* surface = SDL_GetWindowSurface(sdl_->window);
  if (!surface) fail("cannot read the window");
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGB888, 0);
  if (!rgb) fail("cannot read the window");
  Image image;
  image.width = rgb->w;
  image.height = rgb->h;
  image.pixels.resize(image.area());
  SDL_LockSurface(rgb);
  for (int y = 0; y < image.height; ++y) {
    const auto* row = reinterpret_cast<const u32*>(static_cast<const u8*>(rgb->pixels) +
                                                   y * rgb->pitch);
    for (int x = 0; x < image.width; ++x) image.pixels[image.index(x, y)] = as_rgb(row[x]);
  }
  SDL_UnlockSurface(rgb);
  SDL_FreeSurface(rgb);
  return image;
}

// --- Keyboard ---

void WindowBackend::handle_event(const void* raw) {
  const SDL_Event& event = *static_cast<const SDL_Event*>(raw);
  switch (event.type) {
    case SDL_QUIT:
      // The editor ends by its quit command, the command key and "1".
      close_requested_ = true;
      keys_.push_back("`");
      keys_.push_back("1");
      break;
    case SDL_KEYDOWN: {
      std::string key = pc_key_for(event.key.keysym.sym, event.key.keysym.mod);
      if (!key.empty()) keys_.push_back(std::move(key));
      break;
    }
    case SDL_TEXTINPUT:
      for (char c : pc_text_for(event.text.text)) keys_.push_back(std::string(1, c));
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (pane_.width > 0 && event.button.button == SDL_BUTTON_LEFT) {
        int width = 0, height = 0;
        SDL_GetRendererOutputSize(sdl_->renderer, &width, &height);
        PictureRect pane = fit_pair(width, height, pane_.width, pane_.height).pane;
        bool inside = event.button.x >= pane.x && event.button.x < pane.x + pane.w &&
                      event.button.y >= pane.y && event.button.y < pane.y + pane.h;
        set_pane_focus(inside);
      }
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        draw(true);
      break;
    default: break;
  }
}

std::string WindowBackend::poll() {
  throw_if_end_requested();
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle_event(&event);
  present();
  if (keys_.empty()) return {};
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

std::string WindowBackend::wait() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle_event(&event);
  present();
  // A signal does not wake SDL's wait: it is looked for at least every
  // fifth of a second.
  constexpr int kSignalCheckMs = 200;
  while (keys_.empty()) {
    throw_if_end_requested();
    if (!SDL_WaitEventTimeout(&event, kSignalCheckMs)) continue;
    handle_event(&event);
    present();
  }
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

bool WindowBackend::shift_held() { return (SDL_GetModState() & KMOD_SHIFT) != 0; }

}  // namespace tavro::platform
