// VICE's replies as the input: cut into pieces by the first bytes and read
// as frames, every frame's body given to every body parser, and the same
// bytes fed to the monitor client as the answers to a few requests. The
// rest of the input is also read as a monitor address.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "link/vice_monitor.h"
#include "link/vice_target.h"
#include "support.h"

using namespace tavro;
using namespace tavro::link::vice;

namespace {

// Gives the input out in the pieces the plan says, then closes.
class InputStream final : public platform::Stream {
 public:
  InputStream(std::string data, std::vector<u8> plan)
      : data_(std::move(data)), plan_(std::move(plan)) {}
  bool send(std::string_view) override { return at_ <= data_.size(); }
  Read receive(std::string& into, double) override {
    if (at_ >= data_.size()) {
      reason_ = "closed the connection";
      return Read::kClosed;
    }
    std::size_t piece = plan_.empty() ? data_.size() : 1 + plan_[step_++ % plan_.size()];
    into.append(data_, at_, piece);
    at_ += piece;
    return Read::kData;
  }
  const std::string& closed_reason() const override { return reason_; }

 private:
  std::string data_;
  std::vector<u8> plan_;
  std::size_t at_ = 0, step_ = 0;
  std::string reason_;
};

// Moves on with every look, so each wait ends.
class TickingClock final : public platform::Clock {
 public:
  double seconds() override { return now_ += 0.01; }

 private:
  double now_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto plan = in.ConsumeBytes<u8>(in.ConsumeIntegralInRange<std::size_t>(0, 8));
  const std::string stream = in.ConsumeRemainingBytesAsString();

  ReplyReader reader;
  std::size_t at = 0, step = 0;
  Reply reply;
  for (bool broken = false; !broken && at < stream.size();) {
    std::size_t piece = plan.empty() ? stream.size() : 1 + plan[step++ % plan.size()];
    reader.feed(std::string_view(stream).substr(at, piece));
    at += piece;
    for (ReplyReader::Next n; (n = reader.next(reply)) != ReplyReader::Next::kNeedMore;) {
      if (n == ReplyReader::Next::kBroken) {
        if (reader.error().empty()) std::abort();
        broken = true;
        break;
      }
      if (reply.body.size() > kMaxBody) std::abort();
      (void)parse_checkpoint_info(reply.body);
      (void)parse_registers(reply.body);
      (void)parse_register_names(reply.body);
      (void)parse_banks(reply.body);
      (void)parse_memory(reply.body);
      (void)parse_vice_info(reply.body);
      (void)parse_event_pc(reply.body);
      (void)parse_resource(reply.body);
    }
  }

  InputStream input(stream, plan);
  TickingClock clock;
  Monitor monitor(input, clock, 0.5);
  (void)monitor.ping();
  (void)monitor.banks();
  (void)monitor.registers();
  (void)monitor.memory_get(0x0000, 0x00FF, 1);
  (void)monitor.checkpoint_set(0xE5CF, 0xE5CF, kOnExec, true);
  (void)monitor.condition_set(1, "SP == $f3");
  (void)monitor.checkpoints();
  (void)monitor.resource_get("JAMAction");
  (void)monitor.resource_set("JAMAction", 0);
  (void)monitor.pump(0.1);
  if (monitor.lost() && monitor.error().rfind("link lost", 0) != 0) std::abort();

  std::string why;
  (void)link::parse_vice_address(stream, why);
  return 0;
}
