// The Ultimate client's readers of what a board (or whatever answers in its
// place) sends: the status and body of an answer, through the JSON reader
// and the client's calls, plus the target text and the password file's
// lines. The first bytes pick the status and the content type; the rest is
// the body.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <span>
#include <vector>

#include "link/ultimate_api.h"
#include "link/ultimate_password.h"
#include "link/ultimate_remote.h"

using namespace tavro;

namespace {

// Answers every request with the same fuzzed answer, or fails it.
class ScriptedHttp final : public platform::Http {
 public:
  platform::HttpResponse answer;
  platform::HttpResponse send(const platform::HttpRequest&) override { return answer; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  static const int kStatuses[] = {200, 201, 204, 400, 401, 403, 404, 412, 418, 423, 500, 503};
  static const char* kTypes[] = {"application/json", "application/json; charset=utf-8",
                                 "application/octet-stream", "text/plain", ""};
  ScriptedHttp http;
  http.answer.status = in.ConsumeBool() ? in.PickValueInArray(kStatuses)
                                        : in.ConsumeIntegral<int>();
  http.answer.content_type = in.PickValueInArray(kTypes);
  if (in.ConsumeIntegralInRange(0, 15) == 0) {
    http.answer.failure = platform::HttpFailure::broken;
    http.answer.reason = "connection closed";
  }
  std::string body = in.ConsumeRemainingBytesAsString();
  http.answer.body = body;

  link::ReplyJson reply = link::parse_reply_json(body);
  std::string problem = link::reply_problem(http.answer.status, http.answer.content_type, body);
  if (problem.find('\n') != std::string::npos) __builtin_trap();
  (void)reply;
  (void)link::parse_ultimate_target(body);
  (void)link::password_from_config(body);

  link::UltimateClient client(http, link::UltimateTarget{"127.0.0.1", 80}, link::Secret("x"));
  std::string version;
  (void)client.version(version);
  std::vector<std::uint8_t> got;
  std::size_t length = body.size() % 300 + 1;
  link::UltimateResult read = client.read(0xFF00, length, got);
  if (read.ok && got.size() != length) __builtin_trap();
  // A short run goes by PUT, a longer one as an upload: both read the answer.
  std::vector<std::uint8_t> bytes(body.begin(), body.end());
  bytes.resize(length);
  (void)client.write(0xC000, std::span(bytes).first(std::min<std::size_t>(length, 8)));
  (void)client.write(0xC000, bytes);

  link::State state;
  link::UltimateRemote remote(client, state);
  std::int16_t assdest = 0;
  (void)remote.connect(assdest);
  remote.poke(0xC000, 0x60);
  (void)remote.start(0xC000);
  return 0;
}
