#include "tools/headless/lines_mode.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

#include "tools/support/headless_runner.hpp"

namespace dorvant::headless {
namespace {

using namespace std::chrono_literals;

// Answers on threads of its own, late and out of order, as the real core may.
class SlowCore final : public app::Core {
 public:
  void invoke(std::string name, std::string args_json, std::function<void(commands::Reply)> done) override {
    auto delay = std::chrono::milliseconds(name == "slow" ? 200 : 5);
    std::lock_guard lock(mutex_);  // called from each of lines mode's threads
    threads_.emplace_back([=] {
      std::this_thread::sleep_for(delay);
      done({name != "bad", "\"" + name + " " + args_json + "\""});
    });
  }
  void shutdown() override {}
  ~SlowCore() override {
    for (auto& t : threads_) t.join();
  }

 private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

TEST(LinesMode, EveryRequestIsAnsweredBeforeTheEndOfInputReturns) {
  SlowCore core;
  std::istringstream in(
      "{\"cmd\":\"slow\",\"id\":1}\n"
      "\n"
      "not json\n"
      "{\"cmd\":\"bad\",\"args\":{\"a\":1}}\n"
      "{\"cmd\":\"fast\",\"id\":2}\n");
  std::vector<std::string> lines;
  LineWriter out([&lines](std::string_view line) { lines.emplace_back(line); });
  run_lines(core, in, out);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[0].starts_with(R"({"error":"invalid request: )")) << lines[0];
  EXPECT_EQ(lines.back(), R"({"id":1,"reply":"slow {}"})") << "the slow answer is waited for";
  EXPECT_NE(std::find(lines.begin(), lines.end(), R"({"error":"bad {"a":1}"})"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), R"({"id":2,"reply":"fast {}"})"), lines.end());
}

// Runs each request where it is asked (invoke_here), as the real core does: "wait" blocks the
// thread that read it until a later "open" has run.
class GateCore final : public app::Core {
 public:
  void invoke(std::string, std::string, std::function<void(commands::Reply)> done) override {
    done({false, "\"not here\""});
  }
  void invoke_here(std::string name, std::string, std::function<void(commands::Reply)> done) override {
    if (name == "open") {
      std::lock_guard lock(mutex_);
      open_ = true;
      opened_.notify_all();
    } else if (name == "wait") {
      std::unique_lock lock(mutex_);
      // Bounded (one deadline for all) only so that a fault ends the test instead of hanging it.
      if (!opened_.wait_until(lock, deadline_, [this] { return open_; })) {
        done({false, "\"never opened\""});
        return;
      }
    }
    done({true, "\"" + name + "\""});
  }
  void shutdown() override {}

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
  const std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + 60s;
};

TEST(LinesMode, ARequestThatWaitsDoesNotHoldUpTheNextOnes) {
  // Each "wait" holds its thread until "open" has run: the requests after them must be read and
  // run while they wait (eight at once, as many as the core's executor ran before), and every
  // answer must be out before the end of input returns. The cases: the usual timing; a watcher
  // that sleeps between any two requests (so each request wakes it); a watcher that takes the
  // reading at once.
  struct Case {
    const char* name;
    LinesTiming timing;
  };
  for (const auto& c :
       {Case{"usual", {}}, Case{"watcher always asleep", {2ms, 0ms}}, Case{"no patience", {0ms, 200ms}}}) {
    SCOPED_TRACE(c.name);
    GateCore core;
    std::string input;
    for (int i = 0; i < 8; ++i) input += "{\"cmd\":\"wait\",\"id\":" + std::to_string(i) + "}\n";
    input += "{\"cmd\":\"open\",\"id\":\"o\"}\n";
    std::istringstream in(input);
    std::vector<std::string> lines;
    std::mutex lines_mutex;
    LineWriter out([&](std::string_view line) {
      std::lock_guard lock(lines_mutex);
      lines.emplace_back(line);
    });
    run_lines(core, in, out, c.timing);
    ASSERT_EQ(lines.size(), 9u);
    std::size_t waited = 0;
    for (const auto& line : lines) {
      EXPECT_EQ(line.find("never opened"), std::string::npos) << line;
      EXPECT_EQ(line.find("not here"), std::string::npos) << line;
      if (line.find("\"wait\"") != std::string::npos) ++waited;
    }
    EXPECT_EQ(waited, 8u);
  }
}

class HeadlessProcess : public ::testing::Test {
 protected:
  std::vector<std::string> argv() const { return dorvant::testing::headless_runner_argv(tmp_.path()); }
  std::filesystem::path data_dir() const { return tmp_.path() / "station"; }
  std::map<std::string, std::string> env() const { return dorvant::testing::headless_runner_env(tmp_.path()); }
  dorvant::testing::TempDir tmp_;
};

TEST_F(HeadlessProcess, LinesModeAnswersOnStandardOutputAndEndsWithTheInput) {
  dorvant::testing::ChildProcess runner(argv(), env());
  // Sent at once: the first command meets the core before its start-up has finished.
  runner.write(
      "{\"cmd\":\"get_current_shift\",\"id\":\"early\"}\n"
      "{\"cmd\":\"get_version\",\"id\":1}\n"
      "{\"cmd\":\"no_such_command\",\"id\":2}\n"
      "{\"cmd\":\"get_name\"}\n"
      "{\"cmd\":\n");
  runner.close_stdin();
  ASSERT_EQ(runner.wait_exit(60s), 0);
  std::vector<std::string> lines;
  while (auto line = runner.read_line(1s)) lines.push_back(*line);
  auto has = [&lines](const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
  EXPECT_EQ(lines.size(), 5u);
  EXPECT_TRUE(has(R"({"id":"early","reply":{"error":{"message":"app_starting"},"result":null}})"));
  EXPECT_TRUE(has(R"({"id":1,"reply":"0.5.6"})"));
  EXPECT_TRUE(has(R"({"id":2,"error":"Command no_such_command not found"})"));
  EXPECT_TRUE(has(R"({"reply":"dorvant"})"));
  for (const auto& line : lines) EXPECT_EQ(line.front(), '{') << "not a protocol line: " << line;
  EXPECT_TRUE(std::filesystem::exists(data_dir() / "korvane_station.db"));
}

TEST_F(HeadlessProcess, RefusesABadCommandLine) {
  for (std::vector<std::string> args : {std::vector<std::string>{},
                                        {"--data-dir"},
                                        {"--data-dir", "x", "--bogus", "1"},
                                        {"--data-dir", "x", "--ws", "127.0.0.1:0"},
                                        {"--data-dir", "x", "--executor-threads", "0"},
                                        {"--data-dir", "x", "--executor-threads", "65"},
                                        {"--data-dir", "x", "--executor-threads", "2x"},
                                        {"--data-dir", "x", "--executor-threads", "-1"},
                                        {"--data-dir", "x", "--executor-threads"}}) {
    args.insert(args.begin(), dorvant::testing::headless_runner_path());
    dorvant::testing::ChildProcess runner(args, env());
    EXPECT_EQ(runner.wait_exit(30s), 2);
  }
}

}  // namespace
}  // namespace dorvant::headless
