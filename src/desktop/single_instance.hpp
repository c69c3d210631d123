#pragma once
// One running instance per user: the first start holds a lock file and listens on a Unix
// socket beside it; a later start finds the lock taken, hands its arguments and working
// folder over the socket and ends. Needs no session bus.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shared/types/app_error.hpp"

namespace dorvant::desktop {

struct SecondStart {
  std::vector<std::string> args;
  std::string cwd;
};

class SingleInstance {
 public:
  // Claims the instance in `dir` (created with mode 0700 when missing). A General error naming the
  // path when the folder or the lock file cannot be made, or the socket cannot listen (with the
  // failing call's cause). A folder whose socket path is longer than a socket address holds is
  // reached through its open descriptor.
  static types::Result<std::unique_ptr<SingleInstance>> claim(const std::filesystem::path& dir);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this process holds the lock (it is the running instance).
  bool primary() const { return listen_fd_ >= 0; }

  // In a later start: hands `start` to the running instance; false when it could not be
  // reached within a few seconds.
  bool notify_running(const SecondStart& start) const;

  // In the running instance: accepts later starts on a thread of its own and calls
  // `on_start` there for each.
  void listen(std::function<void(SecondStart)> on_start);

 private:
  SingleInstance(std::filesystem::path socket_path, int dir_fd, int lock_fd, int listen_fd);
  void accept_loop(const std::function<void(SecondStart)>& on_start);

  std::filesystem::path socket_path_;
  int dir_fd_ = -1;  // the instance folder, open
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// The wire form of a second start: the working folder, then each argument, each ended by NUL.
std::string encode_second_start(const SecondStart& start);
SecondStart decode_second_start(std::string_view bytes);

}  // namespace dorvant::desktop
