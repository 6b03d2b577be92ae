#include "tools/run_tool.h"

#include <png.h>

#include <charconv>
#include <cstdio>

#include "assembler/line_assembler.h"
#include "assembler/line_map.h"
#include "assembler/object_image.h"
#include "assembler/opcode_table.h"
#include "assembler/pass.h"
#include "assembler/state.h"
#include "command/assemble_command.h"
#include "platform/version.h"
#include "sim/c64.h"
#include "text/source_file.h"

namespace tavro::tools {

namespace {

constexpr const char* kUsage =
    "usage: tavro-run PROGRAM.prg [--start ADDR] [--cycles N] [--keys TEXT] [--screen "
    "FILE.txt|FILE.png] "
    "[--source SRC] [--dump FROM-TO:FILE] [--roms DIR | --stand-ins]";

constexpr const char* kHelp =
    "Runs a program file on the virtual C64 and prints its screen.\n"
    "  --start ADDR    start here instead of the load address ($C000, 0xC000 or 49152)\n"
    "  --cycles N      stop after N cycles (default 9852480: ten seconds of C64 time)\n"
    "  --keys TEXT     type TEXT on the keyboard (\\r or \\n is RETURN, \\t, \\\\, \\xHH)\n"
    "  --screen FILE   also write the screen: FILE.txt as text, FILE.png as the 384x272 picture\n"
    "  --source SRC    the source the program was assembled from: name the line it stopped on\n"
    "  --dump FROM-TO:FILE  after the run, write RAM from FROM to TO (hexadecimal, both\n"
    "                  included) to FILE; may be given more than once\n"
    "  --roms DIR      the C64's own KERNAL, BASIC and character ROMs from DIR (else\n"
    "                  TAVRO_C64_ROMS, else VICE's usual places); without them our own\n"
    "                  stand-ins, which have no BASIC interpreter\n"
    "  --stand-ins     our own stand-ins even where the ROMs are found\n"
    "  --version       print the version\n"
    "Exit status: 0 returned to BASIC, 1 stopped (BRK, jam, missing ROM routine, cycle limit),\n"
    "2 unusable input.\n";

constexpr u16 kBasicStart = 0x0801;
constexpr u64 kMostCycles = 100'000'000'000ull;  // about 28 hours of C64 time

std::optional<u64> number(std::string_view text, u64 most) {
  int base = 10;
  if (!text.empty() && text[0] == '$') {
    text.remove_prefix(1);
    base = 16;
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  u64 value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > most)
    return std::nullopt;
  return value;
}

std::string hex4(unsigned n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "$%04X", n & 0xFFFF);
  return buf;
}

bool ends_with(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) != end[i])
      return false;
  return true;
}

// The source assembled again, for the line map; empty with a warning when
// it cannot be.
struct Source {
  std::vector<std::string> lines;
  assembler::LineMap map;
};

std::string assemble_source(RunEnvironment& env, const std::string& path, std::string_view prg,
                            Source& source) {
  auto read = env.files.read(path);
  if (!read.bytes) return "cannot read " + path + ": " + read.error;
  source.lines = text::read_source_lines(*read.bytes);
  assembler::State state;
  auto setup = assembler::SETUPMACHINE(state.machine, env.files, env.data_dirs);
  if (!setup.found) return "no tavro.opc to assemble " + path + " with";
  state.ASSDEST = 0;
  assembler::ObjectImage image;
  assembler::NullReporter quiet;
  assembler::LineMapReporter mapping(quiet, source.map);
  assembler::run_passes(state, source.lines, static_cast<i32>(source.lines.size()) - 1, image,
                        mapping);
  image.finish(state.LOADLINK);
  const auto& bytes = image.bytes();
  if (state.ERRORCOUNT != 0 ||
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()) != prg)
    env.err << "tavro-run: warning: " << path
            << " does not assemble to the program; its lines may not match\n";
  return {};
}

platform::MachineStop machine_stop(const sim::Stop& stop) {
  platform::MachineStop out{.what = "",
                            .whole_message = false,
                            .pc = stop.pc,
                            .a = stop.a,
                            .x = stop.x,
                            .y = stop.y,
                            .sp = stop.s,
                            .p = stop.p};
  switch (stop.reason) {
    case sim::StopReason::kBrk: out.what = "BRK"; break;
    case sim::StopReason::kJam: out.what = "JAM"; break;
    case sim::StopReason::kCycleLimit: out.what = "Cycle limit"; break;
    default:
      out.what = stop.message;
      out.whole_message = true;
      break;
  }
  return out;
}

}  // namespace

std::string unescape_keys(std::string_view text, std::string& keys) {
  keys.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      keys += text[i];
      continue;
    }
    if (++i >= text.size()) return "--keys ends in a lone \\";
    switch (text[i]) {
      case 'r':
      case 'n': keys += '\r'; break;
      case 't': keys += '\t'; break;
      case '\\': keys += '\\'; break;
      case 'x': {
        auto digits = text.substr(i + 1, 2);
        u8 value = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        if (digits.size() != 2 || ec != std::errc() || end != digits.data() + 2)
          return "--keys: \\x needs two hexadecimal digits";
        keys += static_cast<char>(value);
        i += 2;
        break;
      }
      default: return std::string("--keys: unknown escape \\") + text[i];
    }
  }
  return {};
}

std::string parse_dump(std::string_view text, MemoryDump& dump) {
  const std::string shown(text);
  const std::size_t colon = text.find(':');
  const std::size_t dash = text.substr(0, colon).find('-');
  if (colon == std::string_view::npos || dash == std::string_view::npos)
    return "--dump " + shown + ": not FROM-TO:FILE";
  auto address = [](std::string_view digits) -> std::optional<u16> {
    if (!digits.empty() && digits[0] == '$') digits.remove_prefix(1);
    u32 value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
        value > 0xFFFF)
      return std::nullopt;
    return static_cast<u16>(value);
  };
  auto from = address(text.substr(0, dash));
  auto to = address(text.substr(dash + 1, colon - dash - 1));
  if (!from || !to) return "--dump " + shown + ": addresses are hexadecimal, $0000 to $FFFF";
  if (*to < *from) return "--dump " + shown + ": the range ends before it starts";
  if (colon + 1 >= text.size()) return "--dump " + shown + ": no file name";
  dump = {*from, *to, std::string(text.substr(colon + 1))};
  return {};
}

std::string parse_run_options(const std::vector<std::string>& args, RunOptions& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& into) -> bool {
      if (i + 1 >= args.size() || args[i + 1].empty()) return false;
      into = args[++i];
      return true;
    };
    std::string v;
    if (a == "-h" || a == "--help") {
      options.help = true;
    } else if (a == "--version") {
      options.version = true;
    } else if (a == "--start") {
      if (!value(v)) return "option --start needs an address";
      auto n = number(v, 0xFFFF);
      if (!n) return "--start " + v + ": not an address from 0 to $FFFF";
      options.start = static_cast<u16>(*n);
    } else if (a == "--cycles") {
      if (!value(v)) return "option --cycles needs a number";
      auto n = number(v, kMostCycles);
      if (!n || *n == 0)
        return "--cycles " + v + ": not a number from 1 to " + std::to_string(kMostCycles);
      options.cycles = *n;
    } else if (a == "--keys") {
      if (i + 1 >= args.size()) return "option --keys needs a text";
      if (auto why = unescape_keys(args[++i], options.keys); !why.empty()) return why;
    } else if (a == "--screen") {
      if (!value(options.screen)) return "option --screen needs a file name";
      if (!ends_with(options.screen, ".txt") && !ends_with(options.screen, ".png"))
        return "--screen " + options.screen + ": the name must end in .txt or .png";
    } else if (a == "--source") {
      if (!value(options.source)) return "option --source needs a file name";
    } else if (a == "--dump") {
      if (!value(v)) return "option --dump needs FROM-TO:FILE";
      MemoryDump dump;
      if (auto why = parse_dump(v, dump); !why.empty()) return why;
      options.dumps.push_back(std::move(dump));
    } else if (a == "--roms") {
      if (!value(options.roms)) return "option --roms needs a folder";
    } else if (a == "--stand-ins") {
      options.stand_ins = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return "unknown option " + a;
    } else if (options.program.empty()) {
      options.program = a;
    } else {
      return "more than one program file: " + a;
    }
  }
  if (options.program.empty() && !options.help && !options.version) return "no program file";
  if (options.stand_ins && !options.roms.empty())
    return "--roms and --stand-ins exclude each other";
  return {};
}

std::string check_program(std::string_view prg, std::optional<u16> start, u16& entry, bool basic) {
  if (prg.size() < 2)
    return "too short to hold a load address (" + std::to_string(prg.size()) + " bytes)";
  if (prg.size() == 2) return "holds a load address and no program";
  const u32 load = static_cast<u8>(prg[0]) | static_cast<u32>(static_cast<u8>(prg[1])) << 8;
  const u32 length = static_cast<u32>(prg.size() - 2);
  if (load + length > 0x10000)
    return std::to_string(length) + " bytes at " + hex4(load) + " run past $FFFF";
  if (start) {
    entry = *start;
  } else if (load == kBasicStart && basic) {
    entry = kBasicStart;
  } else if (load == kBasicStart) {
    auto sys = basic_sys_address(prg);
    if (!sys)
      return "a BASIC program; our own stand-ins have no BASIC interpreter and start only a first "
             "line SYS nnnn (--roms DIR runs it on the C64's own ROMs)";
    entry = *sys;
  } else {
    entry = static_cast<u16>(load);
  }
  return {};
}

std::string encode_png(std::span<const u32> pixels, int width, int height) {
  std::string out;
  std::vector<u8> row(static_cast<std::size_t>(width) * 3);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return {};
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))
            ->append(reinterpret_cast<const char*>(data), n);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const u32 c = pixels[static_cast<std::size_t>(y * width + x)];
      row[static_cast<std::size_t>(x) * 3] = static_cast<u8>(c >> 16);
      row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<u8>(c >> 8);
      row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<u8>(c);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

int run_tool(const std::vector<std::string>& args, RunEnvironment& env) {
  RunOptions options;
  if (auto why = parse_run_options(args, options); !why.empty()) {
    env.err << "tavro-run: " << why << '\n' << kUsage << '\n';
    return kUnusable;
  }
  if (options.help) {
    env.out << kUsage << '\n' << kHelp;
    return kReturned;
  }
  if (options.version) {
    env.out << "tavro-run " << platform::kVersion << '\n';
    return kReturned;
  }
  auto read = env.files.read(options.program);
  if (!read.bytes) {
    env.err << "tavro-run: cannot read " << options.program << ": " << read.error << '\n';
    return kUnusable;
  }
  const std::string& prg = *read.bytes;
  sim::RomChoice roms;
  if (!options.stand_ins) {
    roms = sim::find_roms(env.files,
                          sim::rom_search(options.roms, env.roms_folder, env.rom_places));
    if (!roms.problem.empty()) env.err << "tavro-run: " << roms.problem << '\n';
  }
  const bool basic = roms.roms != nullptr && !options.start;
  u16 entry = 0;
  if (auto why = check_program(prg, options.start, entry, basic); !why.empty()) {
    env.err << "tavro-run: " << options.program << ": " << why << '\n';
    return kUnusable;
  }
  Source source;
  if (!options.source.empty()) {
    if (auto why = assemble_source(env, options.source, prg, source); !why.empty()) {
      env.err << "tavro-run: " << why << '\n';
      return kUnusable;
    }
  }

  sim::C64 c64(roms.roms);
  c64.power_on();
  (void)c64.load_prg(prg);  // checked above
  const u16 load = static_cast<u16>(static_cast<u8>(prg[0]) | static_cast<u8>(prg[1]) << 8);
  const bool run_basic = basic && load == kBasicStart;
  // The start line goes first, so that keys typed through the keyboard
  // come after it, as a user types ahead.
  if (run_basic) (void)c64.run_basic(static_cast<u16>(load + prg.size() - 2));
  else if (roms.roms) c64.sys(entry);
  if (!options.keys.empty()) {
    std::size_t queued = c64.type_keys(options.keys);
    if (queued < options.keys.size())
      env.err << "tavro-run: warning: " << options.keys.size() - queued
              << " of the keys have no C64 key\n";
  }
  if (!roms.roms) c64.sys(entry);
  sim::Stop stop = c64.run_until(
      {.max_cycles = options.cycles, .at_ready = true, .at_address = {}});

  env.out << c64.screen_unicode();
  int status = stop.reason == sim::StopReason::kAtReady ? kReturned : kStopped;
  if (status != kReturned) {
    const assembler::LineMap* map = options.source.empty() ? nullptr : &source.map;
    for (const auto& line : command::stop_report(
             machine_stop(stop), map,
             [&](i32 n) -> std::string_view {
               return n >= 0 && static_cast<std::size_t>(n) < source.lines.size()
                          ? std::string_view(source.lines[static_cast<std::size_t>(n)])
                          : std::string_view();
             },
             /*width=*/0))  // standard error is no C64 screen: nothing is cut
      env.err << line << '\n';
    env.err << "tavro-run: on the virtual C64 with " << sim::rom_description(roms) << '\n';
  }
  if (std::string shown = c64.vic().not_shown(); !shown.empty())
    env.err << "tavro-run: note: " << shown << '\n';

  for (const MemoryDump& dump : options.dumps) {
    const auto* first = c64.ram.data() + dump.from;
    const std::string_view bytes(reinterpret_cast<const char*>(first),
                                 static_cast<std::size_t>(dump.to - dump.from) + 1);
    if (auto why = env.files.replace(dump.file, bytes, platform::Durability::written);
        !why.empty()) {
      env.err << "tavro-run: cannot write " << dump.file << ": " << why << '\n';
      return kUnusable;
    }
  }

  if (!options.screen.empty()) {
    std::string bytes;
    if (ends_with(options.screen, ".png")) {
      std::vector<u32> pixels(static_cast<std::size_t>(sim::kPictureWidth) * sim::kPictureHeight);
      c64.render(pixels);
      bytes = encode_png(pixels, sim::kPictureWidth, sim::kPictureHeight);
      if (bytes.empty()) {
        env.err << "tavro-run: cannot encode the picture\n";
        return kUnusable;
      }
    } else {
      bytes = c64.screen_unicode();
    }
    if (auto why = env.files.replace(options.screen, bytes, platform::Durability::written);
        !why.empty()) {
      env.err << "tavro-run: cannot write " << options.screen << ": " << why << '\n';
      return kUnusable;
    }
  }
  return status;
}

}  // namespace tavro::tools
