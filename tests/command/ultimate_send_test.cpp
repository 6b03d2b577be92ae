// tavro-send and tavro-asm --send against the fake Ultimate as its firmware
// is: how many uploads a program costs (boards up to 3.14e keep every one
// until their RAM disk is full), and the board's reasons printed whole on
// standard error, with the HTTP status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "command/send_command.h"
#include "frame/targets.h"
#include "platform/headless/memory_files.h"
#include "platform/host/child_program.h"
#include "platform/host/steady_clock.h"
#include "platform/port/http_curl.h"
#include "platform/port/tcp_stream.h"
#include "tests/link/fake_ultimate.h"
#include "tests/support/test_files.h"

namespace tavro {
namespace {

using test::FakeUltimate;

// A program of `size` bytes at $0801, its load address first.
std::string program_file(std::size_t size) {
  std::string file("\x01\x08", 2);
  for (std::size_t i = 0; i < size; ++i) file += static_cast<char>(i * 13 + 5);
  return file;
}

// The user's password config out of the way: the password, if any, only
// ever in the environment.
class UltimateSend : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/tavro-ultimate-send-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    dir_ = dir;
    if (const char* config = std::getenv("XDG_CONFIG_HOME")) saved_config_ = config;
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    ::unsetenv("TAVRO_ULTIMATE_PASSWORD");
  }
  void TearDown() override {
    ::unsetenv("TAVRO_ULTIMATE_PASSWORD");
    if (saved_config_) ::setenv("XDG_CONFIG_HOME", saved_config_->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(dir_);
  }

  // tavro-send in the process; the program file is p.prg.
  struct Run {
    int status = -1;
    std::string out, err;
  };
  Run send(const std::string& file, std::vector<std::string> args) {
    platform::MemoryFiles files;
    files.files["p.prg"] = file;
    std::ostringstream out, err;
    platform::SteadyClock clock;
    command::SendEnvironment env{files, [] { return platform::ReadResult{}; }, out, err,
                                 [&](const std::string& target) {
                                   return frame::open_send_remote(target, files, {TAVRO_DATA},
                                                                  clock, platform::open_tcp_stream,
                                                                  platform::make_curl_http);
                                 }};
    Run run;
    run.status = command::run_send_command(args, env);
    run.out = out.str();
    run.err = err.str();
    return run;
  }

  std::string target(const FakeUltimate& board) const {
    return "ultimate:127.0.0.1:" + std::to_string(board.port());
  }

  std::string dir_;
  std::optional<std::string> saved_config_;
};

std::size_t count(const std::vector<test::FakeRequest>& requests, const std::string& method) {
  std::size_t n = 0;
  for (const auto& r : requests) n += r.method == method;
  return n;
}

TEST_F(UltimateSend, AFortyKProgramWithRunCostsOneUpload) {
  FakeUltimate board;
  const std::string file = program_file(40 * 1024);
  Run run = send(file, {"p.prg", target(board), "--run"});
  ASSERT_EQ(run.status, command::kExitOk) << run.err;
  auto memory = board.memory();
  EXPECT_EQ(std::string(memory.begin() + 0x0801, memory.begin() + 0x0801 + 40 * 1024),
            file.substr(2));
  EXPECT_EQ(std::string(memory.begin() + 0x0277, memory.begin() + 0x0277 + 8), "SYS2049\r");
  EXPECT_EQ(memory[0xC6], 8);
  auto requests = board.requests();
  EXPECT_EQ(count(requests, "POST"), 1u);
  EXPECT_EQ(count(requests, "PUT"), 2u);  // the keyboard buffer, then its count
  EXPECT_EQ(board.uploads_kept(), 1);
}

// Room for twelve uploads, as a board up to 3.14e has after some use: each
// send costs one, so at least ten fit, and the one that finds the disk full
// prints the board's own words, whole.
TEST_F(UltimateSend, TwelveUploadsOfRoomTakeTenSendsAndThenTheBoardSaysWhy) {
  FakeUltimate board;
  board.keep_every_upload(12);
  const std::string file = program_file(40 * 1024);
  std::size_t landed = 0;
  Run refused;
  for (int i = 0; i < 20; ++i) {
    Run run = send(file, {"p.prg", target(board), "--run", "-q"});
    if (run.status != command::kExitOk) {
      refused = run;
      break;
    }
    ++landed;
  }
  EXPECT_GE(landed, 10u);
  EXPECT_EQ(refused.status, command::kExitUnusable);
  EXPECT_EQ(refused.err, "tavro-send: cannot send to " + target(board) +
                             ": the Ultimate says: Could not read data from attachment (HTTP "
                             "404); its RAM disk may be full of earlier uploads (firmware up to "
                             "3.14e keeps them all), so power the board off and on\n");
  EXPECT_EQ(refused.out, "");
}

TEST_F(UltimateSend, PasswordRefusalsArePrintedWhole) {
  FakeUltimate board;
  board.require_password("right");
  const std::string where = "127.0.0.1:" + std::to_string(board.port());
  for (const char* given : {static_cast<const char*>(nullptr), "wrong"}) {
    if (given) ::setenv("TAVRO_ULTIMATE_PASSWORD", given, 1);
    Run run = send(program_file(16), {"p.prg", target(board)});
    EXPECT_EQ(run.status, command::kExitUnusable);
    EXPECT_EQ(run.err, "tavro-send: cannot send to " + target(board) + ": Ultimate " + where +
                           ": wrong or missing password (HTTP 403)\n")
        << (given ? given : "no password");
  }
  EXPECT_EQ(board.memory()[0x0801], 0);
}

// tavro-asm hands an Ultimate to tavro-send, whose standard error is its own.
TEST_F(UltimateSend, TavroAsmPassesOnTheWholeReason) {
  FakeUltimate board;
  board.require_password("right");
  ::setenv("TAVRO_ULTIMATE_PASSWORD", "wrong", 1);
  std::ofstream(dir_ + "/p.asm") << "send test\n* = $C000\n RTS\n";
  const std::string err_path = dir_ + "/stderr";
  std::fflush(stderr);
  int saved = ::dup(STDERR_FILENO);
  {
    std::FILE* err_file = std::fopen(err_path.c_str(), "w");
    ASSERT_NE(err_file, nullptr);
    ::dup2(::fileno(err_file), STDERR_FILENO);
    std::fclose(err_file);
  }
  platform::ChildResult ran =
      platform::run_with_input(TAVRO_ASM_EXE, {dir_ + "/p.asm", "-q", "--send", target(board)}, {});
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ASSERT_EQ(ran.error, "");
  EXPECT_EQ(ran.status, command::kExitUnusable);
  EXPECT_EQ(test_support::read_file(err_path),
            "tavro-send: cannot send to " + target(board) + ": Ultimate 127.0.0.1:" +
                std::to_string(board.port()) + ": wrong or missing password (HTTP 403)\n");
}

}  // namespace
}  // namespace tavro
