// Seconds from a monotonic clock, for the link's time-out calibration.
#pragma once

namespace tavro::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual double seconds() = 0;
};

}  // namespace tavro::platform
