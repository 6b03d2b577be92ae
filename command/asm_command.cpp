#include "command/asm_command.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <utility>

#include "assembler/expression_reader.h"
#include "assembler/line_assembler.h"
#include "assembler/messages.h"
#include "assembler/object_image.h"
#include "assembler/pass.h"
#include "assembler/source_stream.h"
#include "assembler/state.h"
#include "command/send_command.h"
#include "platform/version.h"
#include "text/source_file.h"

namespace tavro::command {

using namespace assembler;  // the command is written in the words of the layers it joins

namespace {

using assembler::State;

using msg::batch::kUsage;

constexpr std::string_view kSendNeedsTarget = "--send needs a target";
constexpr std::string_view kRunNeedsSend = "--run needs --send";
constexpr std::string_view kCannotSend = "cannot send to ";
constexpr std::string_view kIncludeNeedsDir = "option -I needs a folder";
constexpr std::string_view kDefineNeedsValue = "option -D needs NAME=VALUE";
constexpr std::string_view kDefineForm = ": NAME=VALUE expected";
constexpr std::string_view kDefineName =
    ": the name begins with a letter or _ and holds letters, digits and _";
constexpr std::string_view kDefineValue =
    ": the value is a number: decimal, $ or 0x hexadecimal, % or 0b binary, & octal, maybe after -";

// --help: the usage line, then what each option does (as man/tavro-asm.1).
constexpr const char* kOptions =
    "Assembles SOURCE (its first line is a title, never assembled) into a C64\n"
    "program file: the load address, low byte first, then every byte at its\n"
    "address from the lowest written to the highest (gaps as zeros).\n"
    "  -o OBJECT       the program file (default: SOURCE with the extension .prg);\n"
    "                  written whole, and only when there are no errors\n"
    "  -I DIR          look for !source files in DIR too, after the including\n"
    "                  file's folder; may be given more than once\n"
    "  --acme          read SOURCE as ACME does: its first line is assembled too\n"
    "                  (no title line), and known values below 256 take the\n"
    "                  zero-page forms from the start (as after !ZEROPAGE ON)\n"
    "  -D NAME=VALUE   define the symbol NAME as VALUE (a number as the source\n"
    "                  writes one: 49152, $C000, 0xC000, %101, &17, -1) before\n"
    "                  the source; also -DNAME=VALUE; a later one wins\n"
    "  --labels FILE   also write a VICE monitor label file (al C:1000 .LOOP)\n"
    "  --list FILE     also write a listing: address, bytes, source line\n"
    "  -q, --quiet     print errors only, not the transcript\n"
    "  --send TARGET   also write the program into a running machine: vice (VICE's\n"
    "                  binary monitor at 127.0.0.1:6502), vice:HOST:PORT,\n"
    "                  ultimate:HOST[:PORT] (an Ultimate board, port 80), a parallel\n"
    "                  port device, unix:PATH (the socket cable) or sim. An\n"
    "                  Ultimate is reached through tavro-send (beside tavro-asm,\n"
    "                  else on PATH); its password comes from\n"
    "                  TAVRO_ULTIMATE_PASSWORD or ~/.config/tavro/ultimate.conf,\n"
    "                  never from the command line\n"
    "  --run           with --send: start the program at its load address\n"
    "  -h, --help      print this text\n"
    "  --version       print the version\n"
    "The source language (expressions, !BYTE, !WORD, !TEXT, !PET, !SCR, !FILL,\n"
    "!BINARY, !ZEROPAGE, !source, !if, !for, !do, !macro, !pseudopc, !zone) is\n"
    "described in docs/language.md.\n"
    "Errors go to standard error as SOURCE:LINE: error: MESSAGE; in an included\n"
    "file or a macro, FILE:LINE names it and \"(from FILE:LINE ...)\" follows.\n"
    "tavro.opc is read from the current directory, else from the data directory.\n"
    "Exit status: 0 assembled (and sent, and started), 1 assembly errors or\n"
    "the started program stopped the machine, 2 unusable input or options,\n"
    "or the target cannot be reached.\n";

struct Options {
  std::string source, object, labels, list, send;
  bool quiet = false;
  bool run = false;
  bool acme = false;          // --acme: no title line, zero page by value
  bool object_given = false;  // -o named the object file: a !TO in the source gives way
  std::vector<assembler::Predefined> defines;  // in order of first mention
  std::vector<std::string> include_dirs;       // -I, in order
  bool version = false;
};

// A -D value: a number as the source writes one ($C000, 0x10, %101, &17,
// 49152), maybe after a "-", as wide as the source's values; no symbols
// and no operators.
std::optional<i64> define_value(std::string_view text) {
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  // One number: a prefix or a digit, then digits (and ".", "#" of binary).
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (text.empty() || !(digit(text[0]) || text[0] == '$' || text[0] == '%' || text[0] == '&'))
    return std::nullopt;
  for (char c : text.substr(1))
    if (!digit(c) && !letter(c) && c != '.' && c != '#') return std::nullopt;
  State scratch;
  Reading r = read_expression(scratch, text, Symbols::absent);
  if (!r.error.empty() || r.end != text.size() || !r.value.known()) return std::nullopt;
  u64 magnitude = static_cast<u64>(r.value.number);
  return static_cast<i64>(negative ? 0 - magnitude : magnitude);
}

// A -D name: one the source's operands can use.
bool define_name(std::string_view name) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (name.empty() || !letter(name[0])) return false;
  for (char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

// NAME=VALUE into the options; an empty string on success, else the complaint.
std::string add_define(std::string_view text, Options& options) {
  std::string shown = "-D " + std::string(text);
  auto equals = text.find('=');
  if (equals == std::string_view::npos) return shown + std::string(kDefineForm);
  std::string_view name = text.substr(0, equals);
  if (!define_name(name)) return shown + std::string(kDefineName);
  std::optional<i64> value = define_value(text.substr(equals + 1));
  if (!value) return shown + std::string(kDefineValue);
  for (assembler::Predefined& known : options.defines) {
    if (known.name == name) {
      known.value = *value;
      return {};
    }
  }
  options.defines.push_back({std::string(name), *value});
  return {};
}

// Sources written for other assemblers start with code, which the title
// line never assembles: a statement or a block form there is said once.
// A title of words that are no statement ("my intro") is not.
bool title_is_code(const State& state, std::string_view title) {
  std::string_view line = assembler::strip_comment(title);
  if (assembler::is_block_form(line)) return true;
  assembler::LineSplit split;
  std::string values, errors;
  assembler::split_line(state.machine, line, split, values, errors);
  return split.kind == assembler::LineSplit::Kind::statement;
}

// The file's line number of buffer line `line`: the file's first line is
// buffer line 0, unless --acme put an empty title line before it.
i32 file_line(const Options& options, i32 line) { return options.acme ? line : line + 1; }

// Prints the assembly transcript, which stops at the first error of a
// pass as the assembly screen does, and keeps the listing.
class BatchReporter final : public assembler::Reporter {
 public:
  BatchReporter(const Options& options, TextOut& out, TextOut& err)
      : options_(options), out_(out), err_(err) {}

  void print(std::string_view text) override {
    if (!options_.quiet) out_ << text << '\n';
  }
  // SOURCE:LINE: warning: MESSAGE, quiet or not.
  void warning(i32 line, std::string_view message) override {
    err_ << options_.source << ':' << file_line(options_, line) << msg::batch::kWarningAt << message
         << '\n';
  }
  void emitted(i32 line, i32 address, std::span<const u8> bytes) override {
    if (options_.list.empty()) return;
    // The statements of one line (after ":", in a block on the line, of a
    // macro called there) that follow each other list as one run.
    auto [it, fresh] = listing_.try_emplace(line, address, std::vector<u8>());
    std::vector<u8>& held = it->second.second;
    if (!fresh && address != it->second.first + static_cast<i32>(held.size())) {
      it->second.first = address;
      held.clear();
    }
    held.insert(held.end(), bytes.begin(), bytes.end());
  }

  static constexpr std::size_t kListedBytes = 3;
  // "AAAA  XX XX XX", blank-padded to 16 columns: bytes from `from` on.
  static std::string listing_field(i32 address, const std::vector<u8>& bytes, std::size_t from) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04X ",
                  static_cast<unsigned>((address + static_cast<i32>(from)) & 0xffff));
    std::string field = buf;
    for (std::size_t i = from; i < bytes.size() && i < from + kListedBytes; ++i) {
      std::snprintf(buf, sizeof buf, " %02X", bytes[i]);
      field += buf;
    }
    field.resize(16, ' ');
    return field;
  }

  std::string listing(const text::SourceLines& text) const {
    std::string out;
    for (std::size_t line = 1; line < text.size(); ++line) {
      auto it = listing_.find(static_cast<i32>(line));
      if (it == listing_.end()) {
        out += "                ";
      } else {
        out += listing_field(it->second.first, it->second.second, 0);
      }
      out += text[line];
      out += '\n';
      // Data runs on over lines of its own, three bytes each.
      if (it == listing_.end()) continue;
      const std::vector<u8>& bytes = it->second.second;
      for (std::size_t from = kListedBytes; from < bytes.size(); from += kListedBytes) {
        std::string more = listing_field(it->second.first, bytes, from);
        while (!more.empty() && more.back() == ' ') more.pop_back();
        out += more;
        out += '\n';
      }
    }
    return out;
  }

 private:
  const Options& options_;
  TextOut& out_;
  TextOut& err_;
  std::map<i32, std::pair<i32, std::vector<u8>>> listing_;
};

// The first error of every faulty line, from both passes run over the
// whole file (check_every_line), in line order.
class LineErrors final : public assembler::Reporter {
 public:
  explicit LineErrors(const State& state) : state_(state) {}
  void print(std::string_view) override {}
  // In an include or a macro, the place is named where the message is
  // kept: "inc.a:3: error: ... (from main.a:10)".
  void error(i32 line, std::string_view message) override {
    Fault fault{std::string(message), state_.place, state_.from};
    first_.emplace(line, std::move(fault));
  }
  struct Fault {
    std::string message, place, from;
  };
  const std::map<i32, Fault>& lines() const { return first_; }

 private:
  const State& state_;
  std::map<i32, Fault> first_;
};

// Every faulty line once, in the form that editors and build tools read:
// SOURCE:LINE: error: MESSAGE. LINE counts the file's lines from 1; the
// first file line is buffer line 0. Runs over `state` (its label table is
// made anew). Returns how many lines were named.
std::size_t report_faulty_lines(const Options& options, State& state, const text::SourceLines& text,
                                i32 linecount, TextOut& err) {
  LineErrors errors(state);
  assembler::check_every_line(state, text, linecount, errors, options.defines);
  for (const auto& [line, fault] : errors.lines()) {
    if (fault.place.empty()) {
      err << options.source << ':' << file_line(options, line) << msg::batch::kErrorAt
          << fault.message << '\n';
      continue;
    }
    err << fault.place << msg::batch::kErrorAt << fault.message;
    if (!fault.from.empty()) err << " (from " << fault.from << ')';
    err << '\n';
  }
  return errors.lines().size();
}

// A VICE monitor label file: "al C:1000 .LOOP", one line a symbol. A
// local label shows its zone and a cheap local its global label, joined by
// "_" (".loop" in zone 2: "zone2_loop", "@x" after MAIN: "MAIN_x"), since
// the monitor's names hold letters, digits and "_" only; anonymous labels
// have no name to give.
std::string vice_labels(const State& state) {
  std::string out;
  char buf[32];
  const auto count = static_cast<std::size_t>(state.symbols.NUMLABELS);
  for (std::size_t i = 1; i <= count; ++i) {
    const auto& entry = state.symbols.LABELS[i];
    std::string_view name = entry.LABEL();
    if (!entry.POSS.known() || name.empty() || name[0] == '-' || name[0] == '+') continue;
    std::snprintf(buf, sizeof buf, "al C:%04X .",
                  static_cast<unsigned>(entry.POSS.number & 0xffff));
    out += buf;
    for (char c : name) out += c == '.' || c == '@' ? '_' : c;
    out += '\n';
  }
  return out;
}

// ACME's symbol list: "\tNAME\t= $HEX", one line a symbol, in the order
// they were defined; a source can read it back.
std::string symbol_list(const State& state) {
  std::string out;
  char buf[32];
  const auto count = static_cast<std::size_t>(state.symbols.NUMLABELS);
  for (std::size_t i = 1; i <= count; ++i) {
    const auto& entry = state.symbols.LABELS[i];
    if (!entry.POSS.known()) continue;
    std::snprintf(buf, sizeof buf, "\t= $%x\n", static_cast<unsigned>(entry.POSS.number));
    out += '\t';
    out += entry.LABEL();
    out += buf;
  }
  return out;
}

// Parses the command line; an empty string on success, else the complaint.
std::string parse_options(const std::vector<std::string>& args, Options& options, bool& help) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& into) -> bool {
      if (i + 1 >= args.size() || args[i + 1].empty()) return false;
      into = args[++i];
      return true;
    };
    if (a == "-h" || a == "--help") {
      help = true;
    } else if (a == "--version") {
      options.version = true;
    } else if (a == "-q" || a == "--quiet") {
      options.quiet = true;
    } else if (a == "-o") {
      if (!value(options.object)) return std::string(msg::batch::kObjectNeedsName);
      options.object_given = true;
    } else if (a == "--labels") {
      if (!value(options.labels)) return std::string(msg::batch::kLabelsNeedsName);
    } else if (a == "--list") {
      if (!value(options.list)) return std::string(msg::batch::kListNeedsName);
    } else if (a == "--send") {
      if (!value(options.send)) return std::string(kSendNeedsTarget);
    } else if (a == "--acme") {
      options.acme = true;
    } else if (a == "--run") {
      options.run = true;
    } else if (a == "-I") {
      std::string dir;
      if (!value(dir)) return std::string(kIncludeNeedsDir);
      options.include_dirs.push_back(dir);
    } else if (a.rfind("-I", 0) == 0) {
      options.include_dirs.push_back(a.substr(2));
    } else if (a == "-D") {
      std::string define;
      if (!value(define)) return std::string(kDefineNeedsValue);
      if (std::string problem = add_define(define, options); !problem.empty()) return problem;
    } else if (a.rfind("-D", 0) == 0) {
      if (std::string problem = add_define(std::string_view(a).substr(2), options);
          !problem.empty())
        return problem;
    } else if (a.size() > 1 && a[0] == '-') {
      return std::string(msg::batch::kUnknownOption) + a;
    } else if (options.source.empty()) {
      options.source = a;
    } else {
      return std::string(msg::batch::kTwoSources);
    }
  }
  if (help || options.version) return {};
  if (options.source.empty()) return std::string(msg::batch::kNoSource);
  if (options.run && options.send.empty()) return std::string(kRunNeedsSend);
  if (options.object.empty()) options.object = default_object_name(options.source);
  return {};
}

// Refuses outputs that would destroy the source or each other, however
// they are spelt: "./x.asm", an absolute path and a link are all x.asm.
// Devices and FIFOs are written into, not replaced, so they may repeat.
std::string check_outputs(const Options& options, const platform::Files& files) {
  const platform::FileIdentity source = files.identity(options.source);
  std::vector<std::pair<const std::string*, platform::FileIdentity>> seen;
  for (const std::string* out : {&options.object, &options.labels, &options.list}) {
    if (out->empty()) continue;
    platform::FileIdentity id = files.identity(*out);
    if (id.stream) continue;
    if (id == source)
      return std::string(msg::batch::kOutput) + *out + std::string(msg::batch::kWouldOverwrite) +
             options.source;
    for (const auto& [other, other_id] : seen) {
      if (id == other_id)
        return std::string(msg::batch::kOutputs) + *other + std::string(msg::batch::kAnd) + *out +
               std::string(msg::batch::kSameFile);
    }
    seen.emplace_back(out, std::move(id));
  }
  return {};
}

// Sends the program file on: handed to another program when the frame
// says so, else from here. Exit 0 when it landed (and started), 2 when the
// target could not be reached or was lost.
int send_program(const Options& options, std::span<const u8> file, AsmEnvironment& env) {
  SendRequest request{options.send, options.run, options.quiet};
  if (env.hand_off) {
    if (std::optional<HandedOff> handed = env.hand_off(request, file)) {
      if (!handed->error.empty()) {
        env.err << msg::batch::kPrefix << kCannotSend << options.send << ": " << handed->error
                << '\n';
        return kExitUnusable;
      }
      if (handed->status == kExitOk)
        report_sent(request, file[0] | file[1] << 8, msg::batch::kPrefix, env.out);
      return handed->status;
    }
  }
  return send_program_file(request, file, env.open_target, msg::batch::kPrefix, env.out, env.err);
}

}  // namespace

TextOut& TextOut::operator<<(std::string_view text) {
  if (stream_ != nullptr) {
    stream_->write(text.data(), static_cast<std::streamsize>(text.size()));
    return *this;
  }
  pending_ += text;
  if ((each_line_ && !text.empty() && text.back() == '\n') || pending_.size() >= 65536) flush();
  return *this;
}

void TextOut::flush() {
  if (stream_ != nullptr) {
    stream_->flush();
    return;
  }
  std::size_t done = 0;
  while (done < pending_.size()) {
    ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // nowhere to say so: the exit status tells
    done += static_cast<std::size_t>(n);
  }
  pending_.clear();
}

std::string default_object_name(const std::string& source) {
  auto slash = source.rfind('/');
  auto dot = source.rfind('.');
  std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  bool has_extension = dot != std::string::npos && dot > name_start;  // ".hidden" has none
  return (has_extension ? source.substr(0, dot) : source) + ".prg";
}

namespace {

// The options of the command line, checked; the exit status instead when
// the command ends here (help, a bad option, outputs that clash).
std::optional<int> read_command_line(const std::vector<std::string>& args, AsmEnvironment& env,
                                     Options& options) {
  bool help = false;
  if (std::string problem = parse_options(args, options, help); !problem.empty()) {
    env.err << msg::batch::kPrefix << problem << '\n' << kUsage << '\n';
    return kExitUnusable;
  }
  if (help) {
    env.out << kUsage << '\n' << kOptions;
    return kExitOk;
  }
  if (options.version) {
    env.out << "tavro-asm " << platform::kVersion << '\n';
    return kExitOk;
  }
  if (std::string problem = check_outputs(options, env.files); !problem.empty()) {
    env.err << msg::batch::kPrefix << problem << '\n';
    return kExitUnusable;
  }
  return std::nullopt;
}

// The opcode table read into the machine; false (said) when none is found.
bool set_up_machine(State& state, AsmEnvironment& env) {
  auto setup = assembler::SETUPMACHINE(state.machine, env.files, env.data_dirs);
  if (!setup.found) {
    env.err << msg::batch::kPrefix << setup.message << '\n';
    return false;
  }
  if (!setup.message.empty()) env.err << msg::batch::kPrefix << setup.message << '\n';
  return true;
}

// The object file and the labels and listing asked for; false (said) when
// one could not be written. The outputs are made again by running the
// command again: whole files (never half-written ones) are enough, without
// waiting for the disk.
bool write_outputs(const Options& options, const State& state, const BatchReporter& reporter,
                   const text::SourceLines& text, std::span<const u8> bytes, AsmEnvironment& env) {
  auto write = [&](const std::string& path, std::string_view contents) {
    if (path.empty()) return true;
    std::string why = env.files.replace(path, contents, platform::Durability::written);
    if (why.empty()) return true;
    env.err << msg::batch::kPrefix << msg::batch::kCannotWrite << path << ": " << why << '\n';
    return false;
  };
  // An output may be the standard output itself: the transcript comes first.
  env.out.flush();
  // Labels and listing are built only when asked for. !TO "file", plain
  // leaves out the load address.
  std::size_t from = state.output_plain && !options.object_given && bytes.size() >= 2 ? 2 : 0;
  return write(options.object, std::string_view(reinterpret_cast<const char*>(bytes.data()) + from,
                                                bytes.size() - from)) &&
         (state.symbol_list.empty() || write(state.symbol_list, symbol_list(state))) &&
         (options.labels.empty() || write(options.labels, vice_labels(state))) &&
         (options.list.empty() || write(options.list, reporter.listing(text)));
}

}  // namespace

int run_asm_command(const std::vector<std::string>& args, AsmEnvironment& env) {
  Options options;
  if (std::optional<int> status = read_command_line(args, env, options)) return *status;

  auto source = env.files.read(options.source);
  if (!source.bytes) {
    env.err << msg::batch::kPrefix << msg::batch::kCannotRead << options.source << ": "
            << source.error << '\n';
    return kExitUnusable;
  }
  State state;
  if (!set_up_machine(state, env)) return kExitUnusable;

  // The lines are views into the file's bytes: no copy of a long source.
  // Read as ACME reads it, the file's first line is code: an empty title
  // line goes before it.
  if (options.acme) source.bytes->insert(0, 1, '\n');
  text::SourceLines text(*source.bytes);
  i32 linecount = text.size() == 0 ? 0 : static_cast<i32>(text.size() - 1);
  state.ASSDEST = 0;
  state.OUTFILE = options.object;
  // !BINARY and !source files are found beside the source.
  state.files = &env.files;
  state.source_name = options.source;
  state.include_dirs = options.include_dirs;
  state.library_dir = env.library_dir;
  if (auto slash = options.source.rfind('/'); slash != std::string::npos)
    state.include_dir = options.source.substr(0, slash == 0 ? 1 : slash);

  state.zeropage_at_start = options.acme;
  if (!options.acme && text.size() != 0 && title_is_code(state, text[0]))
    env.err << options.source << ":1" << msg::batch::kWarningAt << msg::batch::kTitleNotAssembled
            << '\n';

  BatchReporter reporter(options, env.out, env.err);
  assembler::ObjectImage image;
  assembler::run_passes(state, text, linecount, image, reporter, options.defines);
  image.finish(state.LOADLINK);
  reporter.print("");
  reporter.print(assembler::errors_line(state.ERRORCOUNT));

  if (state.ERRORCOUNT != 0) {
    // The transcript stops at a pass's first error; standard error names
    // every faulty line, and the summary counts those lines.
    env.out.flush();
    std::size_t faulty = report_faulty_lines(options, state, text, linecount, env.err);
    env.err << msg::batch::kPrefix << faulty
            << (faulty == 1 ? msg::batch::kOneError : msg::batch::kManyErrors) << "; "
            << options.object << msg::batch::kNotWritten << '\n';
    return kExitAssemblyErrors;
  }
  // The object file a !TO names, unless -o named one; the files named in
  // the source are checked as those on the command line are.
  if (!options.object_given && !state.output_file.empty()) options.object = state.output_file;
  if (!state.output_file.empty() || !state.symbol_list.empty()) {
    Options named = options;
    if (named.labels.empty()) named.labels = state.symbol_list;
    else if (named.list.empty()) named.list = state.symbol_list;
    if (std::string problem = check_outputs(named, env.files); !problem.empty()) {
      env.err << msg::batch::kPrefix << problem << '\n';
      return kExitUnusable;
    }
  }
  const auto& bytes = image.bytes();
  if (!write_outputs(options, state, reporter, text, bytes, env)) return kExitUnusable;
  if (!options.quiet) {
    env.out << msg::batch::kPrefix << msg::batch::kWrote << options.object << " ("
            << bytes.size() - 2 << msg::batch::kBytesAt << assembler::hex4(image.load_address())
            << ")\n";
  }
  if (options.send.empty()) return kExitOk;
  env.out.flush();
  return send_program(options, bytes, env);
}

}  // namespace tavro::command
