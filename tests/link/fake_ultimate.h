// A fake Ultimate board for tests and the benchmark: a small HTTP/1.1
// server on 127.0.0.1 (an ephemeral port) that answers the REST calls TAVRO
// uses over 64 KiB of memory, one connection at a time and closing each, as
// the board does. Where TAVRO depends on it, it answers as the firmware
// does: its JSON layout, 403 with {"errors": ["Forbidden."]} for a wrong
// password, a bare 404 for an unknown call, at most 64 KiB written a POST
// and 128 bytes a PUT. It can be told to misbehave, and to keep every
// upload as the firmware up to 3.14e does, until its RAM disk is full.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tavro::test {

enum class UltimateFault {
  none,
  no_answer,           // reads the request, then says nothing (until hold_ms)
  close_mid_response,  // sends the head and half the body, then closes
  malformed_json,      // 200 with a JSON body cut short
  wrong_status,        // 418 with a plain-text body
  slow_answer,         // the right answer, after slow_ms
};

struct FakeRequest {
  std::string method;
  std::string target;  // path and query
  std::size_t body_size = 0;
  bool password_ok = true;
};

class FakeUltimate {
 public:
  FakeUltimate();
  ~FakeUltimate();
  FakeUltimate(const FakeUltimate&) = delete;
  FakeUltimate& operator=(const FakeUltimate&) = delete;

  int port() const { return port_; }

  // When set, every request must carry this X-Password or gets 403.
  void require_password(std::string password);
  // The fault for every request after the first `after` ones.
  void set_fault(UltimateFault fault, int after = 0);
  void set_delays(int slow_ms, int hold_ms);
  // Firmware up to 3.14e: every POST body stays as a file in /Temp, never
  // deleted; `room` more fit (512 in the root of a freshly booted board's
  // RAM disk), after which every upload is answered 404 "Could not read
  // data from attachment". Without this the fake keeps the last ten, as
  // master and 3.15 do, and never fills.
  void keep_every_upload(int room);
  // The files in /Temp now.
  int uploads_kept();

  std::array<std::uint8_t, 65536> memory();
  void fill(std::uint16_t address, const std::vector<std::uint8_t>& bytes);
  std::vector<FakeRequest> requests();
  int resets();

 private:
  void serve();
  void handle(int fd);
  // The writemem calls, with the lock held.
  std::string post_writemem(std::string_view query, std::string_view body);
  std::string put_writemem(std::string_view query);
  std::string write_reply(unsigned address, std::string_view bytes);
  bool wait_readable(int fd, int ms);
  // Waits `ms`; false when the client closed first or the fake stops.
  bool hold(int fd, int ms);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::array<std::uint8_t, 65536> memory_{};
  std::vector<FakeRequest> requests_;
  std::string password_;
  bool check_password_ = false;
  UltimateFault fault_ = UltimateFault::none;
  int fault_after_ = 0;
  int slow_ms_ = 3000;
  int hold_ms_ = 5000;
  int resets_ = 0;
  bool keep_every_upload_ = false;
  int upload_room_ = 0;
  int uploads_kept_ = 0;
  std::thread thread_;
};

}  // namespace tavro::test
