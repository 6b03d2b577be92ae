// The Ultimate REST client: target text, answers, the password, and the
// operations against a fake board on the loopback address.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "link/ultimate_api.h"
#include "link/ultimate_remote.h"
#include "platform/port/http_curl.h"
#include "tests/link/fake_ultimate.h"
#include "tests/support/case_name.h"

namespace tavro::link {
namespace {

using test::FakeUltimate;
using test::UltimateFault;
using test_support::ByName;

// --- target text

struct TargetCase {
  std::string name;
  std::string text;
  std::string host;  // empty: the text is refused
  int port = kUltimateDefaultPort;
  std::string error;
};

class Target : public ::testing::TestWithParam<TargetCase> {};

TEST_P(Target, ParsesOrRefuses) {
  const TargetCase& c = GetParam();
  TargetParse parsed = parse_ultimate_target(c.text);
  if (c.host.empty()) {
    EXPECT_FALSE(parsed.target);
    EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
  } else {
    ASSERT_TRUE(parsed.target) << parsed.error;
    EXPECT_EQ(*parsed.target, (UltimateTarget{c.host, c.port}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ultimate, Target,
    ::testing::Values(
        TargetCase{"name", "ultimate:c64u", "c64u"},
        TargetCase{"ipv4 and port", "ultimate:192.168.1.64:8080", "192.168.1.64", 8080},
        TargetCase{"ipv6", "ultimate:[::1]", "[::1]"},
        TargetCase{"ipv6 and port", "ultimate:[fe80::1]:81", "[fe80::1]", 81},
        TargetCase{"highest port", "ultimate:h:65535", "h", 65535},
        TargetCase{"other scheme", "vice:localhost", "", 80, "not an Ultimate target"},
        TargetCase{"no host", "ultimate:", "", 80, "no host"},
        TargetCase{"port without host", "ultimate::80", "", 80, "no host"},
        TargetCase{"empty port", "ultimate:h:", "", 80, "bad port ''"},
        TargetCase{"port zero", "ultimate:h:0", "", 80, "bad port '0'"},
        TargetCase{"port too big", "ultimate:h:65536", "", 80, "bad port '65536'"},
        TargetCase{"port not a number", "ultimate:h:8o", "", 80, "bad port '8o'"},
        TargetCase{"bare ipv6", "ultimate:fe80::1", "", 80, "in brackets"},
        TargetCase{"unclosed bracket", "ultimate:[::1", "", 80, "missing ']'"},
        TargetCase{"junk after bracket", "ultimate:[::1]x", "", 80, "unexpected 'x'"},
        TargetCase{"bad host", "ultimate:c64 u", "", 80, "bad host name 'c64 u'"},
        TargetCase{"path in host", "ultimate:h/v1", "", 80, "bad host name"}),
    ByName{});

// --- answers

struct ReplyCase {
  std::string name;
  int status;
  std::string type;
  std::string body;
  std::string problem;  // "" for a success
};

class Reply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(Reply, GivesOneLineReason) {
  const ReplyCase& c = GetParam();
  std::string problem = reply_problem(c.status, c.type, c.body);
  EXPECT_EQ(problem, c.problem);
  EXPECT_EQ(problem.find('\n'), std::string::npos);
}

const std::string kJson = "application/json";

INSTANTIATE_TEST_SUITE_P(
    Ultimate, Reply,
    ::testing::Values(
        ReplyCase{"success", 200, kJson, "{\n  \"errors\": []\n}", ""},
        ReplyCase{"binary success", 200, "application/octet-stream", "{\x01\x02", ""},
        ReplyCase{"error listed", 400, kJson, R"({"errors": ["Invalid address"]})",
                  "the Ultimate says: Invalid address (HTTP 400)"},
        ReplyCase{"error on success status", 200, kJson, R"({"errors": ["Out of memory", "x"]})",
                  "the Ultimate says: Out of memory (HTTP 200)"},
        ReplyCase{"forbidden", 403, "text/plain", "Forbidden",
                  "wrong or missing password (HTTP 403)"},
        ReplyCase{"unauthorised with json", 401, kJson, R"({"errors": []})",
                  "wrong or missing password (HTTP 401)"},
        ReplyCase{"cut json", 200, kJson, R"({"errors": [)",
                  "unreadable answer from the Ultimate (HTTP 200)"},
        ReplyCase{"json without errors", 200, kJson, R"({"version": "0.1"})",
                  "unreadable answer from the Ultimate (HTTP 200)"},
        ReplyCase{"plain failure", 500, "text/html", "<html>",
                  "the Ultimate refused the request (HTTP 500)"},
        ReplyCase{"json failure without messages", 404, kJson, R"({"errors": []})",
                  "the Ultimate refused the request (HTTP 404)"},
        ReplyCase{"firmware layout", 400, kJson, "{ \n  \"errors\" : [ \"Invalid address\" ]\n}",
                  "the Ultimate says: Invalid address (HTTP 400)"},
        ReplyCase{"firmware forbidden", 403, kJson, "{ \n  \"errors\" : [ \"Forbidden.\" ]\n}",
                  "wrong or missing password (HTTP 403)"},
        ReplyCase{"bare not found", 404, "", "", "the Ultimate refused the request (HTTP 404)"},
        ReplyCase{"full board", 404, kJson,
                  "{ \n  \"errors\" : [ \"Could not read data from attachment\" ]\n}",
                  "the Ultimate says: Could not read data from attachment (HTTP 404); "
                  "its RAM disk may be full of earlier uploads (firmware up to 3.14e "
                  "keeps them all), so power the board off and on"},
        ReplyCase{"put limit in the board's words", 400, kJson,
                  "{ \n  \"errors\" : [ \"Maximum length of 128 bytes exceeded. "
                  "Consider using POST method with attachment.\" ]\n}",
                  "the Ultimate says: Maximum length of 128 bytes exceeded. Consider "
                  "using POST method with attachment. (HTTP 400)"},
        ReplyCase{"control characters in a message", 400, kJson, "{\"errors\": [\"a\\nb\\u0007\"]}",
                  "the Ultimate says: a?b? (HTTP 400)"}),
    ByName{});

TEST(Ultimate, ReplyJsonKeepsTheMembersItReads) {
  ReplyJson reply = parse_reply_json(
      R"({"nested": {"errors": ["inner"], "list": [1, -2.5e3, true, null, {"a": []}]},
          "version": "0.1", "address": "0801-0900", "errors": ["one", "two \"q\" \u00e9"]})");
  ASSERT_TRUE(reply.valid);
  EXPECT_EQ(reply.version, "0.1");
  EXPECT_EQ(reply.address, "0801-0900");
  EXPECT_EQ(reply.errors, (std::vector<std::string>{"one", "two \"q\" \xC3\xA9"}));
}

TEST(Ultimate, ReplyJsonRefusesWhatIsNotOneObject) {
  const std::vector<std::string> bodies{"",
                                        "[]",
                                        R"({"errors": [1]})",
                                        R"({"errors": []} x)",
                                        R"({"errors": "none"})",
                                        std::string(10000, '['),
                                        "{\"errors\": [], \"a\": " + std::string(100, '[') +
                                            std::string(100, ']') + "}",
                                        R"({"errors": ["\x"]})",
                                        R"({"errors": [], "n": -})"};
  for (const std::string& body : bodies)
    EXPECT_FALSE(parse_reply_json(body).valid) << body.substr(0, 60);
}

// --- the password

struct ConfigCase {
  std::string name;
  std::string text;
  std::optional<std::string> password;
};

class Config : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(Config, FindsThePasswordLine) {
  EXPECT_EQ(password_from_config(GetParam().text), GetParam().password);
}

INSTANTIATE_TEST_SUITE_P(
    Ultimate, Config,
    ::testing::Values(ConfigCase{"plain", "password = s3cret\n", "s3cret"},
                      ConfigCase{"no blanks crlf", "password=a b\r\n", "a b"},
                      ConfigCase{"after comments", "# mine\n\n  password\t=  x=y  \n", "x=y"},
                      ConfigCase{"first wins", "password = one\npassword = two\n", "one"},
                      ConfigCase{"commented out", "#password = no\n", std::nullopt},
                      ConfigCase{"other keys", "passwords = no\nuser = me\n", std::nullopt},
                      ConfigCase{"empty", "", std::nullopt}),
    ByName{});

class PasswordFile : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("tavro-ultimate-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(root_ / "tavro");
    env_.xdg_config_home = root_.string();
    env_.home = "/nonexistent";
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::string write(const std::string& text, mode_t mode) {
    std::string path = (root_ / "tavro" / "ultimate.conf").string();
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
    return path;
  }

  std::filesystem::path root_;
  PasswordEnv env_;
};

TEST_F(PasswordFile, ComesFromAPrivateFile) {
  std::string path = write("password = from-file\n", 0600);
  PasswordLoad load = load_password(env_);
  EXPECT_EQ(load.error, "");
  ASSERT_TRUE(load.password);
  EXPECT_EQ(load.password->reveal(), "from-file");
  EXPECT_EQ(load.source, path);
}

TEST_F(PasswordFile, TheEnvironmentWins) {
  write("password = from-file\n", 0644);
  env_.variable = "from-env";
  PasswordLoad load = load_password(env_);
  EXPECT_EQ(load.error, "");
  ASSERT_TRUE(load.password);
  EXPECT_EQ(load.password->reveal(), "from-env");
  EXPECT_EQ(load.source, "environment");
}

TEST_F(PasswordFile, ALooseFileIsRefused) {
  for (mode_t mode : {0644u, 0640u, 0604u, 0660u}) {
    std::string path = write("password = from-file\n", mode);
    PasswordLoad load = load_password(env_);
    EXPECT_FALSE(load.password) << std::oct << mode;
    EXPECT_NE(load.error.find("too open"), std::string::npos) << load.error;
    EXPECT_NE(load.error.find(path), std::string::npos) << load.error;
    EXPECT_NE(load.error.find("chmod 600"), std::string::npos) << load.error;
    EXPECT_EQ(load.error.find("from-file"), std::string::npos) << load.error;
  }
}

TEST_F(PasswordFile, NoFileIsNoPasswordAndNoError) {
  PasswordLoad load = load_password(env_);
  EXPECT_FALSE(load.password);
  EXPECT_EQ(load.error, "");
}

TEST_F(PasswordFile, HomeIsUsedWithoutXdg) {
  env_.xdg_config_home.clear();
  env_.home = "/home/someone";
  EXPECT_EQ(password_file_path(env_), "/home/someone/.config/tavro/ultimate.conf");
}

// --- against the fake board

UltimateTimeouts quick() { return {500, 300}; }

class Board : public ::testing::Test {
 protected:
  UltimateClient client(std::optional<Secret> password = std::nullopt,
                        UltimateTimeouts limits = {}) {
    return UltimateClient(*http_, UltimateTarget{"127.0.0.1", fake_.port()}, std::move(password),
                          limits);
  }

  FakeUltimate fake_;
  std::unique_ptr<platform::Http> http_ = platform::make_curl_http();
};

std::vector<std::uint8_t> random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(gen());
  return out;
}

// Every run of addresses is one request: a PUT with the bytes in its query
// up to the firmware's 128, else one POST (an upload the board may keep),
// up to all 64 KiB.
struct WriteCase {
  std::string name;
  std::uint16_t address;
  std::size_t size;
  std::string method;
};

class Writes : public ::testing::TestWithParam<WriteCase> {
 protected:
  FakeUltimate fake_;
  std::unique_ptr<platform::Http> http_ = platform::make_curl_http();
};

TEST_P(Writes, ARunIsOneRequest) {
  const WriteCase& c = GetParam();
  UltimateClient client(*http_, UltimateTarget{"127.0.0.1", fake_.port()}, std::nullopt);
  auto bytes = random_bytes(c.size, 1);
  UltimateResult r = client.write(c.address, bytes);
  ASSERT_TRUE(r.ok) << r.error;
  auto memory = fake_.memory();
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), memory.begin() + c.address));
  if (c.address > 0) {
    EXPECT_EQ(memory[c.address - 1u], 0);
  }
  if (c.address + c.size < memory.size()) {
    EXPECT_EQ(memory[c.address + c.size], 0);
  }
  auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, c.method);
  char address[8];
  std::snprintf(address, sizeof address, "%04X", c.address);
  std::string target = "/v1/machine:writemem?address=" + std::string(address);
  if (c.method == "PUT") {
    EXPECT_EQ(requests[0].target.substr(0, target.size() + 6), target + "&data=");
    EXPECT_EQ(requests[0].target.size(), target.size() + 6 + 2 * c.size);
    EXPECT_EQ(client.uploads(), 0u);
  } else {
    EXPECT_EQ(requests[0].target, target);
    EXPECT_EQ(requests[0].body_size, c.size);
    EXPECT_EQ(client.uploads(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Ultimate, Writes,
                         ::testing::Values(WriteCase{"one byte", 0x00C6, 1, "PUT"},
                                           WriteCase{"put limit", 0x0277, 128, "PUT"},
                                           WriteCase{"past the put limit", 0x0277, 129, "POST"},
                                           WriteCase{"sixteen k", 0x0801, 16 * 1024 + 5, "POST"},
                                           WriteCase{"all of memory", 0x0000, 65536, "POST"},
                                           WriteCase{"up to ffff", 0xFF00, 256, "POST"}),
                         ByName{});

TEST_F(Board, PutBytesTravelAsHexDigits) {
  auto c = client();
  std::vector<std::uint8_t> bytes{0x00, 0x0F, 0xA9, 0xFF};
  ASSERT_TRUE(c.write(0xC000, bytes).ok);
  EXPECT_EQ(fake_.requests().at(0).target, "/v1/machine:writemem?address=C000&data=000FA9FF");
  auto memory = fake_.memory();
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), memory.begin() + 0xC000));
}

TEST_F(Board, ReadsBackWhatIsThere) {
  auto bytes = random_bytes(5000, 2);
  bytes[0] = '{';  // raw memory that looks like JSON stays raw
  fake_.fill(0xEC00, bytes);
  auto c = client();
  std::vector<std::uint8_t> got;
  UltimateResult r = c.read(0xEC00, bytes.size(), got);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(fake_.requests().size(), 2u);
}

TEST_F(Board, UpToTheLastByteButNotPast) {
  auto c = client();
  std::vector<std::uint8_t> two{0xAA, 0xBB};
  EXPECT_TRUE(c.write(0xFFFE, two).ok);
  EXPECT_EQ(fake_.memory()[0xFFFF], 0xBB);
  UltimateResult past = c.write(0xFFFF, two);
  EXPECT_FALSE(past.ok);
  EXPECT_EQ(past.error, "write past $FFFF (from $FFFF, 2 bytes)");
  EXPECT_EQ(fake_.requests().size(), 1u);
}

TEST_F(Board, ResetIsAPut) {
  auto c = client();
  EXPECT_TRUE(c.reset().ok);
  EXPECT_EQ(fake_.resets(), 1);
}

TEST_F(Board, ThePasswordGoesInTheHeader) {
  fake_.require_password("pa55 word");
  auto c = client(Secret("pa55 word"));
  std::string version;
  UltimateResult r = c.version(version);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(version, "0.1");
  EXPECT_TRUE(fake_.requests().at(0).password_ok);
}

TEST_F(Board, AWrongOrMissingPasswordSaysSo) {
  fake_.require_password("right");
  for (std::optional<Secret> password :
       {std::optional<Secret>(Secret("wrong")), std::optional<Secret>()}) {
    auto c = client(password);
    std::string version;
    UltimateResult r = c.version(version);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.lost);
    EXPECT_EQ(r.error, "wrong or missing password (HTTP 403)");
    std::vector<std::uint8_t> one{1};
    EXPECT_EQ(c.write(0x1000, one).error, "wrong or missing password (HTTP 403)");
  }
  EXPECT_EQ(fake_.memory()[0x1000], 0);
}

// Up to 3.14e the board keeps every upload until its RAM disk is full; then
// each upload is refused in its own words, while PUT writes still land.
TEST_F(Board, AFullBoardSaysSoInItsWords) {
  fake_.keep_every_upload(2);
  auto c = client();
  auto bytes = random_bytes(300, 3);
  EXPECT_TRUE(c.write(0x1000, bytes).ok);
  EXPECT_TRUE(c.write(0x2000, bytes).ok);
  UltimateResult full = c.write(0x3000, bytes);
  EXPECT_FALSE(full.ok);
  EXPECT_FALSE(full.lost);
  EXPECT_EQ(full.error.rfind("the Ultimate says: Could not read data from attachment (HTTP 404); ",
                             0),
            0u)
      << full.error;
  EXPECT_EQ(fake_.memory()[0x3000], 0);
  EXPECT_EQ(fake_.uploads_kept(), 2);
  std::vector<std::uint8_t> count{9};
  EXPECT_TRUE(c.write(0x00C6, count).ok);
  EXPECT_EQ(fake_.memory()[0xC6], 9);
}

// Each fault ends the call with its own clear reason. The limit is 300 ms
// here; the fake's delays are far longer, so a client that waited them out
// would get another answer (the late one, or a close) and fail the check.
struct FaultCase {
  std::string name;
  UltimateFault fault;
  bool transport;      // no complete answer came: the link is lost
  std::string reason;  // why the first request failed
};

class Fault : public ::testing::TestWithParam<FaultCase> {
 protected:
  FakeUltimate fake_;
  std::unique_ptr<platform::Http> http_ = platform::make_curl_http();
};

TEST_P(Fault, EndsWithAClearError) {
  const FaultCase& c = GetParam();
  fake_.set_delays(5000, 5000);
  std::string where = "no Ultimate answers at ultimate:127.0.0.1:" + std::to_string(fake_.port()) +
                      ": ";
  {
    fake_.set_fault(c.fault);
    UltimateClient client(*http_, UltimateTarget{"127.0.0.1", fake_.port()}, std::nullopt, quick());
    std::string version;
    UltimateResult r = client.version(version);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.lost, c.transport);
    EXPECT_EQ(r.error, c.transport ? where + c.reason : c.reason);
  }
  {
    // Connected, then the fault: the bytes stay collected for another try.
    fake_.set_fault(c.fault, static_cast<int>(fake_.requests().size()) + 1);
    UltimateClient client(*http_, UltimateTarget{"127.0.0.1", fake_.port()}, std::nullopt, quick());
    State state;
    UltimateRemote remote(client, state);
    i16 ASSDEST = 0;
    ASSERT_TRUE(remote.connect(ASSDEST).ok);
    EXPECT_EQ(ASSDEST, 1);
    remote.poke(0xC000, 0x60);
    UltimateResult r = remote.flush();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.transport ? "link lost" : c.reason);
    EXPECT_EQ(state.lost, c.transport);
    EXPECT_EQ(remote.pending(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ultimate, Fault,
    ::testing::Values(FaultCase{"no answer", UltimateFault::no_answer, true, "no answer"},
                      FaultCase{"close mid response", UltimateFault::close_mid_response, true,
                                "connection closed"},
                      FaultCase{"slow answer", UltimateFault::slow_answer, true, "no answer"},
                      FaultCase{"malformed json", UltimateFault::malformed_json, false,
                                "unreadable answer from the Ultimate (HTTP 200)"},
                      FaultCase{"wrong status", UltimateFault::wrong_status, false,
                                "the Ultimate refused the request (HTTP 418)"}),
    ByName{});

TEST(Ultimate, NothingListeningIsRefused) {
  int port = 0;
  {
    FakeUltimate gone;
    port = gone.port();
  }
  auto http = platform::make_curl_http();
  UltimateClient client(*http, UltimateTarget{"127.0.0.1", port}, std::nullopt, quick());
  State state;
  UltimateRemote remote(client, state);
  i16 ASSDEST = 1;
  UltimateResult r = remote.connect(ASSDEST);
  EXPECT_EQ(ASSDEST, 0);
  EXPECT_EQ(r.error, "no Ultimate answers at ultimate:127.0.0.1:" + std::to_string(port) +
                         ": connection refused");
  EXPECT_EQ(state.no_client_reason, r.error);
}

// --- the operations

class Operations : public Board {
 protected:
  void SetUp() override {
    i16 ASSDEST = 0;
    ASSERT_TRUE(remote_.connect(ASSDEST).ok);
    remote_.select_machine();
  }
  UltimateClient client_ = client();
  State state_;
  UltimateRemote remote_{client_, state_};
};

TEST_F(Operations, APassIsWrittenRunByRun) {
  std::vector<std::pair<i32, u8>> pokes{
      {0xC000, 0xA9}, {0xC001, 0x01}, {0xC002, 0x60}, {0x0400, 0x01}, {0xFFFF, 7}};
  for (auto [at, byte] : pokes) EXPECT_TRUE(remote_.poke(at, byte));
  EXPECT_FALSE(remote_.poke(0x10000, 1));
  EXPECT_FALSE(remote_.poke(-1, 1));
  ASSERT_TRUE(remote_.end().ok);
  auto memory = fake_.memory();
  for (auto [at, byte] : pokes) EXPECT_EQ(memory[static_cast<std::size_t>(at)], byte) << at;
  auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 4u);  // the version, then three runs in address order
  EXPECT_EQ(requests[1].target, "/v1/machine:writemem?address=0400&data=01");
  EXPECT_EQ(requests[2].target, "/v1/machine:writemem?address=C000&data=A90160");
  EXPECT_EQ(requests[3].target, "/v1/machine:writemem?address=FFFF&data=07");
  EXPECT_EQ(remote_.pending(), 0u);
}

TEST_F(Operations, StartTypesTheSysLineAndReturns) {
  remote_.poke(0xC000, 0x60);
  ASSERT_TRUE(remote_.start(49152).ok);
  auto memory = fake_.memory();
  EXPECT_EQ(memory[0xC000], 0x60);  // the program before its SYS line
  std::string typed(memory.begin() + 0x0277, memory.begin() + 0x0277 + 9);
  EXPECT_EQ(typed, "SYS49152\r");
  EXPECT_EQ(memory[0xC6], 9);
  EXPECT_EQ(memory[0x0280], 0);
  auto requests = fake_.requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[requests.size() - 2].target,
            "/v1/machine:writemem?address=0277&data=53595334393135320D");
  EXPECT_EQ(requests.back().target, "/v1/machine:writemem?address=00C6&data=09");  // count last
  for (const auto& request : requests) EXPECT_NE(request.method, "POST") << request.target;
  EXPECT_EQ(remote_.notes().back(), "SYS49152 typed into the keyboard buffer; not waiting for it");
}

TEST_F(Operations, TheKeyboardBufferFollowsTheDescription) {
  State described;
  described.MACHINEDEFINITION[3].ID = kC64Id;
  described.MACHINEDEFINITION[3].KEYCOUNT = 0x00D0;
  described.MACHINEDEFINITION[3].KEYBUFF = 0x0349;
  UltimateRemote remote(client_, described);
  remote.select_machine();
  EXPECT_EQ(described.MACHINE[0], 3);
  EXPECT_TRUE(described.machine_known);
  ASSERT_TRUE(remote.keyboard_buffer("RUN\r").ok);
  auto memory = fake_.memory();
  EXPECT_EQ(std::string(memory.begin() + 0x034A, memory.begin() + 0x034E), "RUN\r");
  EXPECT_EQ(memory[0xD0], 4);
  UltimateResult long_text = remote.keyboard_buffer("12345678901");
  EXPECT_FALSE(long_text.ok);
  EXPECT_EQ(long_text.error, "too long for the keyboard buffer (10 at most)");
}

TEST_F(Operations, PrintSendsNothing) {
  std::size_t before = fake_.requests().size();
  EXPECT_TRUE(remote_.print("HELLO").ok);
  EXPECT_EQ(fake_.requests().size(), before);
  EXPECT_EQ(remote_.notes().back(), "print skipped: no safe way on the Ultimate");
}

TEST_F(Operations, AfterALostLinkNothingIsSent) {
  fake_.set_delays(5000, 5000);
  fake_.set_fault(UltimateFault::no_answer);
  UltimateClient quick_client(*http_, UltimateTarget{"127.0.0.1", fake_.port()}, std::nullopt,
                              quick());
  UltimateRemote remote(quick_client, state_);
  remote.poke(0x1000, 1);
  EXPECT_EQ(remote.flush().error, "link lost");
  std::size_t sent = fake_.requests().size();
  EXPECT_EQ(remote.start(4096).error, "link lost");
  EXPECT_EQ(remote.end().error, "link lost");
  EXPECT_EQ(fake_.requests().size(), sent);
}

}  // namespace
}  // namespace tavro::link
