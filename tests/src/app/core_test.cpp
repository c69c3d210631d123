/*
 * Starts a real Core on a temporary data directory and checks what its commands answer before,
 * during and after start-up. Start-up runs beside the test, so hooks make it observable: a gate
 * can hold it before a named step, one hook signals its end and another records the exit code.
 * Tests that use a gate wait until it is reached, make their calls, open it, and then wait for the
 * start-up to finish.
 */
#include "app/core.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "app/allocator_bounds.hpp"
#include "support/scoped_env.hpp"

namespace dorvant::app {
namespace {

using dorvant::testing::ScopedEnv;
using dorvant::testing::TempDir;

// Turns the callback interface into a blocking call. A command that never replies therefore hangs
// the test instead of failing it.
Reply call(Core& core, std::string name, std::string args = "{}") {
  std::promise<Reply> promise;
  auto future = promise.get_future();
  core.invoke(std::move(name), std::move(args), [&promise](Reply r) { promise.set_value(std::move(r)); });
  return future.get();
}

// Holds the start-up before a named step until released.
class StartupGate {
 public:
  explicit StartupGate(std::string step) : step_(std::move(step)) {}
  // Called on the start-up's thread for each step; other steps pass without touching the lock.
  void operator()(std::string_view step) {
    if (step != step_) return;
    std::unique_lock lock(mutex_);
    reached_ = true;
    // Both directions share one condition variable, and each side waits on its own flag, so a
    // signal sent before the other side starts waiting is not lost.
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_; });
  }
  void wait_reached() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return reached_; });
  }
  // Must be called before waiting for the end of the start-up, which otherwise stays blocked in
  // the gate.
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::string step_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool reached_ = false;
  bool open_ = false;
};

class CoreTest : public ::testing::Test {
 protected:
  // Keeps the caller's before_step but replaces the other two hooks. The promise is held by a
  // shared pointer because a promise cannot be copied, while a callable stored in a std::function
  // must be.
  std::unique_ptr<Core> start(InitHooks hooks = {}) {
    auto finished = std::make_shared<std::promise<void>>();
    finished_ = finished->get_future();
    hooks.on_finished = [finished] { finished->set_value(); };
    // Records the code in place of ending the process, which would take the whole test run with
    // it.
    hooks.exit_process = [this](int code) { exit_code_ = code; };
    return start_core_with(CoreOptions{dir_.path() / "data", nullptr}, std::move(hooks));
  }
  // Returns after a failed start-up too. Tests read exit_code_ only after this wait, so the
  // start-up's write comes before their read.
  void wait_started() { finished_.wait(); }

  // Declared before xdg_, whose initialiser already needs the directory's path.
  TempDir dir_;
  ScopedEnv xdg_{"XDG_DATA_HOME", (dir_.path() / "xdg").string()};
  std::shared_future<void> finished_;
  std::optional<int> exit_code_;
};

TEST_F(CoreTest, GetVersionAndNameAnswerAtOnce) {
  auto gate = std::make_shared<StartupGate>("connect_database");
  InitHooks hooks;
  hooks.before_step = [gate](std::string_view s) { (*gate)(s); };
  auto core = start(std::move(hooks));
  // From here the start-up stands before its database step, so the answers below cannot depend on
  // a database.
  gate->wait_reached();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"get_version", R"("0.5.6")"},
      {"get_name", R"("dorvant")"},
  };
  for (const auto& [name, json] : cases) {
    const Reply r = call(*core, name, R"({"unrelated":1})");
    EXPECT_TRUE(r.ok) << name;
    EXPECT_EQ(r.json, json);
  }
  gate->open();
  wait_started();
  EXPECT_EQ(call(*core, "get_version").json, R"("0.5.6")");
}

TEST_F(CoreTest, EnvelopeCommandsAnswerAppStartingUntilTheCommandStateIsRegistered) {
  auto gate = std::make_shared<StartupGate>("register_command_state");
  InitHooks hooks;
  hooks.before_step = [gate](std::string_view s) { (*gate)(s); };
  auto core = start(std::move(hooks));
  gate->wait_reached();
  for (const char* name : {"get_current_shift", "get_shift_close_blockers", "get_dispensers", "logout"}) {
    // The call itself succeeds and the error travels inside the envelope, unlike an unknown name,
    // which fails the reply.
    const Reply r = call(*core, name);
    EXPECT_TRUE(r.ok) << name;
    EXPECT_EQ(r.json, R"({"error":{"message":"app_starting"},"result":null})") << name;
  }
  gate->open();
  wait_started();
  // The error now comes from the command itself: its state is registered, but nobody has logged
  // in.
  EXPECT_EQ(call(*core, "get_current_shift").json, R"({"error":{"message":"not_logged_in"},"result":null})");
  EXPECT_EQ(call(*core, "logout").json, R"({"error":null,"result":{"data":null}})");
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "data" / "korvane_station.db"));
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "data" / "product_images"));
  EXPECT_FALSE(exit_code_.has_value());
}

TEST_F(CoreTest, UnknownNamesAreRefused) {
  auto core = start();
  wait_started();
  // Near misses show that names match exactly: a cut name, another case, a trailing space, and a
  // known name with a suffix or prefix.
  for (const std::string name : {"nope", "get_versio", "GET_VERSION", "get_version ", "get_current_shift_x",
                                 "abcdefghijklmnopqrstuvwxyz0123456", "iposprinter|get_version"}) {
    const Reply r = call(*core, name);
    EXPECT_FALSE(r.ok) << name;
    EXPECT_EQ(r.json, "\"Command " + name + " not found\"");
  }
}

TEST_F(CoreTest, UnopenableDatabaseEndsTheProcess) {
  // A directory in the place of the database file makes opening it fail.
  std::filesystem::create_directories(dir_.path() / "data" / "korvane_station.db");
  auto core = start();
  wait_started();
  EXPECT_EQ(exit_code_, 1);
}

TEST_F(CoreTest, MigrationFailureEndsTheProcess) {
  std::filesystem::create_directories(dir_.path() / "data");
  {
    // The inner scope closes this connection before the core opens the same file.
    SQLite::Database db((dir_.path() / "data" / "korvane_station.db").string(),
                        SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(
        R"(CREATE TABLE "seaql_migrations" ("version" varchar NOT NULL PRIMARY KEY, "applied_at" bigint NOT NULL))");
    // A migration table as a newer program leaves it: raw SQL, no row of the station's own.
    db.exec(R"(INSERT INTO "seaql_migrations" VALUES ('m29990101_000001_from_the_future', 0))");
  }
  auto core = start();
  wait_started();
  EXPECT_EQ(exit_code_, 1);
  // The failed start-up never registered the command state, so commands keep giving the starting
  // answer.
  EXPECT_EQ(call(*core, "get_current_shift").json, R"({"error":{"message":"app_starting"},"result":null})");
}

TEST_F(CoreTest, StartedCoreHasTheSchemaAndAnswersConcurrentCalls) {
  auto core = start();
  wait_started();
  EXPECT_FALSE(exit_code_.has_value());
  SQLite::Database db((dir_.path() / "data" / "korvane_station.db").string());
  EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE name = 'products'").getInt(), 1);
  std::vector<std::future<Reply>> replies;
  // Odd calls ask for the version and even ones log out, so a reply delivered to the wrong caller
  // shows up at its index. Each callback shares ownership of its promise, as it may run after the
  // loop has moved on.
  for (int i = 0; i < 64; ++i) {
    auto p = std::make_shared<std::promise<Reply>>();
    replies.push_back(p->get_future());
    core->invoke(i % 2 ? "get_version" : "logout", "{}", [p](Reply r) { p->set_value(std::move(r)); });
  }
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(replies[static_cast<std::size_t>(i)].get().json,
              i % 2 ? R"("0.5.6")" : R"({"error":null,"result":{"data":null}})");
  }
  core->shutdown();
}

// A host that runs its calls on its own threads (the headless runner) gets the allocator's free
// pages handed back after its bursts as the window's calls do.
TEST_F(CoreTest, CallsRunWhereTheyAreAskedAreTrimmedAfterTheirBursts) {
  if (allocator_tuned_by_environment()) GTEST_SKIP() << "the environment tunes the allocator: no trims";
  auto core = start();
  wait_started();
  const auto before = allocator_trims_made();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Trimming follows a pause at a time the test does not control, so it repeats short bursts until
  // the counter moves, for at most 60 seconds.
  while (allocator_trims_made() == before && std::chrono::steady_clock::now() < deadline) {
    // A plain local is enough here because invoke_here must answer before it returns, which the
    // assertion below checks.
    std::optional<Reply> reply;
    core->invoke_here("get_version", "{}", [&reply](Reply r) { reply = std::move(r); });
    ASSERT_TRUE(reply.has_value()) << "answered on this thread";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a burst of one, then a pause
  }
  EXPECT_GT(allocator_trims_made(), before) << "no trim after the calls run where they were asked";
  core->shutdown();
}

}  // namespace
}  // namespace dorvant::app
