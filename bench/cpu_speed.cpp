// The 6502 core's speed: emulated cycles per second of wall time on one
// core. It runs the functional test image from tests/data/
// to its success trap, or, without the image, a tight loop that touches
// every addressing mode.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sim/cpu.h"

namespace {

using namespace tavro;
using Clock = std::chrono::steady_clock;

constexpr u16 kSuccess = 0x3469;  // the functional test's success trap
constexpr u64 kSlice = 1'000'000;

bool loadImage(sim::FlatRam& ram) {
  std::ifstream in(std::string(TAVRO_TEST_DATA) + "/6502_functional_test.bin", std::ios::binary);
  const std::vector<char> image(std::istreambuf_iterator<char>(in), {});
  if (image.size() != ram.memory.size()) return false;
  std::copy(image.begin(), image.end(), ram.memory.begin());
  return true;
}

// $1000: LDX #0 / loop: LDA $2000,X / ADC ($80),Y / STA $2100,X / INC $30
//        ASL $31,X / DEY / INX / BNE loop / JMP $1000
void loadLoop(sim::FlatRam& ram) {
  const u8 loop[] = {0xA2, 0x00, 0xBD, 0x00, 0x20, 0x71, 0x80, 0x9D, 0x00, 0x21, 0xE6,
                     0x30, 0x16, 0x31, 0x88, 0xE8, 0xD0, 0xF0, 0x4C, 0x00, 0x10};
  std::copy(std::begin(loop), std::end(loop), ram.memory.begin() + 0x1000);
  ram.memory[0x80] = 0x00;
  ram.memory[0x81] = 0x22;
}

}  // namespace

int main() {
  sim::FlatRam ram;
  const bool functional = loadImage(ram);
  const sim::FlatRam initial = ram;
  if (!functional) loadLoop(ram);
  double best = 0;
  u64 cycles = 0;
  for (int round = 0; round < 5; ++round) {
    ram = initial;
    if (!functional) loadLoop(ram);
    sim::Cpu cpu(ram);
    cpu.PC = functional ? 0x0400 : 0x1000;
    const auto start = Clock::now();
    if (functional) {
      while (cpu.PC != kSuccess && cpu.cycles() < 400'000'000) cpu.run(kSlice);
    } else {
      cpu.run(100'000'000);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    cycles = cpu.cycles();
    best = std::max(best, double(cycles) / seconds);
    if (functional && cpu.PC != kSuccess) {
      std::printf("functional test did not reach $%04X (PC $%04X)\n", kSuccess, cpu.PC);
      return 1;
    }
  }
  std::printf("6502 core, %s: %llu cycles per run, best of 5\n",
              functional ? "functional test image to its success trap" : "tight loop",
              static_cast<unsigned long long>(cycles));
  std::printf("  %.1f million emulated cycles per second (%.1f x a 985 kHz C64)\n", best / 1e6,
              best / 985'248.0);
  return 0;
}
