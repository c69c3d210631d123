// Users and shifts:
//   - login (Argon2id, m=19456 KiB, t=2, p=1) against a migrated station database: latency per
//     login and logins per second on one thread;
//   - get_current_shift round trips through the headless runner, logged in with a shift open.
// The runner is found through DORVANT_HEADLESS, else beside this program in ../tools.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <thread>

#include "usecases/users/user_usecases.hpp"
#include "database/connection_pool.hpp"
#include "database/sqlite_url.hpp"
#include "migration/migrator.hpp"
#include "tests/tools/support/headless_runner.hpp"

namespace {

using dorvant::testing::ChildProcess;
using dorvant::testing::TempDir;
using namespace std::chrono_literals;

constexpr const char* kAdminPassword = "bench-admin-pw";

void BM_Login(benchmark::State& state) {
  TempDir dir;
  ::setenv("DORVANT_ADMIN_PASSWORD", kAdminPassword, 1);
  auto pool = dorvant::database::ConnectionPool::connect(dorvant::database::database_url(dir.path() / "station.db"));
  if (!pool) {
    state.SkipWithError("no database");
    return;
  }
  auto store = std::make_shared<dorvant::database::DataStore>(*pool, std::nullopt);
  {
    auto lease = store->acquire();
    if (!lease || !dorvant::migration::run_pending(lease->db())) {
      state.SkipWithError("migration failed");
      return;
    }
  }
  const dorvant::records::LoginDTO dto{"admin", dorvant::records::SecretText(kAdminPassword)};
  for (auto _ : state) {
    auto user = dorvant::usecases::login(*store, dto);
    if (!user) {
      state.SkipWithError("login failed");
      return;
    }
    benchmark::DoNotOptimize(user);
  }
  state.counters["logins_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Login)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_GetCurrentShiftRoundTrip(benchmark::State& state) {
  TempDir dir;
  ChildProcess runner = dorvant::testing::start_headless_runner(
      dir.path(), {{"DORVANT_LOG", "error"}, {"DORVANT_ADMIN_PASSWORD", kAdminPassword}});
  auto ask = [&runner](const std::string& line) {
    runner.write(line + "\n");
    return runner.read_line(30s);
  };
  for (int i = 0; i < 600; ++i) {  // until the start-up has finished
    auto line = ask(R"({"cmd":"is_login"})");
    if (!line || line->find("app_starting") == std::string::npos) break;
    std::this_thread::sleep_for(50ms);
  }
  const auto logged = ask(std::string(R"({"cmd":"login","args":{"params":{"username":"admin","password":")") +
                          kAdminPassword + R"("}}})");
  const auto opened = ask(R"({"cmd":"open_shift","args":{"params":{"data":[]}}})");
  if (!logged || logged->find("\"error\":null") == std::string::npos || !opened ||
      opened->find("\"error\":null") == std::string::npos) {
    state.SkipWithError("could not log in and open a shift");
    return;
  }
  for (auto _ : state) {
    auto line = ask(R"({"cmd":"get_current_shift"})");
    if (!line || line->find("\"error\":null") == std::string::npos) {
      state.SkipWithError("wrong answer");
      return;
    }
  }
  state.counters["round_trips_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  runner.close_stdin();
  runner.wait_exit(30s);
}
BENCHMARK(BM_GetCurrentShiftRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
