// tavro-bench: the batch assembler on generated sources of 9000 and 100000
// lines (and one of 100000 lines and 60000 symbols), in-process. Prints
// lines per second for the two passes (together and each on its own), the
// cost of reading the source and of the whole batch command, and the peak
// memory after the runs; and 100,000 statements made by a loop and a macro.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "assembler/line_assembler.h"
#include "assembler/object_image.h"
#include "assembler/pass.h"
#include "assembler/state.h"
#include "bench/source_gen.h"
#include "command/asm_command.h"
#include "platform/headless/memory_files.h"
#include "platform/host/data_files.h"
#include "platform/host/host_files.h"
#include "text/source_file.h"

namespace {

using tavro::assembler::State;

constexpr int kSizes[] = {9000, 100000};

struct Corpus {
  std::string text;                // the source file's bytes
  std::vector<std::string> lines;  // as the batch command reads them
  tavro::i32 linecount = 0;        // line 0 is the title, never assembled
};

// Symbols of the sources with many: most of the label table's room.
constexpr int kManySymbols = 60000;

// `data`: the percentage of data statements among the instructions.
const Corpus& corpus(int lines, int symbols = tavro::bench::GenOptions{}.symbols, int data = 0) {
  static std::map<std::tuple<int, int, int>, Corpus> cache;
  auto [it, fresh] = cache.try_emplace(std::tuple{lines, symbols, data});
  if (fresh) {
    tavro::bench::GenOptions options;
    options.lines = lines;
    options.symbols = symbols;
    options.data_percent = data;
    it->second.text = tavro::bench::generate_source(options);
    it->second.lines = tavro::text::read_source_lines(it->second.text);
    it->second.linecount = static_cast<tavro::i32>(it->second.lines.size() - 1);
  }
  return it->second;
}

// A state with the opcode table read as tavro-asm reads it.
std::unique_ptr<State> machine_state() {
  auto state = std::make_unique<State>();
  tavro::platform::HostFiles files;
  auto setup = tavro::assembler::SETUPMACHINE(state->machine, files,
                                              tavro::platform::program_data_dirs());
  if (!setup.found) {
    std::fprintf(stderr, "tavro-bench: %s\n", setup.message.c_str());
    std::exit(2);
  }
  return state;
}

void count_lines(benchmark::State& bm, const Corpus& c, int passes) {
  double lines = static_cast<double>(c.linecount) * static_cast<double>(bm.iterations());
  bm.counters["lines/s"] = benchmark::Counter(lines, benchmark::Counter::kIsRate);
  if (passes > 1)
    bm.counters["pass_lines/s"] = benchmark::Counter(lines * passes, benchmark::Counter::kIsRate);
}

bool no_errors(benchmark::State& bm, const State& state) {
  if (state.ERRORCOUNT == 0) return true;
  bm.SkipWithError(
      ("the generated source has " + std::to_string(state.ERRORCOUNT) + " errors").c_str());
  return false;
}

void BM_ReadSource(benchmark::State& bm) {
  const Corpus& c = corpus(static_cast<int>(bm.range(0)));
  for (auto _ : bm) {
    auto lines = tavro::text::read_source_lines(c.text);
    benchmark::DoNotOptimize(lines.data());
  }
  count_lines(bm, c, 1);
}

// The batch command's form: the lines cut in place in a copy of the file.
void BM_SourceLines(benchmark::State& bm) {
  const Corpus& c = corpus(static_cast<int>(bm.range(0)));
  std::string bytes = c.text;
  for (auto _ : bm) {
    tavro::text::SourceLines lines(bytes);
    benchmark::DoNotOptimize(lines.size());
  }
  count_lines(bm, c, 1);
}

// Both passes, as the assemble command runs them.
void BM_TwoPasses(benchmark::State& bm) {
  const Corpus& c = corpus(static_cast<int>(bm.range(0)));
  auto state = machine_state();
  tavro::assembler::NullReporter reporter;
  for (auto _ : bm) {
    tavro::assembler::ObjectImage image;
    tavro::assembler::run_passes(*state, c.lines, c.linecount, image, reporter);
    image.finish(state->LOADLINK);
    benchmark::DoNotOptimize(image.bytes().data());
  }
  if (no_errors(bm, *state)) count_lines(bm, c, 2);
}

// Both passes over a source of 60000 symbols: the label table at scale.
void BM_TwoPassesManySymbols(benchmark::State& bm) {
  const Corpus& c = corpus(static_cast<int>(bm.range(0)), kManySymbols);
  auto state = machine_state();
  tavro::assembler::NullReporter reporter;
  for (auto _ : bm) {
    tavro::assembler::ObjectImage image;
    tavro::assembler::run_passes(*state, c.lines, c.linecount, image, reporter);
    image.finish(state->LOADLINK);
    benchmark::DoNotOptimize(image.bytes().data());
  }
  if (no_errors(bm, *state)) count_lines(bm, c, 2);
}

// Both passes over a source whose lines are a fifth data statements.
constexpr int kDataPercent = 20;
void BM_TwoPassesWithData(benchmark::State& bm) {
  const Corpus& c = corpus(static_cast<int>(bm.range(0)), tavro::bench::GenOptions{}.symbols,
                           kDataPercent);
  auto state = machine_state();
  tavro::assembler::NullReporter reporter;
  for (auto _ : bm) {
    tavro::assembler::ObjectImage image;
    tavro::assembler::run_passes(*state, c.lines, c.linecount, image, reporter);
    image.finish(state->POSS);
    benchmark::DoNotOptimize(image.bytes().data());
  }
  if (no_errors(bm, *state)) count_lines(bm, c, 2);
}

// 100,000 statements that come through a loop and a macro: 10,000 rounds
// of an origin, a call and the macro's eight lines.
void BM_TwoPassesThroughBlocks(benchmark::State& bm) {
  static const std::vector<std::string> lines = tavro::text::read_source_lines(
      "; blocks\n"
      "!macro M V {\n"
      " LDA #<V\n"
      " STA $D020\n"
      " LDX #>V\n"
      " STX $D021\n"
      " !byte <V, >V\n"
      " INX\n"
      " DEX\n"
      " !word V\n"
      "}\n"
      "!for I, 0, 9999 {\n"
      "* = $1000\n"
      " +M I\n"
      "}\n");
  constexpr double kStatements = 100000;
  auto state = machine_state();
  tavro::assembler::NullReporter reporter;
  for (auto _ : bm) {
    tavro::assembler::ObjectImage image;
    tavro::assembler::run_passes(*state, lines, static_cast<tavro::i32>(lines.size() - 1), image,
                                 reporter);
    image.finish(state->LOADLINK);
    benchmark::DoNotOptimize(image.bytes().data());
  }
  if (!no_errors(bm, *state)) return;
  bm.counters["statements/s"] = benchmark::Counter(kStatements *
                                                       static_cast<double>(bm.iterations()),
                                                   benchmark::Counter::kIsRate);
}

// One pass alone. The second pass runs on the symbols of one first pass,
// which it only reads.
void BM_Pass(benchmark::State& bm) {
  const Corpus& c = corpus(static_cast<int>(bm.range(0)));
  const auto pass = static_cast<tavro::i16>(bm.range(1));
  auto state = machine_state();
  tavro::assembler::NullReporter reporter;
  tavro::assembler::ObjectImage image;
  if (pass == 2) tavro::assembler::run_passes(*state, c.lines, c.linecount, image, reporter);
  for (auto _ : bm) {
    if (pass == 1) {
      state->symbols.clear();
      state->LOADLINK = -1;
    }
    state->PASS = pass;
    state->PC = 0;
    state->POSS = 2;
    tavro::assembler::ASSEMBLEFILE(*state, c.lines, c.linecount, image, reporter);
    benchmark::DoNotOptimize(image.bytes().data());
  }
  if (no_errors(bm, *state)) count_lines(bm, c, 1);
}

class NullBuffer final : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The whole batch command, `tavro-asm -q`, on an in-memory disk: the source
// read, the opcode file read, both passes, the object file written. What
// tavro-asm costs beyond this is starting and ending the process.
void BM_AsmCommand(benchmark::State& bm) {
  const Corpus& c = corpus(static_cast<int>(bm.range(0)));
  tavro::platform::HostFiles host;
  auto opc = tavro::platform::find_data_file(host, "tavro.opc", "tavro.opc",
                                             tavro::platform::program_data_dirs());
  tavro::platform::MemoryFiles files;
  files.files["tavro.opc"] = host.read(opc.path).bytes.value_or("");
  files.files["bench.src"] = c.text;
  NullBuffer sink;
  std::ostream null_out(&sink);
  tavro::command::AsmEnvironment env{files, {}, null_out, null_out};
  const std::vector<std::string> args{"bench.src", "-q"};
  for (auto _ : bm) {
    int status = tavro::command::run_asm_command(args, env);
    if (status != tavro::command::kExitOk) {
      bm.SkipWithError(("tavro-asm ended with status " + std::to_string(status)).c_str());
      return;
    }
  }
  count_lines(bm, c, 1);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int n : kSizes) b->Arg(n);
}
void sizes_and_passes(benchmark::internal::Benchmark* b) {
  for (int n : kSizes)
    for (int pass : {1, 2}) b->Args({n, pass});
}

BENCHMARK(BM_ReadSource)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SourceLines)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoPasses)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoPassesManySymbols)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoPassesWithData)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoPassesThroughBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pass)
    ->Apply(sizes_and_passes)
    ->ArgNames({"lines", "pass"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsmCommand)->Apply(sizes)->Unit(benchmark::kMillisecond);

long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // KiB on Linux
}

// What the sources hold, so a figure can be read against its input.
void describe_sources() {
  std::vector<std::pair<int, int>> sources;
  for (int n : kSizes) sources.emplace_back(n, tavro::bench::GenOptions{}.symbols);
  sources.emplace_back(100000, kManySymbols);
  for (auto [n, symbols] : sources) {
    const Corpus& c = corpus(n, symbols);
    auto state = machine_state();
    tavro::assembler::NullReporter reporter;
    tavro::assembler::ObjectImage image;
    tavro::assembler::run_passes(*state, c.lines, c.linecount, image, reporter);
    image.finish(state->LOADLINK);
    std::printf(
        "source %6d lines: %7zu bytes of text, %d symbols, %zu bytes in the program file, %d "
        "errors\n",
        n, c.text.size(), state->symbols.NUMLABELS, image.bytes().size() - 2, state->ERRORCOUNT);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  describe_sources();
  long before = peak_kib();
  std::fflush(stdout);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf(
      "peak memory (ru_maxrss): %ld KiB after the runs (%ld KiB with the sources generated, before "
      "them)\n",
      peak_kib(), before);
  return 0;
}
