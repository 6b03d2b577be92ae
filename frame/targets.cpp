#include "frame/targets.h"

#include "link/machine_file.h"
#include "link/ultimate_password.h"
#include "platform/port/parport_port.h"
#include "platform/port/socket_port.h"
#include "sim/virtual_c64.h"

namespace tavro::frame {
namespace {

// The cable with everything it works on: the port (or the virtual C64
// behind one) and the link's state with the machine descriptions.
class OwnedCable final : public link::Remote {
 public:
  OwnedCable(platform::OpenedPort port, std::unique_ptr<sim::VirtualC64> c64,
             platform::Clock& clock)
      : port_(std::move(port)), c64_(std::move(c64)), clock_(clock) {}
  bool open(const platform::Files& files, const std::vector<std::string>& data_dirs,
            std::string& error) {
    platform::Port* port = c64_ ? c64_->port() : port_.port.get();
    if (port == nullptr) {
      error = c64_ ? c64_->error() : port_.error;
      return false;
    }
    link::CALCULATETOLERANCE(state_, clock_);
    auto result = link::READMDF(state_, files,
                                link::machine_file_paths(link::machine_file_env(data_dirs)),
                                [](std::string_view) {});
    if (result.must_end) {
      auto first = result.message.find_first_not_of(' ');
      error = first == std::string::npos ? result.message : result.message.substr(first);
      return false;
    }
    cable_ = link::make_cable_remote(state_, *port, &clock_);
    return true;
  }

  bool connect(link::State&) override { return cable_->connect(state_); }
  bool machine_known() const override { return cable_->machine_known(); }
  i16 client_id() const override { return cable_->client_id(); }
  bool sends_every_pass() const override { return cable_->sends_every_pass(); }
  i32 resident_first() const override { return cable_->resident_first(); }
  i32 resident_last() const override { return cable_->resident_last(); }
  bool has_resident() const override { return cable_->has_resident(); }
  bool write(i32 address, u8 byte) override { return cable_->write(address, byte); }
  bool print(std::string_view petscii) override { return cable_->print(petscii); }
  bool type(std::string petscii) override { return cable_->type(std::move(petscii)); }
  Start start(i32& address) override { return cable_->start(address); }
  Wait wait(double seconds) override { return cable_->wait(seconds); }
  void end(u8 code) override { cable_->end(code); }
  bool lost() const override { return cable_->lost(); }

 private:
  platform::OpenedPort port_;
  std::unique_ptr<sim::VirtualC64> c64_;
  platform::Clock& clock_;
  link::State state_;
  std::unique_ptr<link::Remote> cable_;
};

}  // namespace

link::OpenedRemote open_network_remote(const link::TargetName& name, platform::Clock& clock,
                                       const platform::StreamOpener& open_tcp,
                                       const HttpMaker& make_http) {
  link::OpenedRemote out;
  if (name.kind == link::TargetKind::kVice) {
    out.remote = link::make_vice_remote(name.vice, clock, open_tcp);
  } else if (name.kind == link::TargetKind::kUltimate) {
    if (!make_http) {
      out.error = "an Ultimate is reached through tavro-send";
      return out;
    }
    link::PasswordLoad password = link::load_password(link::password_env());
    if (!password.error.empty()) {
      out.error = password.error;
      return out;
    }
    out.remote = link::make_ultimate_remote(name.ultimate, make_http(),
                                            std::move(password.password));
  } else {
    out.error = "not a network target";
  }
  return out;
}

link::OpenedRemote open_send_remote(const std::string& text, const platform::Files& files,
                                    const std::vector<std::string>& data_dirs,
                                    platform::Clock& clock, const platform::StreamOpener& open_tcp,
                                    const HttpMaker& make_http) {
  link::TargetNameParse parsed = link::parse_target_name(text);
  if (!parsed.target) return {nullptr, parsed.error};
  const link::TargetName& name = *parsed.target;
  if (link::is_network_target(name.kind))
    return open_network_remote(name, clock, open_tcp, make_http);
  platform::OpenedPort port;
  std::unique_ptr<sim::VirtualC64> c64;
  if (name.kind == link::TargetKind::kSim)
    c64 = std::make_unique<sim::VirtualC64>(files, data_dirs);
  else if (name.kind == link::TargetKind::kUnixSocket) port = platform::open_socket_port(name.path);
  else port = platform::open_parport(name.path);
  auto cable = std::make_unique<OwnedCable>(std::move(port), std::move(c64), clock);
  link::OpenedRemote out;
  if (!cable->open(files, data_dirs, out.error)) return out;
  out.remote = std::move(cable);
  return out;
}

}  // namespace tavro::frame
