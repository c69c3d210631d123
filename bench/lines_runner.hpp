#pragma once
// A headless runner in lines mode as a bench's client of the core: one JSON request a line, its
// answer read back (the event lines a start-up step may print between answers skipped), on a
// data folder of the bench's own. The last answer's room is kept, so a long answer read again
// touches no new memory.

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "tests/tools/support/headless_runner.hpp"

namespace dorvant::bench {

struct LinesRunner {
  std::unique_ptr<dorvant::testing::ChildProcess> process;
  std::string answer;

  LinesRunner(const dorvant::testing::TempDir& dir, const std::string& admin_password) {
    process = std::make_unique<dorvant::testing::ChildProcess>(
        dorvant::testing::headless_runner_argv(dir.path()),
        dorvant::testing::headless_runner_env(dir.path(),
                                              {{"DORVANT_LOG", "error"}, {"DORVANT_ADMIN_PASSWORD", admin_password}}));
    process->keep_seen(false);
    process->widen_output_pipe(1 << 20);
  }
  // The answer to `line`, or null when none came.
  const std::string* ask(const std::string& line) {
    using namespace std::chrono_literals;
    process->write(line + "\n");
    for (;;) {
      if (!process->read_line(answer, 600s)) return nullptr;
      if (!answer.starts_with(R"({"event":)")) return &answer;
    }
  }
  // Once the start-up has finished.
  bool ready() {
    using namespace std::chrono_literals;
    for (int i = 0; i < 1200; ++i) {
      auto line = ask(R"({"cmd":"is_login"})");
      if (!line) return false;
      if (line->find("app_starting") == std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  bool log_in(const std::string& admin_password) {
    auto logged = ask(std::string(R"({"cmd":"login","args":{"params":{"username":"admin","password":")") +
                      admin_password + R"("}}})");
    return logged && logged->find("\"error\":null") != std::string::npos;
  }
  void stop() {
    using namespace std::chrono_literals;
    process->close_stdin();
    process->wait_exit(60s);
  }
  // The runner's peak resident memory so far (VmHWM), in megabytes; 0 when it cannot be read.
  double peak_mb() const { return dorvant::testing::process_status_mb(process->pid(), "VmHWM:"); }
};

}  // namespace dorvant::bench
