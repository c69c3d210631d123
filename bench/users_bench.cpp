// Users and shifts:
//   - login (Argon2id, m=19456 KiB, t=2, p=1) against a migrated station database: latency per
//     login and logins per second on one thread;
//   - get_current_shift round trips through the headless runner, logged in with a shift open.
// Floors: libargon2's check of the same stored hash, and a process that answers each line with
// one line; the ratios are printed after the table.
// The runner is found through DORVANT_HEADLESS, else beside this program in ../tools.

#include <SQLiteCpp/Database.h>
#include <argon2.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <thread>

#include "usecases/users/user_usecases.hpp"
#include "database/connection_pool.hpp"
#include "database/sqlite_url.hpp"
#include "migration/migrator.hpp"
#include "ratio_report.hpp"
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

// Floor of a login: libargon2's own check of the stored admin hash, nothing else.
void BM_LoginHashFloor(benchmark::State& state) {
  TempDir dir;
  ::setenv("DORVANT_ADMIN_PASSWORD", kAdminPassword, 1);
  std::string hash;
  {
    SQLite::Database db((dir.path() / "station.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    if (!dorvant::migration::run_pending(db)) {
      state.SkipWithError("migration failed");
      return;
    }
    hash = db.execAndGet("SELECT password FROM users WHERE username = 'admin'").getString();
  }
  const std::string password = kAdminPassword;
  for (auto _ : state) {
    if (argon2id_verify(hash.c_str(), password.data(), password.size()) != ARGON2_OK) {
      state.SkipWithError("the hash did not match");
      return;
    }
  }
}
BENCHMARK(BM_LoginHashFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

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

// Floor of a round trip: a process answering each line with one line and nothing else.
void BM_RoundTripFloor(benchmark::State& state) {
  ChildProcess echo({"/usr/bin/sed", "-u", R"(s/.*/{"error":null}/)"});
  for (auto _ : state) {
    echo.write("{\"cmd\":\"get_current_shift\"}\n");
    if (!echo.read_line(30s)) {
      state.SkipWithError("the echo process did not answer");
      return;
    }
  }
}
BENCHMARK(BM_RoundTripFloor)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  return dorvant::bench::run_with_ratios(argc, argv,
                                         {{"login", "BM_Login", "BM_LoginHashFloor"},
                                          {"get_current_shift", "BM_GetCurrentShiftRoundTrip", "BM_RoundTripFloor"}});
}
