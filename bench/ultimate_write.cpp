// A 16 KB program written to the fake Ultimate on the loopback address,
// the way the assemble command does it: the pass's bytes collected, then
// written as one upload, then the SYS line typed with two PUTs. Prints the
// cost per request and per program, and the uploads a board keeps. The fake serves one connection
// at a time, as the board does, so this is the client's and HTTP's own cost, not the network's.
//   tavro-bench-ultimate [ROUNDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "link/ultimate_remote.h"
#include "platform/port/http_curl.h"
#include "tests/link/fake_ultimate.h"

using namespace tavro;

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
  if (rounds < 1) rounds = 1;
  constexpr std::size_t kProgram = 16 * 1024;
  constexpr i32 kStart = 0x0801;

  test::FakeUltimate fake;
  auto http = platform::make_curl_http();
  link::UltimateClient client(*http, link::UltimateTarget{"127.0.0.1", fake.port()}, std::nullopt);
  link::State state;
  link::UltimateRemote remote(client, state);
  i16 assdest = 0;
  if (link::UltimateResult r = remote.connect(assdest); !r.ok) {
    std::fprintf(stderr, "connect: %s\n", r.error.c_str());
    return 1;
  }
  remote.select_machine();

  std::size_t before = client.requests();
  std::size_t uploads_before = client.uploads();
  auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < kProgram; ++i)
      remote.poke(kStart + static_cast<i32>(i),
                  static_cast<u8>(i * 7 + static_cast<std::size_t>(round)));
    link::UltimateResult r = remote.flush();
    if (r.ok) r = remote.start(kStart);
    if (!r.ok) {
      std::fprintf(stderr, "round %d: %s\n", round, r.error.c_str());
      return 1;
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::size_t requests = client.requests() - before;
  std::size_t uploads = client.uploads() - uploads_before;

  auto memory = fake.memory();
  for (std::size_t i = 0; i < kProgram; ++i)
    if (memory[kStart + i] != static_cast<u8>(i * 7 + static_cast<std::size_t>(rounds - 1))) {
      std::fprintf(stderr, "byte $%04zX differs\n", kStart + i);
      return 1;
    }

  std::printf(
      "ultimate write: %d x %zu bytes in %zu requests, %zu of them uploads (POSTs of up to %zu "
      "bytes; runs of up to %zu and the SYS line by PUT)\n",
      rounds, kProgram, requests, uploads, link::kWriteBlock, link::kPutBlock);
  std::printf(
      "  per request: %.3f ms   per program: %.3f ms   %.1f MB/s (goal: under 200 ms a request)\n",
      seconds * 1000.0 / static_cast<double>(requests), seconds * 1000.0 / rounds,
      static_cast<double>(kProgram) * rounds / seconds / 1e6);
  return 0;
}
