// Unsaved text kept when a signal ends the editor, and named at the next
// start.
#include "frame/recovery.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "frame/run.h"
#include "platform/end_signals.h"
#include "platform/headless/headless.h"
#include "platform/headless/memory_files.h"
#include "platform/host/host_files.h"
#include "tests/support/test_files.h"

namespace tavro::frame {
namespace {

TEST(RecoveryDir, TheStateFolderOfTheUser) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string dir;
  };
  for (const Case& c :
       {Case{"/s", "/home/u", "/s/tavro"}, Case{nullptr, "/home/u", "/home/u/.local/state/tavro"},
        Case{"", "/home/u", "/home/u/.local/state/tavro"},
        Case{"relative", "/home/u", "/home/u/.local/state/tavro"}, Case{nullptr, nullptr, ""},
        Case{nullptr, "", ""}})
    EXPECT_EQ(recovery_dir(c.xdg, c.home), c.dir) << (c.xdg ? c.xdg : "-");
}

TEST(KeepUnsaved, WritesTheTextUnderTheFirstFreeNameAsASaveWould) {
  platform::MemoryFiles files;
  files.files["/s/unsaved-1.asm"] = "older\r\n";
  editor::State text;
  text.TEXT[0] = "title";
  text.TEXT[1] = " nop";
  text.line_end = "\n";
  text.changed = true;
  std::string error;
  EXPECT_EQ(keep_unsaved(files, "/s", text, error), "/s/unsaved-2.asm");
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(files.files["/s/unsaved-2.asm"], "title\n nop\n");
  EXPECT_EQ(files.files["/s/unsaved-1.asm"], "older\r\n") << "an older one is kept";
  EXPECT_EQ(kept_files(files, "/s"),
            (std::vector<std::string>{"/s/unsaved-1.asm", "/s/unsaved-2.asm"}));

  files.unwritable.insert("/s/unsaved-3.asm");
  EXPECT_EQ(keep_unsaved(files, "/s", text, error), "");
  EXPECT_EQ(error, platform::kPermissionDenied);
}

TEST(KeptNote, NamesTheFileInFortyColumns) {
  EXPECT_EQ(shown_path("/home/u/.local/state/tavro/unsaved-1.asm", "/home/u"),
            "~/.local/state/tavro/unsaved-1.asm");
  EXPECT_EQ(shown_path("/home/uv/x", "/home/u"), "/home/uv/x");
  EXPECT_EQ(kept_note("~/.local/state/tavro/unsaved-1.asm"),
            "kept: ~/.local/state/tavro/unsaved-1.asm");
  std::string note = kept_note("/a/very/long/state/folder/somewhere/tavro/unsaved-12.asm");
  EXPECT_EQ(note.size(), 40u);
  EXPECT_EQ(note.substr(0, 9), "kept: ...");
  EXPECT_EQ(note.substr(note.size() - 14), "unsaved-12.asm");
}

TEST(MakePrivateFolders, MakesTheMissingOnes) {
  auto dir = std::filesystem::temp_directory_path() /
             ("tavro-folders-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::string inner = (dir / "a/b").string();
  EXPECT_EQ(platform::make_private_folders(inner), "");
  EXPECT_TRUE(std::filesystem::is_directory(inner));
  EXPECT_EQ(platform::make_private_folders(inner), "") << "there already";
  auto perms = std::filesystem::status(inner).permissions();
  EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
  std::string file = (dir / "f").string();
  platform::HostFiles().replace(file, "x");
  EXPECT_NE(platform::make_private_folders(file), "");
  std::filesystem::remove_all(dir);
}

// A keyboard that types its keys, then reports an ending signal.
class SignalledKeyboard final : public platform::Keyboard {
 public:
  explicit SignalledKeyboard(std::string keys) : keys_(std::move(keys)) {}
  std::string poll() override { return wait(); }
  std::string wait() override {
    if (keys_.empty()) throw platform::EndRequested(SIGTERM);
    std::string key(1, keys_.front());
    keys_.erase(0, 1);
    return key;
  }
  bool shift_held() override { return false; }

 private:
  std::string keys_;
};

struct RunCase {
  const char* name;
  std::string keys;
  bool kept;
};

class RunEnded : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunEnded, KeepsTheTextOnlyWhenItChanged) {
  const RunCase& c = GetParam();
  platform::TextScreen screen;
  SignalledKeyboard keyboard(c.keys);
  platform::HeadlessVideo video;
  platform::MemoryFiles files;
  files.files["tavro.opc"] = test_support::read_file(TAVRO_DATA "/tavro.opc");
  files.files["tavro.mdf"] = test_support::read_file(TAVRO_DATA "/tavro.mdf");
  platform::HeadlessClock clock;
  Platform p{screen, keyboard, video, files, {""}, clock, {"tavro.mdf"}};
  p.recovery_dir = "/state/tavro";
  std::vector<std::string> made;
  p.make_dirs = [&](const std::string& dir) {
    made.push_back(dir);
    return std::string();
  };
  try {
    run(p);
    ADD_FAILURE() << "the run ends with the signal";
  } catch (const Ended& ended) {
    EXPECT_EQ(ended.signal, SIGTERM);
    EXPECT_EQ(ended.changed, c.kept);
    EXPECT_EQ(ended.kept_at, c.kept ? "/state/tavro/unsaved-1.asm" : "");
    EXPECT_EQ(ended.error, "");
  }
  EXPECT_EQ(files.exists("/state/tavro/unsaved-1.asm"), c.kept);
  EXPECT_EQ(made.size(), c.kept ? 1u : 0u) << "no folder made for nothing";
  if (c.kept) {
    EXPECT_EQ(files.files["/state/tavro/unsaved-1.asm"], "\r\nnop\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, RunEnded,
                         ::testing::Values(RunCase{"typed", "nop", true},
                                           RunCase{"nothing_typed", "", false},
                                           RunCase{"saved", "nop`ssaved.asm\r", false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(RunStart, TheNoteTakesTheTitlesPlace) {
  platform::TextScreen screen;
  SignalledKeyboard keyboard("");
  platform::HeadlessVideo video;
  platform::MemoryFiles files;
  files.files["tavro.opc"] = test_support::read_file(TAVRO_DATA "/tavro.opc");
  files.files["tavro.mdf"] = test_support::read_file(TAVRO_DATA "/tavro.mdf");
  platform::HeadlessClock clock;
  Platform p{screen, keyboard, video, files, {""}, clock, {"tavro.mdf"}};
  p.start_note = "kept: ~/.local/state/tavro/unsaved-1.asm";
  EXPECT_THROW(run(p), Ended);
  EXPECT_EQ(screen.row_text(24), "kept: ~/.local/state/tavro/unsaved-1.asm");
}

}  // namespace
}  // namespace tavro::frame
