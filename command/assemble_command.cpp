#include "command/assemble_command.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "assembler/object_image.h"
#include "assembler/pass.h"
#include "command/client_sink.h"
#include "command/messages.h"
#include "command/start_address.h"
#include "link/remote.h"
#include "platform/link_addresses.h"

namespace tavro::command {

using namespace assembler;  // the command is written in the words of the layers it joins
using namespace link;

namespace {

// Report lines go to the assembly screen, one screen line each.
class ScreenReporter final : public Reporter {
 public:
  explicit ScreenReporter(platform::TextScreen& screen) : screen_(screen) {}
  void print(std::string_view text) override {
    screen_.print(text);
    screen_.newline();
  }
  // Text that stays on the current line.
  void print_on(std::string_view text) { screen_.print(text); }

 private:
  platform::TextScreen& screen_;
};

std::string hex2(int id) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(id & 0xFF));
  return text;
}

// Why there is no link: "name: reason" on one screen line when it fits,
// else the name alone and the reason below it. "/dev/" goes; the name is
// never cut, a long one runs on over indented lines.
std::vector<std::string> port_problem_lines(std::string problem) {
  constexpr std::size_t kWidth = platform::TextScreen::kColumns;
  if (problem.rfind("/dev/", 0) == 0) problem.erase(0, 5);
  std::string line = "  " + problem;
  if (line.size() <= kWidth) return {line};
  std::string name = problem, reason;
  if (auto colon = problem.rfind(": "); colon != std::string::npos) {
    name = problem.substr(0, colon + 1);
    reason = problem.substr(colon + 2);
  }
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < name.size(); at += kWidth - 2)
    lines.push_back("  " + name.substr(at, kWidth - 2));
  if (!reason.empty()) lines.push_back(("    " + reason).substr(0, kWidth));
  return lines;
}

// The client at the far end, reached through the few operations the steps
// need: connect, print on its screen, type into its keyboard buffer, start
// a routine and wait for its return, end the transfer. The assembled bytes
// reach it through the ClientSink.
class Client {
 public:
  explicit Client(AssembleServices& io) : state_(io.link) {
    if (io.remote != nullptr) {
      remote_ = io.remote;
    } else if (io.port != nullptr) {
      own_ = link::make_cable_remote(io.link, *io.port, io.clock);
      remote_ = own_.get();
    }
  }
  bool has_target() const { return remote_ != nullptr; }
  link::Remote& remote() { return *remote_; }
  bool machine_known() const { return remote_->machine_known(); }
  i16 client_id() const { return remote_->client_id(); }
  bool lost() const { return remote_->lost(); }
  bool has_resident() const { return remote_->has_resident(); }

  [[nodiscard]] bool connect() { return remote_->connect(state_); }
  [[nodiscard]] bool print(std::string_view text) { return remote_->print(text); }
  [[nodiscard]] bool type(std::string keys) { return remote_->type(std::move(keys)); }
  [[nodiscard]] link::Remote::Start start(i32& address) { return remote_->start(address); }
  // The end message with the error code the client hands to BASIC.
  void end(u8 code) {
    ended_ = true;
    remote_->end(code);
  }
  bool ended() const { return ended_; }

 private:
  link::State& state_;
  std::unique_ptr<link::Remote> own_;  // the cable over the port
  link::Remote* remote_ = nullptr;
  bool ended_ = false;
};

// One run of the command: what every step reads and writes.
struct Session {
  assembler::State& state;
  AssembleServices& io;
  ScreenReporter screen;
  Client client;
  bool connected = false;             // a client greeted
  bool screen_cleared = false;        // the client's screen is empty
  std::span<const std::string> text;  // the program text, to name a stop's line
  LineMap lines;                      // which line put out each byte, when a machine can stop
  std::string basic_head;             // the first bytes at $0801, for a SYS line there
};

std::string restart_hint(int client_id) {
  return std::string(msg::kUnknownIdPrefix) + hex2(client_id) + std::string(msg::kUnknownIdType) +
         std::string(platform::kResidentSys) + std::string(msg::kUnknownIdThere);
}

// The client stopped answering or went away: nothing more can be sent.
void report_lost_link(Session& s) {
  s.state.ASSDEST = 0;
  s.screen.print("");
  s.screen.print(msg::kLinkLost);
  s.screen.print(msg::kPressAnyKeyToEdit);
  s.io.keyboard.wait();
}

// What the target left undone or had to say, indented, each on lines
// that fit the screen.
void print_note(Session& s, std::string_view rest) {
  constexpr std::size_t kWidth = platform::TextScreen::kColumns - 2;
  while (!rest.empty()) {
    std::size_t cut = rest.size() <= kWidth ? rest.size() : rest.substr(0, kWidth + 1).rfind(' ');
    if (cut == std::string_view::npos || cut == 0) cut = std::min(rest.size(), kWidth);
    s.screen.print("  " + std::string(rest.substr(0, cut)));
    rest.remove_prefix(cut);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
}

void show_notes(Session& s) {
  for (const std::string& note : s.client.remote().take_notes()) print_note(s, note);
}

void show_banner(Session& s, const display::COLOURSETTYPE& COLOUR) {
  s.io.screen.color(COLOUR.TEXT, COLOUR.BACK);
  s.io.screen.cls();
  s.io.screen.show_cursor(false);
  for (std::string_view line : {msg::kBannerCredit, msg::kBannerYear, msg::kBannerMakers}) {
    s.screen.print(line);
    s.screen.print("");
  }
  s.screen.print("");
}

// Step 1: reach the client. Without a port, or when no client greets, the
// code goes to the object file (ASSDEST 0), else to the client (1).
void connect(Session& s) {
  if (!s.client.has_target()) {
    s.state.ASSDEST = 0;
    if (!s.io.port_problem.empty())
      for (const auto& line : port_problem_lines(s.io.port_problem)) s.screen.print(line);
    return;
  }
  s.connected = s.client.connect();
  s.state.ASSDEST = s.connected ? 1 : 0;
  if (!s.connected) {
    if (std::string why = s.client.remote().no_client_reason(); !why.empty())
      for (const auto& line : port_problem_lines(why)) s.screen.print(line);
    return;
  }
  if (!s.client.machine_known())
    s.screen.print(std::string(msg::kUnknownClientPrefix) + hex2(s.client.client_id()) +
                   std::string(msg::kUnknownClientSuffix));
  // What the machine is (the virtual C64's ROMs), once.
  if (s.io.machine != nullptr) print_note(s, s.io.machine->description());
  show_notes(s);
}

// What became of the object file after the passes.
enum class Disk { kWritten, kFailed, kErrors };

// Step 2: both passes into the client's memory or into the object image,
// which is then written when the source assembled without errors: with
// errors the object file stays as it was, as tavro-asm keeps its own.
Disk assemble_into_sink(Session& s, std::span<const std::string> TEXT, i32 LINECOUNT) {
  ObjectImage image;
  std::optional<ClientSink> client;
  if (s.state.ASSDEST == 1) client.emplace(s.client.remote(), s.state.PASS);
  ByteSink& sink = client ? static_cast<ByteSink&>(*client) : image;
  if (s.state.ASSDEST == 1 && (s.io.machine != nullptr || s.client.remote().reports_stops())) {
    LineMapReporter mapping(s.screen, s.lines);
    run_passes(s.state, TEXT, LINECOUNT, sink, mapping);
  } else {
    run_passes(s.state, TEXT, LINECOUNT, sink, s.screen);
  }
  if (s.state.ASSDEST == 0) {
    if (s.state.ERRORCOUNT != 0) return Disk::kErrors;
    image.finish(s.state.LOADLINK);
    if (std::string why = image.write(s.io.files, s.state.OUTFILE); !why.empty()) {
      s.screen.print(std::string(msg::kCannotWrite) + s.state.OUTFILE);
      s.screen.print("  " + why);
      return Disk::kFailed;
    }
  } else {
    s.basic_head = client->basic_head();
    if (!client->problem().empty()) s.screen.print("  " + client->problem());
    if (!s.client.remote().flush() && !s.client.lost())
      s.screen.print("  " + std::string(msg::kSinkNotSent));
    show_notes(s);
  }
  return Disk::kWritten;
}

// Step 3: the error count and what the user may do next. False when the
// link was lost meanwhile (reported).
bool show_result(Session& s, Disk disk) {
  s.screen.print("");
  if (!s.state.output_file.empty()) s.screen.print(msg::kToIgnored);
  if (!s.state.symbol_list.empty()) s.screen.print(msg::kSlIgnored);
  s.screen.print(errors_line(s.state.ERRORCOUNT));
  if (s.connected && s.client.lost()) {
    report_lost_link(s);
    return false;
  }
  s.screen.print("");
  if (s.state.ASSDEST == 1) {
    s.screen.print(msg::kPressToStart);
    s.screen.print(msg::kOrOtherKey);
    // Without a description the PC cannot type the restart: say so now,
    // while the screen stays up.
    if (!s.client.machine_known()) s.screen.print(restart_hint(s.client.client_id()));
  } else {
    s.screen.print(disk == Disk::kWritten  ? msg::kAssembledToDisk
                   : disk == Disk::kErrors ? msg::kErrorsNothingWritten
                                           : msg::kNothingWritten);
    s.screen.print(msg::kPressAnyKeyToEdit);
  }
  return true;
}

// How a started program's run ended on the PC's side.
enum class Run { kReturned, kLeft, kLost, kStopped };

// The client takes the offer once the program has returned; 'e' stops
// waiting for it. A machine that can tell is asked whether the program
// stopped it (BRK, a jam): then no offer will ever be taken.
Run wait_for_program(Session& s) {
  // A slice short enough that 'e' is answered at once.
  constexpr double kSliceSeconds = 0.05;
  for (;;) {
    link::Remote::Wait w = s.client.remote().wait(kSliceSeconds);
    if (w == link::Remote::Wait::kReturned) return Run::kReturned;
    if (w == link::Remote::Wait::kStopped) return Run::kStopped;
    if (s.io.machine != nullptr && s.io.machine->stopped()) return Run::kStopped;
    if (w == link::Remote::Wait::kLost) return Run::kLost;
    if (s.io.keyboard.poll() == msg::kReturnKey) return Run::kLeft;
  }
}

// Where the program stopped, under the wait message.
void show_stop(Session& s, const platform::MachineStop& stop) {
  s.screen.print("");
  for (const auto& line : stop_report(stop, &s.lines, [&](i32 n) -> std::string_view {
         return n >= 0 && static_cast<std::size_t>(n) < s.text.size()
                    ? std::string_view(s.text[static_cast<std::size_t>(n)])
                    : std::string_view();
       }))
    s.screen.print(line);
}

// 's': calls the program at its load address and follows it. Leaving with
// 'e' gives up the client (ASSDEST 0). False when the link was lost (reported).
bool run_program(Session& s) {
  s.screen_cleared = s.client.print(msg::kClientStarted);
  // A BASIC loader line at $0801 is started where its SYS points, as RUN would.
  i32 entry = s.state.LOADLINK;
  if ((entry & 0xFFFF) == kBasicStart && !s.basic_head.empty()) entry = start_address(s.basic_head);
  link::Remote::Start started = entry == s.state.LOADLINK ? s.client.start(s.state.LOADLINK)
                                                          : s.client.start(entry);
  if (s.client.lost()) {
    report_lost_link(s);
    return false;
  }
  if (started != link::Remote::Start::kWaiting) {
    // Started without a way to see it return, or refused: the notes say which.
    s.screen.print("");
    show_notes(s);
    s.screen.print(msg::kPressAnyKeyToEdit);
    s.io.keyboard.wait();
    s.io.screen.cls();
    return true;
  }
  s.screen.print("");
  s.screen.print(msg::kPressEToReturn);
  s.screen.print_on(msg::kOrWait);
  switch (wait_for_program(s)) {
    case Run::kLost:
      s.io.screen.newline();
      report_lost_link(s);
      return false;
    case Run::kLeft:
      s.state.ASSDEST = 0;
      if (s.io.machine != nullptr) {
        s.io.screen.newline();
        show_stop(s, s.io.machine->where(std::string(msg::kStoppedWithE)));
        s.screen.print("");
        s.screen.print_on(msg::kPressAnyKeyToReturn);
        s.io.keyboard.wait();
      }
      break;
    case Run::kStopped: {
      // The virtual C64 holds; it starts again with its resident program.
      // VICE goes on as the C64 would (a BRK's warm start). Either way the
      // next assembly connects anew.
      s.state.ASSDEST = 0;
      s.io.screen.newline();
      std::optional<platform::MachineStop> stop = s.io.machine != nullptr
                                                      ? s.io.machine->stopped()
                                                      : s.client.remote().stop();
      if (stop) show_stop(s, *stop);
      if (s.io.machine != nullptr) s.io.machine->restart();
      show_notes(s);
      s.screen.print("");
      s.screen.print_on(msg::kPressAnyKeyToReturn);
      s.io.keyboard.wait();
      break;
    }
    case Run::kReturned:
      s.io.screen.newline();
      show_notes(s);
      s.screen.print("");
      s.screen.print_on(msg::kPressAnyKeyToReturn);
      s.io.keyboard.wait();
      break;
  }
  s.io.screen.cls();
  return true;
}

// Step 4: the key after the result. With a client, 's' starts the program
// and any other key aborts on the client's screen. False when nothing more
// goes to the client.
bool offer_start(Session& s) {
  std::string key = s.io.keyboard.wait();
  if (s.state.ASSDEST != 1) return false;
  if (key == msg::kStartKey) {
    if (!run_program(s)) return false;
  } else {
    // Cleared first, so the restart below is typed on an empty row.
    s.screen_cleared = s.client.print(msg::kClientClear);
    (void)s.client.print(msg::kClientAborted);  // the end of the transfer looks at `lost`
  }
  return s.state.ASSDEST == 1;
}

// Step 5: the keyboard text and the end message, after which the client
// runs the typed line and starts its resident program again. The C64's
// screen editor reads the whole row at RETURN, so the row under its cursor
// must be empty: the start path cleared the screen, the others clear it here.
void end_transfer(Session& s) {
  if (!s.client.has_resident()) {
    s.client.end(0);
    if (s.client.lost()) report_lost_link(s);
    return;
  }
  // Each part is tried whatever the one before did: a lost link is
  // reported below, and a client without a description still ends.
  if (!s.screen_cleared) (void)s.client.print(msg::kClientClear);
  (void)s.client.type(std::string(platform::kResidentSys) + "\r");
  constexpr u8 CERROR = 0;
  s.client.end(CERROR);
  if (s.client.lost()) report_lost_link(s);
}

}  // namespace

std::vector<std::string> stop_report(const platform::MachineStop& stop,
                                     const assembler::LineMap* map,
                                     const std::function<std::string_view(i32)>& line_text,
                                     std::size_t width) {
  const std::size_t kWidth = width == 0 ? std::string::npos : width;
  std::vector<std::string> lines;
  char buf[64];
  if (stop.whole_message) {
    // A missing ROM routine: the machine's own sentence, over as many lines as it needs.
    for (std::size_t at = 0; at < stop.what.size(); at += kWidth) {
      lines.push_back(stop.what.substr(at, kWidth));
      if (kWidth == std::string::npos) break;
    }
  } else {
    std::snprintf(buf, sizeof buf, "%s at $%04X", stop.what.c_str(),
                  static_cast<unsigned>(stop.pc));
    std::string first = buf;
    if (map != nullptr) {
      if (auto line = map->line_at(stop.pc)) {
        std::string_view text = strip_comment(line_text(*line));
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
        first += "  line " + std::to_string(*line) + ": " + std::string(text);
      } else {
        first += ", outside the program";
      }
    }
    lines.push_back(first.substr(0, kWidth));
  }
  std::snprintf(buf, sizeof buf, "A=%02X X=%02X Y=%02X SP=%02X P=%02X", stop.a, stop.x, stop.y,
                stop.sp, stop.p);
  lines.emplace_back(buf);
  return lines;
}

void ASSEMBLE(assembler::State& state, const display::COLOURSETTYPE& COLOUR,
              std::span<const std::string> TEXT, i32 LINECOUNT, AssembleServices& io) {
  state.ERRORCOUNT = 0;
  Session session{state, io, ScreenReporter(io.screen), Client(io)};
  session.text = TEXT;
  show_banner(session, COLOUR);
  connect(session);
  Disk disk = assemble_into_sink(session, TEXT, LINECOUNT);
  if (show_result(session, disk) && offer_start(session)) end_transfer(session);
  // A target without a resident program is always let go, however the
  // command ended: VICE must run on, with nothing of ours left behind.
  if (session.connected && !session.client.has_resident() && !session.client.ended())
    session.client.end(0);
}

}  // namespace tavro::command
