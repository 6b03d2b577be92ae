#include "platform/terminal/terminal_map.h"

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <unordered_map>

#include "platform/video.h"

namespace tavro::platform::terminal {

int ansi_from_pc(int pc_colour) {
  int c = pc_colour & 15;
  return (c & 0b1010) | (c & 1) << 2 | (c & 4) >> 2;
}

namespace {

// Colours in CIELAB (D65), for a distance that follows the eye: in plain
// RGB the C64's blue is nearer a violet than a blue.
struct Lab {
  double L, a, b;
};

Lab lab_of(u32 rgb) {
  auto linear = [&](int shift) {
    double c = static_cast<double>((rgb >> shift) & 0xff) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  double r = linear(16), g = linear(8), b = linear(0);
  double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
  double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  auto f = [](double t) {
    return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
  };
  return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }
double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// CIEDE2000: CIELAB's distance with the corrections for blues and greys
// that the plain Euclidean one lacks.
double delta_e(const Lab& p, const Lab& q) {
  const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b);
  const double c_mean7 = std::pow((c1 + c2) / 2.0, 7.0);
  const double g = 0.5 * (1.0 - std::sqrt(c_mean7 / (c_mean7 + std::pow(25.0, 7.0))));
  const double a1 = (1.0 + g) * p.a, a2 = (1.0 + g) * q.a;
  const double c1p = std::hypot(a1, p.b), c2p = std::hypot(a2, q.b);
  auto hue = [](double b, double a) {
    double h = degrees(std::atan2(b, a));
    return h < 0 ? h + 360.0 : h;
  };
  const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
  const double dl = q.L - p.L, dc = c2p - c1p;
  double dh = 0;
  if (c1p * c2p != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    else if (dh < -180) dh += 360;
  }
  const double dh_big = 2.0 * std::sqrt(c1p * c2p) * std::sin(radians(dh / 2.0));
  const double l_mean = (p.L + q.L) / 2.0, cp_mean = (c1p + c2p) / 2.0;
  double h_mean = h1 + h2;
  if (c1p * c2p != 0) {
    if (std::abs(h1 - h2) <= 180) h_mean = (h1 + h2) / 2.0;
    else h_mean = h1 + h2 < 360 ? (h1 + h2 + 360) / 2.0 : (h1 + h2 - 360) / 2.0;
  }
  const double t = 1 - 0.17 * std::cos(radians(h_mean - 30)) +
                   0.24 * std::cos(radians(2 * h_mean)) + 0.32 * std::cos(radians(3 * h_mean + 6)) -
                   0.20 * std::cos(radians(4 * h_mean - 63));
  const double d_theta = 30.0 * std::exp(-std::pow((h_mean - 275.0) / 25.0, 2.0));
  const double cp_mean7 = std::pow(cp_mean, 7.0);
  const double rc = 2.0 * std::sqrt(cp_mean7 / (cp_mean7 + std::pow(25.0, 7.0)));
  const double lm50 = (l_mean - 50) * (l_mean - 50);
  const double sl = 1 + 0.015 * lm50 / std::sqrt(20 + lm50);
  const double sc = 1 + 0.045 * cp_mean, sh = 1 + 0.015 * cp_mean * t;
  const double rt = -std::sin(radians(2 * d_theta)) * rc;
  const double x = dl / sl, y = dc / sc, z = dh_big / sh;
  return std::sqrt(x * x + y * y + z * z + rt * y * z);
}

u32 xterm_rgb(int index) {
  if (index >= 232) {
    u32 v = static_cast<u32>(8 + 10 * (index - 232));
    return v << 16 | v << 8 | v;
  }
  constexpr u32 kLevels[6] = {0, 95, 135, 175, 215, 255};
  int i = index - 16;
  return kLevels[i / 36] << 16 | kLevels[(i / 6) % 6] << 8 | kLevels[i % 6];
}

const std::array<Lab, 256>& xterm_labs() {
  static const std::array<Lab, 256> labs = [] {
    std::array<Lab, 256> l{};
    for (int i = 16; i < 256; ++i) l[static_cast<std::size_t>(i)] = lab_of(xterm_rgb(i));
    return l;
  }();
  return labs;
}

const std::array<Lab, 16>& pc_labs() {
  static const std::array<Lab, 16> labs = [] {
    std::array<Lab, 16> l{};
    for (int i = 0; i < 16; ++i) l[static_cast<std::size_t>(i)] = lab_of(pc_colour_rgb(i));
    return l;
  }();
  return labs;
}

// The picture of a C64 has 16 colours and asks for them at every frame:
// each answer is worked out once.
template <class Find>
int remembered(std::unordered_map<u32, int>& known, u32 rgb, Find&& find) {
  if (auto it = known.find(rgb); it != known.end()) return it->second;
  if (known.size() > 4096) known.clear();
  return known[rgb] = find();
}

// A distance in RGB weighted for the eye's sensitivity to each primary.
// For the second choice of a border that would vanish into the background:
// it keeps a light blue border cyan, where CIEDE2000 makes it magenta.
long weighted_rgb_distance(u32 a, u32 b) {
  auto channel = [](u32 v, int shift) { return static_cast<long>((v >> shift) & 0xff); };
  long dr = channel(a, 16) - channel(b, 16);
  long dg = channel(a, 8) - channel(b, 8);
  long db = channel(a, 0) - channel(b, 0);
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// The nearest PC colour among the first `count`, leaving out the one whose
// ANSI number (taken modulo `count`) is `except`: by CIEDE2000, or for a
// second choice (`except` given) by the weighted RGB distance.
int nearest_pc(u32 rgb, int count, int except) {
  const Lab lab = lab_of(rgb);
  int best = 0;
  double best_distance = std::numeric_limits<double>::max();
  for (int pc = 0; pc < count; ++pc) {
    if (ansi_from_pc(pc) % count == except) continue;
    double d = except >= 0 ? static_cast<double>(weighted_rgb_distance(rgb, pc_colour_rgb(pc)))
                           : delta_e(lab, pc_labs()[static_cast<std::size_t>(pc)]);
    if (d < best_distance) {
      best_distance = d;
      best = pc;
    }
  }
  return best;
}

int nearest_256_uncached(u32 rgb, int except) {
  const Lab lab = lab_of(rgb);
  int best = 16;
  double best_distance = std::numeric_limits<double>::max();
  for (int index = 16; index < 256; ++index) {
    if (index == except) continue;
    double d = delta_e(lab, xterm_labs()[static_cast<std::size_t>(index)]);
    if (d < best_distance) {
      best_distance = d;
      best = index;
    }
  }
  return best;
}

}  // namespace

int nearest_ansi(u32 rgb) {
  thread_local std::unordered_map<u32, int> known;
  return remembered(known, rgb, [&] { return ansi_from_pc(nearest_pc(rgb, 16, -1)); });
}

int nearest_256(u32 rgb, int except) {
  if (except >= 0) return nearest_256_uncached(rgb, except);
  thread_local std::unordered_map<u32, int> known;
  return remembered(known, rgb, [&] { return nearest_256_uncached(rgb, -1); });
}

TermColour pc_colour(int pc) {
  u32 rgb = pc_colour_rgb(pc);
  return {rgb, ansi_from_pc(pc), nearest_256(rgb)};
}

TermColour ega_colour(u8 ega) {
  u32 rgb = ega_rgb(ega);
  return {rgb, nearest_ansi(rgb), nearest_256(rgb)};
}

TermColour distinct_background(ColourDepth depth, const TermColour& wanted,
                               const TermColour& background) {
  TermColour c = wanted;
  switch (depth) {
    case ColourDepth::direct:
    case ColourDepth::mono: break;
    case ColourDepth::ansi256:
      if (c.cube == background.cube) c.cube = nearest_256(c.rgb, background.cube);
      break;
    case ColourDepth::ansi16:
      if (c.ansi == background.ansi) c.ansi = ansi_from_pc(nearest_pc(c.rgb, 16, background.ansi));
      break;
    case ColourDepth::ansi8:
      if ((c.ansi & 7) == (background.ansi & 7))
        c.ansi = ansi_from_pc(nearest_pc(c.rgb, 8, background.ansi & 7));
      break;
  }
  return c;
}

namespace {

std::string rgb_params(int selector, u32 rgb) {
  return std::to_string(selector) + ";2;" + std::to_string((rgb >> 16) & 0xff) + ";" +
         std::to_string((rgb >> 8) & 0xff) + ";" + std::to_string(rgb & 0xff);
}

}  // namespace

std::string sgr_foreground(ColourDepth depth, const TermColour& c) {
  switch (depth) {
    case ColourDepth::direct: return rgb_params(38, c.rgb);
    case ColourDepth::ansi256: return "38;5;" + std::to_string(c.cube);
    case ColourDepth::ansi16: return std::to_string(c.ansi < 8 ? 30 + c.ansi : 90 + c.ansi - 8);
    case ColourDepth::ansi8: return std::to_string(30 + (c.ansi & 7));
    case ColourDepth::mono: break;
  }
  return {};
}

std::string sgr_background(ColourDepth depth, const TermColour& c) {
  switch (depth) {
    case ColourDepth::direct: return rgb_params(48, c.rgb);
    case ColourDepth::ansi256: return "48;5;" + std::to_string(c.cube);
    case ColourDepth::ansi16: return std::to_string(c.ansi < 8 ? 40 + c.ansi : 100 + c.ansi - 8);
    case ColourDepth::ansi8: return std::to_string(40 + (c.ansi & 7));
    case ColourDepth::mono: break;
  }
  return {};
}

namespace {

bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

// Characters that take no cell (combining marks, joiners, marks of
// direction) or two (East Asian wide ranges, emoji).
bool not_one_cell(char32_t c) {
  return in(c, 0x0300, 0x036f) || in(c, 0x0483, 0x0489) || in(c, 0x0591, 0x05bd) ||
         in(c, 0x1ab0, 0x1aff) || in(c, 0x1dc0, 0x1dff) || in(c, 0x200b, 0x200f) ||
         in(c, 0x2028, 0x202e) || in(c, 0x2060, 0x206f) || in(c, 0x20d0, 0x20ff) ||
         in(c, 0xfe00, 0xfe0f) || in(c, 0xfe20, 0xfe2f) || c == 0xfeff || in(c, 0xfff9, 0xfffb) ||
         in(c, 0x1100, 0x115f) || in(c, 0x2e80, 0x303e) || in(c, 0x3041, 0x33ff) ||
         in(c, 0x3400, 0x4dbf) || in(c, 0x4e00, 0x9fff) || in(c, 0xa000, 0xa4cf) ||
         in(c, 0xac00, 0xd7a3) || in(c, 0xf900, 0xfaff) || in(c, 0xfe30, 0xfe4f) ||
         in(c, 0xff00, 0xff60) || in(c, 0xffe0, 0xffe6) || in(c, 0x1f300, 0x1f64f) ||
         in(c, 0x1f900, 0x1f9ff) || c >= 0x20000;
}

// Plain ASCII stand-ins for the graphics of the character set, for a
// terminal that is not in UTF-8.
char32_t ascii_stand_in(char32_t c, char32_t fallback) {
  if (c == 0x2190) return U'<';
  if (c == 0x2500 || c == 0x2594 || c == 0x2581) return U'-';
  if (c == 0x2502 || c == 0x258f || c == 0x2595) return U'|';
  if (in(c, 0x2500, 0x257f)) return U'+';
  if (in(c, 0x2580, 0x259f)) return U'#';
  return fallback;
}

}  // namespace

char32_t printable(char32_t ch, bool utf8, char32_t fallback) {
  if (in(ch, 0x20, 0x7e)) return ch;
  if (!utf8) return ascii_stand_in(ch, fallback);
  if (ch < 0xa0 || in(ch, 0xd800, 0xdfff) || ch > 0x10ffff || ch == 0xad || not_one_cell(ch)) {
    return fallback;
  }
  return ch;
}

std::string utf8_encode(char32_t ch) {
  std::string out;
  auto c = static_cast<u32>(ch);
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xc0 | c >> 6));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xe0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xf0 | c >> 18));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  }
  return out;
}

std::string cell_text(const CellGlyphs& glyphs, u8 code, bool utf8) {
  return utf8_encode(printable(cell_glyph(glyphs, code).ch, utf8));
}

std::string wide_cell_text(const CellGlyphs& glyphs, u8 code, bool utf8) {
  const WideGlyph& g = glyphs.wide[code];
  if (g.second == 0) {
    // Full-width forms are the only characters allowed two columns.
    if (utf8 && g.first >= 0xff01 && g.first <= 0xff5e) return utf8_encode(g.first);
    char32_t narrow = g.first >= 0xff01 && g.first <= 0xff5e ? g.first - 0xff00 + 0x20 : g.first;
    return utf8_encode(printable(narrow, utf8)) + " ";
  }
  return utf8_encode(printable(g.first, utf8)) + utf8_encode(printable(g.second, utf8));
}

}  // namespace tavro::platform::terminal
