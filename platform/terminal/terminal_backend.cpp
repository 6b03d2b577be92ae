#include "platform/terminal/terminal_backend.h"

#include <linux/keyboard.h>
#include <linux/tiocl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "platform/end_signals.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/screen_writer.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/tty_guard.h"

namespace tavro::platform {

using namespace terminal;
using Clock = std::chrono::steady_clock;

namespace {

// How long an ESC waits for the rest of a sequence before it counts as the
// Escape key. Terminals send a sequence in one write, so a short wait is
// enough; ESCDELAY (milliseconds, as for curses) overrides it.
constexpr int kEscapeDelayMs = 50;
// How long the terminal may take to answer the start-up queries.
constexpr int kQueryWaitMs = 250;

// The kitty keyboard protocol, flag 1: keys that are ambiguous in the
// legacy encoding (Escape, modified keys, Shift+Backspace) come as CSI u.
constexpr const char* kKittyOn = "\x1b[>1u";
constexpr const char* kKittyOff = "\x1b[<u";
constexpr const char* kKittyQuery = "\x1b[?u";
// xterm's modifyOtherKeys, level 2: modified keys come as CSI 27;m;c ~.
constexpr const char* kModifyOtherKeysOn = "\x1b[>4;2m";
constexpr const char* kModifyOtherKeysOff = "\x1b[>4m";
constexpr const char* kDeviceAttributesQuery = "\x1b[c";

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The terminal's character set, as the locale variables name it (the same
// test a terminal multiplexer makes; the program's own locale may not be
// set up).
bool locale_is_utf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') {
      std::string s = lower(v);
      return s.find("utf-8") != std::string::npos || s.find("utf8") != std::string::npos;
    }
  }
  return false;
}

ColourDepth choose_depth(const TermCaps& caps) {
  const char* env = std::getenv("COLORTERM");
  std::string colorterm = lower(env ? env : "");
  // COLORTERM travels with ssh into places (the Linux console) that have
  // no direct colour; the console's entry is trusted there.
  bool console = starts_with(caps.name, "linux");
  if (caps.rgb || (!console && (colorterm == "truecolor" || colorterm == "24bit")))
    return ColourDepth::direct;
  if (caps.colours >= 256) return ColourDepth::ansi256;
  if (caps.colours >= 16) return ColourDepth::ansi16;
  if (caps.colours >= 8) return ColourDepth::ansi8;
  return ColourDepth::mono;
}

const char* depth_name(ColourDepth d) {
  switch (d) {
    case ColourDepth::direct: return "direct";
    case ColourDepth::ansi256: return "ansi256";
    case ColourDepth::ansi16: return "ansi16";
    case ColourDepth::ansi8: return "ansi8";
    case ColourDepth::mono: return "mono";
  }
  return "";
}

// The Linux console answers the shift-state query; other terminals fail it.
std::optional<bool> console_shift(int fd) {
  char arg = TIOCL_GETSHIFTSTATE;
  if (ioctl(fd, TIOCLINUX, &arg) != 0) return std::nullopt;
  constexpr int kShiftBits = 1 << KG_SHIFT | 1 << KG_SHIFTL | 1 << KG_SHIFTR;
  return (arg & kShiftBits) != 0;
}

int escape_delay() {
  const char* env = std::getenv("ESCDELAY");
  if (env != nullptr && *env != '\0') {
    char* end = nullptr;
    long v = std::strtol(env, &end, 10);
    if (end != env && *end == '\0') return static_cast<int>(std::clamp(v, 0L, 1000L));
  }
  return kEscapeDelayMs;
}

void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t w = ::write(fd, data.data(), data.size());
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
        continue;
      }
      return;  // the terminal is gone; reading will tell
    }
    data.remove_prefix(static_cast<std::size_t>(w));
  }
}

}  // namespace

struct TerminalBackend::Impl {
  enum class Protocol { plain, kitty, modify_other_keys, linux_console };

  Impl(TextScreen& s, CellGlyphs g, int in, int output)
      : screen(s), glyphs(std::move(g)), in_fd(in), out_fd(output) {}

  void start();
  std::pair<int, int> window_size() const;
  std::string leave_sequence() const;
  void negotiate_keyboard();
  void service();
  void present();
  bool read_input();
  void collect();
  std::string take();
  [[noreturn]] void hang_up();
  int escape_wait_left() const;

  TextScreen& screen;
  CellGlyphs glyphs;  // what each cell code is drawn as
  int in_fd;
  int out_fd;
  TermCaps caps;
  bool utf8 = false;
  ColourDepth depth = ColourDepth::ansi16;
  Protocol protocol = Protocol::plain;
  bool console = false;
  std::unique_ptr<TtyGuard> guard;
  std::optional<ScreenWriter> writer;
  std::optional<KeyDecoder> decoder;
  std::deque<KeyEvent> keys;
  bool last_shift = false;
  int escape_delay_ms = kEscapeDelayMs;
  Clock::time_point waiting_since;
  bool saw_kitty = false;
  bool saw_attributes = false;
  bool picture_shown = false;
  std::string enter;
  std::string out;
};

void TerminalBackend::Impl::start() {
  if (!isatty(in_fd) || !isatty(out_fd)) throw std::runtime_error("not a terminal");
  const char* term = std::getenv("TERM");
  caps = load_terminal_caps(term ? term : "", out_fd);
  utf8 = locale_is_utf8();
  depth = choose_depth(caps);
  console = console_shift(in_fd).has_value();
  escape_delay_ms = escape_delay();

  KeyDecoderOptions options;
  options.utf8 = utf8;
  options.vt220_function_keys = starts_with(caps.name, "linux") || starts_with(caps.name, "rxvt");
  options.terminfo_keys = caps.keys;
  decoder.emplace(std::move(options));

  guard = std::make_unique<TtyGuard>(in_fd, out_fd);
  ScreenWriter::Options writer_options;
  writer_options.depth = depth;
  writer_options.utf8 = utf8;
  writer_options.bare_linefeed = guard->bare_linefeed();
  writer.emplace(caps, writer_options, glyphs);
  auto [rows, columns] = window_size();
  writer->resize(rows, columns);

  enter = caps.smcup + caps.civis;
  guard->set_sequences(enter, leave_sequence());
  write_all(out_fd, enter);
  negotiate_keyboard();
}

std::pair<int, int> TerminalBackend::Impl::window_size() const {
  winsize ws{};
  if (ioctl(out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    return {ws.ws_row, ws.ws_col};
  return {24, 80};
}

std::string TerminalBackend::Impl::leave_sequence() const {
  std::string s;
  if (protocol == Protocol::kitty) s += kKittyOff;
  if (protocol == Protocol::modify_other_keys) s += kModifyOtherKeysOff;
  if (caps.csr) s += caps.csr(0, writer->rows() - 1);
  s += caps.sgr0;
  s += caps.cursor_style_reset;
  s += caps.cnorm;
  s += caps.rmcup;
  return s;
}

// Asks whether the terminal speaks the kitty keyboard protocol; the device
// attributes, which every terminal answers, end the wait. The Linux console
// needs neither: its shift state can be asked directly.
void TerminalBackend::Impl::negotiate_keyboard() {
  if (console) {
    protocol = Protocol::linux_console;
    return;
  }
  write_all(out_fd, std::string(kKittyQuery) + kDeviceAttributesQuery);
  auto deadline = Clock::now() + std::chrono::milliseconds(kQueryWaitMs);
  while (!saw_attributes) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{in_fd, POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || !read_input()) break;
    collect();
  }
  std::string on;
  if (saw_kitty) {
    protocol = Protocol::kitty;
    on = kKittyOn;
  } else if (saw_attributes) {
    // Terminals without it ignore the request.
    protocol = Protocol::modify_other_keys;
    on = kModifyOtherKeysOn;
  }
  enter += on;
  guard->set_sequences(enter, leave_sequence());
  write_all(out_fd, on);
}

void TerminalBackend::Impl::service() {
  TtyGuard::Wake w = guard->take_wake();
  if (w.resized) {
    auto [rows, columns] = window_size();
    writer->resize(rows, columns);
    guard->set_sequences(enter, leave_sequence());
  }
  if (w.resumed) writer->invalidate();
}

void TerminalBackend::Impl::present() {
  service();
  if (!writer->fits()) keys.clear();
  std::vector<RowMove> moves = screen.take_row_moves();
  if (picture_shown) return;  // the grid is drawn whole when it comes back
  out.clear();
  writer->frame(screen, moves, out);
  if (!out.empty()) write_all(out_fd, out);
}

// Reads what the terminal sent; false when nothing could be read.
bool TerminalBackend::Impl::read_input() {
  char buf[4096];
  ssize_t n = ::read(in_fd, buf, sizeof buf);
  if (n > 0) {
    decoder->feed(std::string_view(buf, static_cast<std::size_t>(n)));
    if (decoder->waiting()) waiting_since = Clock::now();
    return true;
  }
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) hang_up();
  return false;
}

void TerminalBackend::Impl::collect() {
  while (auto e = decoder->next()) {
    switch (e->kind) {
      case KeyEvent::Kind::key:
        if (e->code == "\x0c") writer->invalidate();  // Ctrl+L: the screen was spoilt
        // While the terminal is too small the user sees only the message,
        // so a key must not change what cannot be seen.
        if (writer->fits()) keys.push_back(std::move(*e));
        break;
      case KeyEvent::Kind::signal: raise(e->value); break;
      case KeyEvent::Kind::kitty_flags: saw_kitty = true; break;
      case KeyEvent::Kind::device_attributes: saw_attributes = true; break;
    }
  }
}

std::string TerminalBackend::Impl::take() {
  KeyEvent e = std::move(keys.front());
  keys.pop_front();
  last_shift = e.shift;
  return std::move(e.code);
}

// The terminal went away: what a hang-up does, and if that is ignored or
// only noted, an end to waiting for keys that cannot come.
void TerminalBackend::Impl::hang_up() {
  guard->leave();
  raise(SIGHUP);
  throw EndRequested(SIGHUP, "the terminal has gone");
}

int TerminalBackend::Impl::escape_wait_left() const {
  auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - waiting_since).count();
  return static_cast<int>(std::max<long long>(0, escape_delay_ms - waited));
}

TerminalBackend::TerminalBackend(TextScreen& screen, CellGlyphs glyphs, int in_fd, int out_fd)
    : impl_(std::make_unique<Impl>(screen, std::move(glyphs), in_fd, out_fd)) {
  impl_->start();
}

TerminalBackend::~TerminalBackend() = default;

std::string TerminalBackend::wait() {
  Impl& m = *impl_;
  for (;;) {
    throw_if_end_requested();  // before drawing on a terminal that may be given back
    m.present();
    m.collect();
    if (!m.keys.empty()) return m.take();
    pollfd fds[3] = {{m.in_fd, POLLIN, 0},
                     {m.guard->wake_fd(), POLLIN, 0},
                     {end_signal_fd(), POLLIN, 0}};
    int timeout = m.decoder->waiting() ? m.escape_wait_left() : -1;
    int n = ::poll(fds, 3, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "poll");
    }
    if (n == 0) {
      m.decoder->expire();
      continue;
    }
    if (fds[0].revents & POLLIN) m.read_input();
    else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) m.hang_up();
  }
}

std::string TerminalBackend::poll() {
  Impl& m = *impl_;
  throw_if_end_requested();
  m.present();
  for (;;) {
    pollfd p{m.in_fd, POLLIN, 0};
    int n = ::poll(&p, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (p.revents & POLLIN) {
      if (!m.read_input()) break;
    } else {
      m.hang_up();
    }
  }
  if (m.decoder->waiting() && m.escape_wait_left() == 0) m.decoder->expire();
  m.collect();
  return m.keys.empty() ? std::string() : m.take();
}

bool TerminalBackend::shift_held() {
  if (impl_->console) {
    if (auto held = console_shift(impl_->in_fd)) return *held || impl_->last_shift;
  }
  return impl_->last_shift;
}

void TerminalBackend::set_border(u8 ega) { impl_->writer->set_border(ega); }

void TerminalBackend::install_font(std::span<const u8>, int, int) { impl_->present(); }

void TerminalBackend::present() { impl_->present(); }

void TerminalBackend::redraw() { impl_->writer->invalidate(); }

void TerminalBackend::show_picture(const CharPicture& picture) {
  Impl& m = *impl_;
  m.picture_shown = true;
  m.service();
  m.out.clear();
  m.writer->picture(picture, m.out);
  if (!m.out.empty()) write_all(m.out_fd, m.out);
}

void TerminalBackend::show_grid() {
  impl_->picture_shown = false;
  impl_->writer->invalidate();
}

bool TerminalBackend::showing_picture() const { return impl_->picture_shown; }

bool TerminalBackend::wait_for_input(int ms) {
  Impl& m = *impl_;
  if (!m.keys.empty()) return true;
  pollfd fds[3] = {{m.in_fd, POLLIN, 0},
                   {m.guard->wake_fd(), POLLIN, 0},
                   {end_signal_fd(), POLLIN, 0}};
  int n = ::poll(fds, 3, std::max(ms, 0));
  return n > 0;
}

void TerminalBackend::set_cells(int cells) { impl_->writer->set_cells(cells); }

TerminalBackend::Info TerminalBackend::info() const {
  Info i;
  i.colours = depth_name(impl_->depth);
  switch (impl_->protocol) {
    case Impl::Protocol::plain: i.keyboard = "plain"; break;
    case Impl::Protocol::kitty: i.keyboard = "kitty"; break;
    case Impl::Protocol::modify_other_keys: i.keyboard = "modifyOtherKeys"; break;
    case Impl::Protocol::linux_console: i.keyboard = "linux console"; break;
  }
  i.utf8 = impl_->utf8;
  i.rows = impl_->writer->rows();
  i.columns = impl_->writer->columns();
  i.cell_width = impl_->writer->cell_width();
  return i;
}

}  // namespace tavro::platform
