#pragma once
// A pseudo-terminal pair in raw mode for the floors of the serial benches: bytes written on one
// end come out of the other unchanged. Both ends close with it; `ok()` is false when none opened.

#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace dorvant::bench {

class RawPty {
 public:
  RawPty() {
    if (::openpty(&near_, &far_, nullptr, nullptr, nullptr) != 0) {
      near_ = far_ = -1;
      return;
    }
    for (const int fd : {near_, far_}) {
      termios t{};
      ::tcgetattr(fd, &t);
      ::cfmakeraw(&t);
      ::tcsetattr(fd, TCSANOW, &t);
    }
  }
  ~RawPty() {
    close_near();
    if (far_ >= 0) ::close(far_);
  }
  RawPty(const RawPty&) = delete;
  RawPty& operator=(const RawPty&) = delete;

  bool ok() const { return near_ >= 0; }
  int near() const { return near_; }
  int far() const { return far_; }
  // Closes the near end: a reader of the far end then sees the line end.
  void close_near() {
    if (near_ >= 0) ::close(near_);
    near_ = -1;
  }

 private:
  int near_ = -1;
  int far_ = -1;
};

}  // namespace dorvant::bench
