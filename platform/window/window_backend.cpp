#include "platform/window/window_backend.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "platform/window/window_keys.h"

namespace tavro::platform {

namespace {

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + SDL_GetError());
}

// Room the window manager takes around a window (title bar, frame).
constexpr int kDecorationAllowance = 48;

int zoom_for_display() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return kLeastZoom;
  return largest_zoom(usable.w, usable.h - kDecorationAllowance);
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
  int zoom = options.zoom > 0    ? options.zoom
             : options.scale > 0 ? 2 * options.scale
                                 : zoom_for_display();

  Uint32 window_flags = SDL_WINDOW_RESIZABLE |
                        (options.headless ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
  sdl_->window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  zoom * kPictureDotsWide, zoom * kPictureDotsHigh, window_flags);
  if (!sdl_->window) fail("cannot open the window");
  SDL_SetWindowMinimumSize(sdl_->window, kLeastZoom * kPictureDotsWide,
                           kLeastZoom * kPictureDotsHigh);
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
  SDL_RenderCopy(sdl_->renderer, sdl_->texture, nullptr, &dst);
  if (pane_.width > 0 && sdl_->pane) {
    SDL_Rect pane{pair.pane.x, pair.pane.y, pair.pane.w, pair.pane.h};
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
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(sdl_->renderer, &out_w, &out_h);
  int zoom = fit_picture(out_w, out_h).zoom;
  int dots_wide = kPictureDotsWide + pane_dots_wide(width, height);
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
    zoom = std::min(zoom,
                    largest_pair_zoom(usable.w, usable.h - kDecorationAllowance, width, height));
  SDL_SetWindowMinimumSize(sdl_->window, kLeastZoom * dots_wide, kLeastZoom * kPictureDotsHigh);
  // Widened to the right it might leave the display: centred again.
  SDL_Rect bounds;
  if (SDL_GetDisplayBounds(0, &bounds) == 0)
    SDL_SetWindowPosition(sdl_->window, bounds.x + std::max(0, (bounds.w - zoom * dots_wide) / 2),
                          bounds.y + std::max(0, (bounds.h - zoom * kPictureDotsHigh) / 2));
  resize(zoom * dots_wide, zoom * kPictureDotsHigh);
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
  while (keys_.empty()) {
    if (!SDL_WaitEvent(&event))
      throw std::runtime_error(std::string("lost the window: ") + SDL_GetError());
    handle_event(&event);
    present();
  }
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

bool WindowBackend::shift_held() { return (SDL_GetModState() & KMOD_SHIFT) != 0; }

}  // namespace tavro::platform
